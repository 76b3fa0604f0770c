// The real game's sounds in a real X window, heard through SDL's "disk" audio driver,
// which writes what the game's device plays to a file in real time (here 32-bit floats,
// two channels at 48000 Hz): the music playing on without a click (elsewhere it is kept
// silent by its volume setting), a burst soon after its click, silence at volume 0 until the
// volume slider moves, silence while the window is in the background with
// mute-while-away on and sound again with focus; the countdown running out, again and
// again, while the key bind editor waits for a key; and the game played to its end with
// the dummy driver and with no audio driver at all.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/sounds.h"
#include "tests/support/boxes.h"
#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBytesPerSecond = 48000.0 * 2 * 4;  // what the game asks of the device

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A run directory with the game's pictures and its four sound files.
std::string make_sound_run_dir() {
  std::string dir = vt::make_run_dir();
  for (const char* name :
       {kBurstSoundFile, kChimeSoundFile, kTimeOutSoundFile, kClickSoundFile, kMusicFile}) {
    std::error_code error;
    std::filesystem::copy_file(std::string(VORLATH_RUN_DIR) + "/" + name, dir + "/" + name,
                               error);
    if (error) ADD_FAILURE() << "cannot copy " << name;
  }
  return dir;
}

// Bytes the device has written so far, down to a whole frame.
size_t written(const std::string& path) {
  std::error_code error;
  size_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size / 8 * 8;
}

// The samples written from byte `from` on.
std::vector<float> samples_from(const std::string& path, size_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / 8 * 2);
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Index of the first sample that is not silence, or -1.
long first_audible(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > 1e-4f) return static_cast<long>(i);
  return -1;
}

// Waits until the device has written `seconds` of sound after byte `from`.
bool wait_for_audio(const std::string& path, size_t from, double seconds, double timeout = 10) {
  auto start = Clock::now();
  while (seconds_since(start) < timeout) {
    if (written(path) >= from + static_cast<size_t>(seconds * kBytesPerSecond)) return true;
    usleep(20'000);
  }
  return false;
}

// Finds a box on the screen within `seconds`.
bool find_box(const vt::GameWindow& game, double seconds, int* x, int* y) {
  auto start = Clock::now();
  do {
    vt::Picture p = game.snapshot();
    if (p.w > 0 && vt::find_box(p, x, y)) return true;
  } while (seconds_since(start) < seconds);
  return false;
}

// The game on its own display with the disk driver writing into the run directory. The
// music is kept silent (its volume 0 in the settings) unless asked for, so that what the
// device gets is the sounds alone.
struct HeardGame {
  explicit HeardGame(const std::string& settings, bool music = false) {
    vt::write_file(dir + "/settings.txt", music ? settings : settings + "\nmusic_volume 0.000000");
    game = std::make_unique<vt::GameWindow>(
        x, dir,
        std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output});
  }
  ~HeardGame() {
    game.reset();
    vt::remove_tree(dir);
  }
  // Shows the first level: waits for the window, skips the splash, finds the box.
  void start(int* bx, int* by) {
    ASSERT_TRUE(game->wait_for_window());
    game->key("Escape");
    ASSERT_TRUE(find_box(*game, 20, bx, by)) << "no box after the splash";
    ASSERT_TRUE(wait_for_audio(output, 0, 0.05)) << "the audio device never opened";
  }
  // Moves the input focus to the root window, as clicking the desktop would.
  void leave() const {
    std::string info = x.run({"xwininfo", "-root"});
    size_t at = info.find("Window id: ");
    ASSERT_NE(at, std::string::npos) << info;
    std::string root = info.substr(at + 11, info.find(' ', at + 11) - (at + 11));
    x.run({"xdotool", "windowfocus", root});
  }
  void come_back() const {
    x.run({"xdotool", "windowactivate", "--sync", std::to_string(game->id())});
    x.run({"xdotool", "windowfocus", "--sync", std::to_string(game->id())});
  }

  vt::XSession x;
  std::string dir = make_sound_run_dir();
  std::string output = dir + "/device.raw";
  std::unique_ptr<vt::GameWindow> game;
};

