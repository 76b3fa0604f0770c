// The screenshot key in the real game: F12 saves the picture on the screen as a PNG in
// the folder "screenshots" beside the player's files, each press a file of its own; a
// folder the player may not write, or a file in its place, is reported in one line,
// nothing is written, and the game plays on.
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/support/boxes.h"
#include "tests/support/e2e_views.h"
#include "tests/support/process.h"
#include "tests/support/xsession.h"

namespace {

using vt::eventually;
using vt::Picture;

constexpr double kPatience = 20;

// Every name in a folder (none when it is missing).
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    names.insert(e.path().filename());
  return names;
}

// The finished pictures in a folder (a file being written has a temporary name).
std::set<std::string> pngs_in(const std::string& folder) {
  std::set<std::string> names = names_in(folder);
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".png"); });
  return names;
}

// Waits up to `seconds` for `done` to hold.
bool wait_until(double seconds, const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A PNG file as a Picture (0 by 0 when it cannot be read).
Picture load_png(const std::string& path) {
  Picture p;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return p;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return p;
  p.w = rgba->w;
  p.h = rgba->h;
  for (int y = 0; y < p.h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < p.w; ++x)
      p.pixels.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
  }
  SDL_FreeSurface(rgba);
  return p;
}

// The share of pixels with the same colour in both pictures, above the countdown (whose
// text changes every frame, between the shot and the look at the window).
double same_above_countdown(const Picture& a, const Picture& b) {
  const int rows = a.h * 88 / 100;
  int same = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.w; ++x) {
      const vt::Rgba &p = a.at(x, y), &q = b.at(x, y);
      same += p.r == q.r && p.g == q.g && p.b == q.b;
    }
  return static_cast<double>(same) / (static_cast<double>(rows) * a.w);
}

int lines_with(const std::string& text, const std::string& start) {
  int n = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
    n += at == 0 || text[at - 1] == '\n';
  return n;
}

TEST(ScreenshotE2E, F12SavesThePictureOnTheScreenAndEachPressAFileOfItsOwn) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  vt::write_file(dir.file("settings.txt"), "0 640 360 0 1 1.000000");
  const std::string output = dir.path + "/../screenshot-output.txt";
  const std::string folder = dir.file("screenshots");
  vt::GameWindow game(x, dir.path, {}, output);
  ASSERT_TRUE(game.wait_for_window());
  game.key("Escape");  // skips the splash
  ASSERT_TRUE(eventually(game, kPatience, [](const Picture& q) { return vt::box_pixels(q) > 0; }))
      << "no box after the splash";

  // The shot is the frame after the press; the window, looked at once the file is there,
  // shows a frame or two later: the same boxes and title, unless a level ended in
  // between, which a second try does not meet again.
  std::set<std::string> before;
  bool matched = false;
  for (int attempt = 0; attempt < 3 && !matched; ++attempt) {
    game.key("F12");
    ASSERT_TRUE(wait_until(kPatience, [&] { return pngs_in(folder).size() == before.size() + 1; }))
        << "press " << attempt + 1 << " makes one file";
    const Picture window = game.snapshot();
    std::set<std::string> now = pngs_in(folder);
    std::string added;
    for (const std::string& name : now)
      if (!before.count(name)) added = name;
    before = now;
    const Picture shot = load_png(folder + "/" + added);
    ASSERT_EQ(shot.w, window.w) << added;
    ASSERT_EQ(shot.h, window.h) << added;
    matched = same_above_countdown(shot, window) > 0.99;
  }
  EXPECT_TRUE(matched) << "a screenshot shows what the window shows";

  // One more press, one more file beside the others: none is ever overwritten.
  const size_t count = before.size();
  game.key("F12");
  ASSERT_TRUE(wait_until(kPatience, [&] { return pngs_in(folder).size() == count + 1; }));

  game.request_close();
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(names_in(folder), pngs_in(folder)) << "no temporary file stays";
  EXPECT_EQ(lines_with(vt::read_file(output), "screenshot: screenshots/"), static_cast<int>(count + 1))
      << "one line names each file:\n" << vt::read_file(output);
  unlink(output.c_str());
}

