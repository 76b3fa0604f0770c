// A session of the real game in a real X window, recorded while it is played through real
// clicks and keys (boxes burst, a countdown that runs out, the FPS readout, the pause
// menu with a fullscreen switch and a re-bind), then played back headless twice: every
// checksum matches and the replay ends at the level and best level the session reached.
// The same for a session played with a controller (the preloaded stand-in of
// virtual_pad_shim.cpp), played back where no controller is attached.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/replay/replay_file.h"
#include "tests/support/boxes.h"
#include "tests/support/process.h"
#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;
using vt::eventually;
using vt::menu_shown;
using vt::Picture;
using vt::Pointer;
using vt::readout_pixels;

std::string summary_line(const std::string& output) {
  size_t at = output.find("replay: ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

// The closing summary and the number of frames of a whole recording.
bool recorded_end(const std::string& path, std::string* summary, uint64_t* frames) {
  const std::string bytes = vt::read_file(path);
  ReplayRecording parsed;
  char error[256];
  if (!replay_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &parsed, error,
                    sizeof error)) {
    ADD_FAILURE() << error;
    return false;
  }
  const bool complete = parsed.complete;
  *summary = parsed.summary;
  *frames = parsed.blocks - 1;
  replay_recording_free(&parsed);
  return complete;
}

// Plays a recording back headless in a folder of its own, twice: both times to the
// recorded end with every checksum matching, writing nothing.
void expect_replays_to_the_end(const std::string& recording, const std::string& reached,
                               uint64_t frames) {
  vt::RunDir replay_dir;
  std::string first;
  for (int round = 0; round < 2; ++round) {
    vt::GameRun run = vt::run_game(replay_dir.path, 121, 120, {"VORLATH_REPLAY=" + recording});
    ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
    const std::string line = summary_line(run.output);
    // A checksum every eight frames (fewer when a frame run from a click ends later).
    const std::string head = "replay: " + std::to_string(frames) + " frames, ";
    const std::string tail = " checksums match; " + reached + "; the end matches the recorded run";
    ASSERT_EQ(line.substr(0, head.size()), head) << run.output;
    ASSERT_GE(line.size(), head.size() + tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << run.output;
    EXPECT_GT(std::stoull(line.substr(head.size())), frames / 16) << line;
    if (round == 0) first = line;
    EXPECT_EQ(line, first);
  }
  EXPECT_FALSE(vt::file_exists(replay_dir.file("topscore.txt"))) << "a replay writes nothing";
  EXPECT_FALSE(vt::file_exists(replay_dir.file("settings.txt")));
  EXPECT_FALSE(vt::file_exists(replay_dir.file("keybinds.txt")));
}

TEST(ReplayE2E, ARecordedSessionPlaysBackHeadlessToTheSameEndTwice) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  vt::RunDir dir;
  vt::write_file(dir.file("settings.txt"), "0 640 360 0 1 1.000000");
  vt::write_file(dir.file("topscore.txt"), "2");
  const std::string recording = dir.file("session.vrp");
  {
    vt::GameWindow game(x, dir.path, {"VORLATH_RECORD=" + recording});
    ASSERT_TRUE(game.wait_for_window());
    Pointer at{game};
    game.key("Escape");  // skips the splash

    // Burst boxes: level 1's, then whatever is on screen a few times over.
    for (int i = 0; i < 4; ++i) {
      Picture p;
      if (!eventually(game, 20, [](const Picture& q) { return vt::box_pixels(q) > 0; }, &p)) break;
      int bx = 0, by = 0;
      if (vt::find_box(p, &bx, &by)) game.click(bx, by);
      EXPECT_TRUE(game.settle());
    }
    game.key("p");  // the FPS readout
    EXPECT_TRUE(game.settle());

    // Nothing clicked for longer than any countdown so far: a timeout back to level 1.
    // (The game's clock is the real one, so this wait is the input here.)
    usleep(5'500'000);

    // The pause menu: Video Options, the fullscreen switch, Back.
    game.key("Escape");
    EXPECT_TRUE(game.settle());
    at.click(0.5, 0.403);
    at.click(0.5, 0.3);
    for (int i = 0; i < 200 && game.width() != 800; ++i) usleep(100'000);
    at.click(0.5, 0.7);
    // Edit Key Binds: "Toggle FPS Display" re-bound to F, a wheel turn, Back.
    at.click(0.5, 0.597);
    at.click(0.65, 0.1875);
    game.key("f");
    EXPECT_TRUE(game.settle());
    game.wheel(-1);
    EXPECT_TRUE(game.settle());
    at.click(0.4, 0.925);
    game.key("Escape");  // closes the menu
    EXPECT_TRUE(game.settle());
    game.key("f");  // the readout off again, through the new binding
    EXPECT_TRUE(game.settle());
    game.request_close();
    ASSERT_EQ(game.wait_exit(), 0);
  }
  const std::string best = vt::read_file(dir.file("topscore.txt"));
  ASSERT_FALSE(best.empty());

  // What the session reached, as its recording's end holds it.
  std::string reached;
  uint64_t frames = 0;
  ASSERT_TRUE(recorded_end(recording, &reached, &frames));
  EXPECT_NE(reached.find(", best level " + best), std::string::npos)
      << reached << " against topscore.txt " << best;
  expect_replays_to_the_end(recording, reached, frames);
}

// Appends command lines for the stand-in controller (virtual_pad_shim.cpp).
void pad_send(const std::string& script, const std::string& line) {
  const int fd = open(script.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::string text = line + "\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// The controller's stick steers the pointer over the level (the marker is a sprite, and
// what it clicks changes the game); replayed where no controller is attached, the
// recorded controller is stood in for and every checksum matches.
TEST(ReplayE2E, AControllerSessionPlaysBackWithoutTheController) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  vt::RunDir dir;
  vt::write_file(dir.file("settings.txt"), "0 640 360 0 1 1.000000");
  vt::write_file(dir.file("topscore.txt"), "2");
  const std::string recording = dir.file("pad.vrp");
  const std::string script = dir.file("pad-script");
  pad_send(script, "attach");
  const char* asan = getenv("ASAN_OPTIONS");
  {
    vt::GameWindow game(x, dir.path,
                        {"VORLATH_RECORD=" + recording, std::string("LD_PRELOAD=") + VORLATH_PAD_SHIM,
                         "VORLATH_PAD_SCRIPT=" + script, "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1",
                         // the preloaded library comes before the sanitizer's runtime
                         std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                             ":verify_asan_link_order=0"});
    ASSERT_TRUE(game.wait_for_window());
    game.key("Escape");  // skips the splash
    ASSERT_TRUE(eventually(game, 20, [](const Picture& q) { return vt::box_pixels(q) > 0; }));
    // The stick around the window, with A pressed at every stop (the pointer clicks where
    // it is: on a box or beside it). The game's clock is the real one, so these waits
    // are the input here.
    const char* moves[][2] = {{"axis 0 30000", "axis 0 0"},   {"axis 1 30000", "axis 1 0"},
                              {"axis 0 -25000", "axis 0 0"},  {"axis 1 -20000", "axis 1 0"},
                              {"axis 0 20000", "axis 0 0"},   {"axis 1 14000", "axis 1 0"}};
    for (const auto& move : moves) {
      pad_send(script, move[0]);
      usleep(350'000);
      pad_send(script, move[1]);
      pad_send(script, "button 0 1");
      usleep(120'000);
      pad_send(script, "button 0 0");
      EXPECT_TRUE(game.settle());
    }
    // Start opens and closes the menu; the controller is pulled out and plugged in again.
    pad_send(script, "button 6 1");
    usleep(150'000);
    pad_send(script, "button 6 0");
    EXPECT_TRUE(eventually(game, 20, menu_shown)) << "Start opens the menu";
    pad_send(script, "button 6 1");
    usleep(150'000);
    pad_send(script, "button 6 0");
    EXPECT_TRUE(eventually(game, 20, [](const Picture& q) { return !menu_shown(q); }));
    pad_send(script, "detach");
    EXPECT_TRUE(game.settle());
    pad_send(script, "attach");
    pad_send(script, "axis 0 -30000");
    usleep(300'000);
    pad_send(script, "axis 0 0");
    EXPECT_TRUE(game.settle());
    game.request_close();
    ASSERT_EQ(game.wait_exit(), 0);
  }
  std::string reached;
  uint64_t frames = 0;
  ASSERT_TRUE(recorded_end(recording, &reached, &frames));
  const std::string bytes = vt::read_file(recording);
  ASSERT_GT(bytes.size(), kReplayMagicSize + 4);
  EXPECT_EQ(bytes[kReplayMagicSize], static_cast<char>(kReplayFormat)) << "it holds controllers";
  expect_replays_to_the_end(recording, reached, frames);
}

}  // namespace