TEST(SoundE2E, ABurstIsHeardWithinAFewFramesOfItsClick) {
  HeardGame heard("0 640 360 0 1 1.000000");
  ASSERT_TRUE(heard.x.ok());
  int bx = 0, by = 0;
  ASSERT_NO_FATAL_FAILURE(heard.start(&bx, &by));
  size_t before = written(heard.output);
  heard.game->click(bx, by);
  // xdotool has handed the click to the X server; the game takes it on its next frame.
  size_t clicked = written(heard.output);
  ASSERT_TRUE(wait_for_audio(heard.output, clicked, 0.5));
  long at = first_audible(samples_from(heard.output, before));
  ASSERT_GE(at, 0) << "the burst is not heard";
  EXPECT_EQ(first_audible(samples_from(heard.output, 0)), static_cast<long>(before / 4) + at)
      << "nothing is heard before the click";
  double delay = (static_cast<double>(before) + 4.0 * at - static_cast<double>(clicked)) /
                 kBytesPerSecond;
  EXPECT_LT(delay, 0.25) << "heard " << delay << " s of sound after the click";
  RecordProperty("burst_delay_ms", static_cast<int>(delay * 1000));
  heard.game->request_close();
  EXPECT_EQ(heard.game->wait_exit(), 0);
}

// The music fades in once the device opens and plays on, nothing clicked; its volume
// setting stays as it was in the file.
TEST(SoundE2E, TheMusicIsHeardWithoutAnyClick) {
  HeardGame heard("0 640 360 0 1 1.000000", true);
  ASSERT_TRUE(heard.x.ok());
  int bx = 0, by = 0;
  ASSERT_NO_FATAL_FAILURE(heard.start(&bx, &by));
  ASSERT_TRUE(wait_for_audio(heard.output, 0, 3.0));
  std::vector<float> samples = samples_from(heard.output, 0);
  long at = first_audible(samples);
  ASSERT_GE(at, 0) << "no music";
  // Past its fade-in, every tenth of a second of the music has sound in it.
  const size_t tenth = 2 * 4800;
  for (size_t from = static_cast<size_t>(at) + 2 * 96000; from + tenth <= samples.size();
       from += tenth) {
    std::vector<float> part(samples.begin() + from, samples.begin() + from + tenth);
    EXPECT_GE(first_audible(part), 0) << "silence at sample " << from;
  }
  heard.game->request_close();
  EXPECT_EQ(heard.game->wait_exit(), 0);
  EXPECT_EQ(vt::read_file(heard.dir + "/settings.txt"), "0 640 360 0 1 1.000000");
}

// At volume 0 nothing is heard, menu clicks included; the volume slider, once moved, is
// heard with the very next click.
TEST(SoundE2E, AtVolumeZeroTheDeviceGetsSilenceUntilTheSliderMoves) {
  HeardGame heard("0 640 360 0 1 0.000000");
  ASSERT_TRUE(heard.x.ok());
  int bx = 0, by = 0;
  ASSERT_NO_FATAL_FAILURE(heard.start(&bx, &by));
  size_t before = written(heard.output);
  heard.game->click(bx, by);  // the burst and the chime of the cleared level
  ASSERT_TRUE(wait_for_audio(heard.output, before, 1.5));
  vt::GameWindow& game = *heard.game;
  const int w = game.width(), h = game.height();
  game.key("Escape");
  game.click(w / 2, h / 2);  // Audio Options, the middle of five buttons
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(first_audible(samples_from(heard.output, 0)), -1);

  // Drag the volume bar from the track's left end to three quarters of the window.
  game.mouse_down(w * 31 / 100, h * 40 / 100);
  game.move(w / 2, h * 40 / 100);
  game.move(w * 3 / 4, h * 40 / 100);
  game.mouse_up();
  ASSERT_TRUE(game.settle());
  size_t moved = written(heard.output);
  EXPECT_EQ(first_audible(samples_from(heard.output, moved)), -1) << "nothing plays yet";
  game.click(w / 2, h * 70 / 100);  // Back
  ASSERT_TRUE(wait_for_audio(heard.output, moved, 0.5));
  EXPECT_GE(first_audible(samples_from(heard.output, moved)), 0) << "the click is heard";
  heard.game->request_close();
  EXPECT_EQ(heard.game->wait_exit(), 0);
}