TEST(ScreenshotE2E, AFolderThatCannotBeWrittenIsReportedAndTheGamePlaysOn) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> make;
  };
  const Case cases[] = {
      {"a folder the player may not write",
       [](const std::string& folder) { ASSERT_EQ(mkdir(folder.c_str(), 0555), 0); }},
      {"a file where the folder would be",
       [](const std::string& folder) { vt::write_file(folder, "not a folder"); }},
  };
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::RunDir dir;
    vt::write_file(dir.file("settings.txt"), "0 640 360 0 1 1.000000");
    // Root may write anywhere: the game plays as a player.
    ASSERT_TRUE(vt::hand_to_player(dir.path));
    const std::string folder = dir.file("screenshots");
    c.make(folder);
    const std::string output = dir.path + "/../screenshot-output.txt";
    vt::GameWindow game(x, dir.path, {}, output, vt::player_command_prefix());
    ASSERT_TRUE(game.wait_for_window());
    game.key("Escape");
    ASSERT_TRUE(eventually(game, kPatience, [](const Picture& q) { return vt::box_pixels(q) > 0; }));
    for (int press = 1; press <= 2; ++press) {
      game.key("F12");
      ASSERT_TRUE(wait_until(kPatience, [&] {
        return lines_with(vt::read_file(output), "screenshot not saved: screenshots") == press;
      })) << vt::read_file(output);
    }
    EXPECT_TRUE(game.running()) << "the game plays on";
    EXPECT_TRUE(game.settle());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    if (S_ISDIR(info.st_mode)) {
      EXPECT_TRUE(names_in(folder).empty()) << "nothing is written";
    }
    EXPECT_EQ(vt::read_file(output).find("screenshot: "), std::string::npos);
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
    unlink(output.c_str());
  }
}

// Under a file-size limit (ulimit -f) smaller than a picture, F12 is reported as any
// failed write is and leaves no temporary file; the game plays on and saves the player's
// files when it closes, instead of ending by SIGXFSZ at the first write past the limit.
TEST(ScreenshotE2E, UnderAFileSizeLimitTheShotFailsAndThePlayersFilesAreSaved) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  // Valid, but not as the game writes them: written back, they change.
  // A window whose picture cannot shrink below 2.6 KiB, however flat (deflate keeps at
  // least one byte in 1,032).
  vt::write_file(dir.file("settings.txt"), "0 1200 760 0 1 1.0\n");
  vt::write_file(dir.file("topscore.txt"), "7\n");
  const std::string output = dir.path + "/../screenshot-output.txt";
  const std::string folder = dir.file("screenshots");
  // 2 KiB: the player's files fit, a picture of the window does not.
  const std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -f 4; exec \"$0\" \"$@\""};
  vt::GameWindow game(x, dir.path, {}, output, limited);
  ASSERT_TRUE(game.wait_for_window());
  game.key("Escape");
  ASSERT_TRUE(eventually(game, kPatience, [](const Picture& q) { return vt::box_pixels(q) > 0; }));
  game.key("F12");
  ASSERT_TRUE(wait_until(kPatience, [&] {
    return lines_with(vt::read_file(output), "screenshot not saved: screenshots: ") == 1;
  })) << vt::read_file(output);
  EXPECT_NE(vt::read_file(output).find("File too large"), std::string::npos) << vt::read_file(output);
  EXPECT_TRUE(game.running()) << "the game plays on";
  game.request_close();
  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "0 1200 760 0 1 1.000000");
  EXPECT_EQ(vt::read_file(dir.file("topscore.txt")), "7");
  EXPECT_TRUE(names_in(folder).empty()) << "no temporary file stays";
  unlink(output.c_str());
}

}  // namespace
