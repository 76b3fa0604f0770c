// The program's spine in a real X window: it opens a window titled "Vorlath", keeps
// drawing frames, and a close request from the window manager ends it cleanly with the
// settings written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/xsession.h"

namespace {

using vt::RunDir;

TEST(SpineTest, OpensTheWindowAndClosingItWritesTheDefaultSettings) {
  vt::XSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  RunDir dir;
  vt::GameWindow game(x, dir.path);

  ASSERT_TRUE(game.wait_for_window()) << "no window titled \"Vorlath\" appeared";
  EXPECT_EQ(game.width(), 1280);
  EXPECT_EQ(game.height(), 720);
  EXPECT_TRUE(game.running());
  int w = 0, h = 0;
  EXPECT_EQ(game.capture(&w, &h).size(), size_t(1280) * 720) << "the window's pixels read back";
  EXPECT_FALSE(vt::file_exists(dir.file("settings.txt"))) << "written only at exit";

  game.request_close();

  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "0 1280 720 0 1 1.000000");
}

TEST(SpineTest, TheWindowSizeFromTheFileIsUsedAndTheCurrentSizeIsWrittenBack) {
  vt::XSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  RunDir dir;
  vt::write_file(dir.file("settings.txt"), "0 800 600 0 0 0.5");
  vt::GameWindow game(x, dir.path);
  ASSERT_TRUE(game.wait_for_window());
  EXPECT_EQ(game.width(), 800);
  EXPECT_EQ(game.height(), 600);

  // The window is resizable: the size written at exit is the one it has then.
  x.run({"xdotool", "windowsize", "--sync", std::to_string(game.id()), "1000", "500"});
  game.request_close();

  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "0 1000 500 0 0 0.500000");
}

// With an OpenGL renderer SDL re-creates the window it is given; the game's window is
// shown only once it has its renderer, so the player sees one window, not a flash of a
// first one. Without OpenGL the software renderer serves the same single window.
TEST(SpineTest, StartingShowsOneWindowWhateverTheRenderer) {
  vt::XSession x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  for (const char* driver : {"opengl", "software"}) {
    // Every window shown from before the game starts until three seconds after the first
    // (a loaded machine may take seconds to make an OpenGL context).
    RunDir dir;
    const std::string ready = dir.file("watching");
    std::string shown;
    std::thread watcher([&] { shown = x.run({VORLATH_XWIN, "watch", "3", "40", ready}); });
    for (int i = 0; i < 3000 && !vt::file_exists(ready); ++i) usleep(10'000);
    if (!vt::file_exists(ready)) {
      watcher.join();
      FAIL() << "the watcher did not start";
    }
    vt::GameWindow game(x, dir.path, {std::string("SDL_RENDER_DRIVER=") + driver});
    watcher.join();
    EXPECT_EQ(shown, "1\n") << "windows shown with the " << driver << " renderer";
    EXPECT_TRUE(game.wait_for_window()) << driver;
  }  // the game is ended with the GameWindow (Mesa's leaks would fail an exit check)
}

TEST(SpineTest, AFullscreenWindowFillsTheScreenAndIsSavedAs1280By720) {
  vt::XSession x(1024, 768);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  RunDir dir;
  vt::write_file(dir.file("settings.txt"), "1 800 600 0 1 1");
  vt::GameWindow game(x, dir.path);
  ASSERT_TRUE(game.wait_for_window());

  // Desktop fullscreen goes through the window manager, which may take a moment.
  for (int i = 0; i < 300 && game.width() != 1024; ++i) usleep(100'000);
  EXPECT_EQ(game.width(), 1024);
  EXPECT_EQ(game.height(), 768);
  game.request_close();

  EXPECT_EQ(game.wait_exit(), 0);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "1 1280 720 0 1 1.000000");
}

}  // namespace