// The countdown runs out while the window is in the background: its sound is heard there
// only with mute-while-away off. Back in front, a burst is heard in both cases.
TEST(SoundE2E, AwayWithMuteWhileAwayOnIsSilentAndSoundReturnsWithFocus) {
  for (bool mute : {true, false}) {
    SCOPED_TRACE(mute ? "mute while away" : "heard while away");
    HeardGame heard(std::string("0 640 360 0 ") + (mute ? "1" : "0") + " 1.000000");
    ASSERT_TRUE(heard.x.ok());
    int bx = 0, by = 0;
    ASSERT_NO_FATAL_FAILURE(heard.start(&bx, &by));
    size_t left_at = written(heard.output);
    ASSERT_NO_FATAL_FAILURE(heard.leave());
    // Level 1's five seconds run out behind the focus change.
    ASSERT_TRUE(wait_for_audio(heard.output, left_at, 7.0, 15));
    long away = first_audible(samples_from(heard.output, left_at));
    if (mute) {
      EXPECT_EQ(away, -1) << "sound while away";
    } else {
      EXPECT_GE(away, 0) << "the time-out is heard in the background";
    }

    // The focus reaches the game a frame or more after xdotool has given it, and a burst
    // before that is rightly unheard with mute-while-away on: a few bursts, one at a time,
    // until one is heard.
    heard.come_back();
    bool heard_back = false;
    for (int burst = 0; burst < 5 && !heard_back; ++burst) {
      ASSERT_TRUE(find_box(*heard.game, 5, &bx, &by));
      size_t back_at = written(heard.output);
      heard.game->click(bx, by);
      ASSERT_TRUE(wait_for_audio(heard.output, back_at, 0.5));
      heard_back = first_audible(samples_from(heard.output, back_at)) >= 0;
    }
    EXPECT_TRUE(heard_back) << "no sound after focus";
    heard.game->request_close();
    EXPECT_EQ(heard.game->wait_exit(), 0);
  }
}

// How many time-out tones the samples hold: runs of sound at least half a second long
// (the tone lasts 0.8 s; a menu click 0.03 s), in steps of 10 ms.
int time_outs_heard(const std::vector<float>& samples) {
  const size_t step = 480 * 2;  // 10 ms of two channels at 48000 Hz
  int runs = 0, steps_sounding = 0;
  for (size_t at = 0; at + step <= samples.size(); at += step) {
    float loudest = 0;
    for (size_t i = at; i < at + step; ++i) loudest = std::max(loudest, std::fabs(samples[i]));
    if (loudest > 1e-3f) {
      if (++steps_sounding == 50) ++runs;
    } else {
      steps_sounding = 0;
    }
  }
  return runs;
}

// The game never pauses, not even while the key bind editor waits for a key to bind: the
// countdown runs on and runs out, level after level, and each time the time-out tone is
// heard. Two tones after the capture started mean at least one whole countdown ran in it.
TEST(SoundE2E, TheCountdownRunsOutWhileAKeyIsBeingRebound) {
  HeardGame heard("0 640 360 0 1 1.000000");
  ASSERT_TRUE(heard.x.ok());
  int bx = 0, by = 0;
  ASSERT_NO_FATAL_FAILURE(heard.start(&bx, &by));
  vt::GameWindow& game = *heard.game;
  vt::Pointer at{game};
  game.key("Escape");
  ASSERT_TRUE(vt::eventually(game, 20, vt::menu_shown)) << "Escape opens the menu";
  at.click(0.5, 0.597);    // Edit Key Binds
  at.click(0.65, 0.1875);  // the input of "Toggle FPS Display": the editor waits for a key
  const size_t waiting_from = written(heard.output);

  int time_outs = 0;
  const auto start = Clock::now();
  while (seconds_since(start) < 60 && time_outs < 2) {
    usleep(200'000);
    time_outs = time_outs_heard(samples_from(heard.output, waiting_from));
  }
  EXPECT_GE(time_outs, 2) << "the countdown stood still while the editor waited";

  // The editor was waiting all along: Escape ends the wait and binds nothing.
  game.key("Escape");
  EXPECT_TRUE(game.settle());
  game.request_close();
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_NE(vt::read_file(heard.dir + "/keybinds.txt").find("18 Toggle FPS Display 112 0 0"),
            std::string::npos)
      << "the FPS toggle keeps its key";
}

// Without a device that plays, the game is the game it was: it starts, a box bursts into
// the next level, and closing it writes its three files.
TEST(SoundE2E, TheDummyDriverAndNoDriverAtAllPlayOnInSilence) {
  for (const char* driver : {"dummy", "no such driver"}) {
    SCOPED_TRACE(driver);
    vt::XSession x;
    ASSERT_TRUE(x.ok());
    std::string dir = make_sound_run_dir();
    vt::write_file(dir + "/settings.txt", "0 640 360 0 1 1.000000");
    {
      vt::GameWindow game(x, dir, {std::string("SDL_AUDIODRIVER=") + driver});
      ASSERT_TRUE(game.wait_for_window());
      game.key("Escape");
      int bx = 0, by = 0;
      ASSERT_TRUE(find_box(game, 20, &bx, &by));
      game.click(bx, by);
      EXPECT_TRUE(game.settle());
      game.request_close();
      EXPECT_EQ(game.wait_exit(), 0);
    }
    EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "2") << "level 2 was reached";
    EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "0 640 360 0 1 1.000000");
    EXPECT_TRUE(vt::file_exists(dir + "/keybinds.txt"));
    vt::remove_tree(dir);
  }
}

}  // namespace
