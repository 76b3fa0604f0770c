// The splash and the pause menu in a real X window, driven by real keys and clicks:
// the splash shows and fades, Escape opens the menu, the video page switches to
// fullscreen, a drag on the audio page sets the volume, the key bind editor re-binds
// the FPS toggle, Exit quits, and the three files hold exactly what the session changed.
// After each input the test waits until the game has handled it (settle), and waits for
// what it needs to see with bounds generous enough for a busy machine.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/boxes.h"
#include "tests/support/keybinds_defaults.h"
#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the test waits for something the game should show soon.
constexpr double kPatience = 20;

using vt::eventually;
using vt::menu_shown;
using vt::Picture;
using vt::Pointer;
using vt::readout_pixels;

// The brightest blue of the splash's "Morvane Games" (red 0, green 63, blue 255) in its
// strip; the fade darkens it over black, and 0 means it is gone.
int splash_name_blue(const Picture& p) {
  int best = 0;
  for (int y = p.h * 8 / 10; y < p.h * 9 / 10; ++y) {
    for (int x = p.w * 2 / 10; x < p.w * 8 / 10; ++x) {
      const vt::Rgba& c = p.at(x, y);
      if (c.r < 16 && c.b > 24 && c.g * 3 < c.b * 2) best = std::max<int>(best, c.b);
    }
  }
  return best;
}

// Bright pixels of the level's title in the top band (white, or red while it flashes);
// the splash draws nothing there.
int level_title_pixels(const Picture& p) {
  int n = 0;
  for (int y = 0; y < p.h * 8 / 100; ++y)
    for (int x = 0; x < p.w; ++x) n += p.at(x, y).r > 200;
  return n;
}

TEST(MenuE2E, SplashThenEveryMenuPageChangesExactlyWhatItShould) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  std::string dir = vt::make_run_dir();
  // A small window keeps the X server quick enough to watch the one-second fade.
  vt::write_file(dir + "/settings.txt", "0 640 400 0 1 1.000000");
  {
    vt::GameWindow game(x, dir);
    ASSERT_TRUE(game.wait_for_window());
    Pointer at{game};

    // The splash: the name in full blue, then darker while it fades, then gone; watched
    // until it is gone (three seconds of the game's time, longer on a busy machine).
    std::vector<int> blues;
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < 3 * kPatience) {
      blues.push_back(splash_name_blue(game.snapshot()));
      if (blues.back() == 0 && *std::max_element(blues.begin(), blues.end()) > 240) break;
    }
    EXPECT_GT(*std::max_element(blues.begin(), blues.end()), 240) << "the name is shown";
    EXPECT_TRUE(std::any_of(blues.begin(), blues.end(), [](int b) { return b > 30 && b < 220; }))
        << "the name fades out";
    EXPECT_EQ(blues.back(), 0) << "the splash is over after three seconds";

    // The name fades to nothing a few frames before the splash ends, and Escape would
    // still skip it then. The first level's title at the top shows that the splash is
    // over: its box alone does not, as the fading logo passes through the boxes' greys.
    ASSERT_TRUE(eventually(game, kPatience, [](const Picture& p) {
      return vt::box_pixels(p) > 0 && level_title_pixels(p) > 20;
    })) << "the first level starts after the splash";

    // Escape now opens the pause menu.
    EXPECT_FALSE(menu_shown(game.snapshot()));
    game.key("Escape");
    ASSERT_TRUE(eventually(game, kPatience, menu_shown)) << "Escape opens the menu";

    // Video Options, then the fullscreen switch: the window fills the screen.
    at.click(0.5, 0.403);
    at.click(0.5, 0.3);
    for (int i = 0; i < kPatience * 10 && game.width() != 800; ++i) usleep(100'000);
    EXPECT_EQ(game.width(), 800);
    EXPECT_EQ(game.height(), 600);
    at.click(0.5, 0.7);  // Back

    // Audio Options, then a drag of the volume bar to three quarters of its track.
    at.click(0.5, 0.5);
    game.mouse_down(at.px(0.5), at.py(0.4));
    EXPECT_TRUE(game.settle());
    game.move(at.px(0.6), at.py(0.4));
    EXPECT_TRUE(game.settle());
    game.mouse_up();
    EXPECT_TRUE(game.settle());
    at.click(0.5, 0.7);  // Back

    // Edit Key Binds: the input of "Toggle FPS Display" (row 4), then the F key.
    at.click(0.5, 0.597);
    at.click(0.65, 0.1875);
    game.key("f");
    EXPECT_TRUE(game.settle());
    at.click(0.4, 0.925);  // Back

    // F now toggles the FPS readout; P no longer does.
    game.key("p");
    EXPECT_TRUE(game.settle());
    EXPECT_EQ(readout_pixels(game.snapshot()), 0) << "P is no longer bound";
    game.key("f");
    EXPECT_TRUE(
        eventually(game, kPatience, [](const Picture& p) { return readout_pixels(p) > 20; }))
        << "F shows the readout";

    // Exit ends the game normally.
    ASSERT_TRUE(menu_shown(game.snapshot()));
    game.click(at.px(0.5), at.py(0.694));  // no settling: the game ends
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "1 1280 720 0 1 0.750000")
      << "fullscreen and the volume changed; a fullscreen window is saved as 1280 by 720";
  std::string keybinds(
      "10\n10 Pause Menu 27 0 0\n20 Scroll Down Keybinds 0 0 -1\n"
      "18 Scroll Up Keybinds 0 0 1\n18 Toggle FPS Display 102 0 0\n"
      "16 Skip Logo Screen 27 0 0" VT_POINTER_BINDINGS);
  keybinds += vt::kDefaultControllerPart;
  keybinds += vt::kDefaultMenuPart;
  EXPECT_EQ(vt::read_file(dir + "/keybinds.txt"), keybinds) << "only the FPS toggle was re-bound";
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "1") << "no level was cleared";
  vt::remove_tree(dir);
}

}  // namespace
