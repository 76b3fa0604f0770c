// The real game in a real X window, played through real clicks and keys: boxes found
// on screen by their colour, a cleared level, a countdown that runs out, the FPS
// readout, and the best level written when the window is closed. Every wait is for what
// the test needs to see, bounded generously for a busy machine.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/boxes.h"
#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the test waits for something the game should show soon: far more than an idle
// machine needs, so that a loaded one passes too.
constexpr double kPatience = 20;

using vt::box_extent;
using vt::box_pixels;
using vt::find_box;
using vt::eventually;
using vt::menu_shown;
using vt::Picture;
using vt::Pointer;
using vt::readout_pixels;

TEST(GameE2E, PlayingClearsLevelsTimesOutTogglesTheReadoutAndSavesTheBestLevel) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  std::string dir = vt::make_run_dir();
  // A small window keeps the X server quick to capture while the game runs uncapped.
  vt::write_file(dir + "/settings.txt", "0 640 360 0 1 1.000000");
  {
    vt::GameWindow game(x, dir);
    ASSERT_TRUE(game.wait_for_window());
    game.key("Escape");  // skips the splash

    // Level 1: one box.
    Picture p;
    ASSERT_TRUE(
        eventually(game, kPatience, [](const Picture& q) { return box_pixels(q) > 0; }, &p))
        << "no box after the splash";
    // Boxes are counted by the outline their pixels fill, which the texts drawn over them
    // cannot widen: all within one box's outline is one box; two boxes never fit it,
    // however much they overlap.
    const int one_box = static_cast<int>((p.w * 0.1 - 6) * (p.h * 0.1 - 6));
    int one_w = 0, one_h = 0;
    ASSERT_TRUE(box_extent(p, &one_w, &one_h));
    one_w = std::max(one_w, static_cast<int>(p.w * 0.1) - 4);
    one_h = std::max(one_h, static_cast<int>(p.h * 0.1) - 4);
    auto boxes_seen = [&](const Picture& q) {
      int w = 0, h = 0;
      if (!box_extent(q, &w, &h) || box_pixels(q) < one_box / 4) return 0;
      return w > one_w + 2 || h > one_h + 2 ? 2 : 1;
    };
    EXPECT_EQ(boxes_seen(p), 1) << "level 1 shows one box";

    // Clearing it starts level 2 at once: two boxes (the burst's fragments, which fly
    // off the cleared box, never look like a second one).
    int bx = 0, by = 0;
    ASSERT_TRUE(find_box(p, &bx, &by));
    game.click(bx, by);
    ASSERT_TRUE(eventually(game, kPatience, [&](const Picture& q) { return boxes_seen(q) == 2; }))
        << "level 2 shows two boxes";

    // Nobody clicks: level 2 runs out after five seconds, and level 1 starts over.
    EXPECT_TRUE(eventually(game, kPatience, [&](const Picture& q) { return boxes_seen(q) == 1; }))
        << "level 1 again: one box";

    // 'p' shows the readout in the top-left corner, and hides it again.
    EXPECT_EQ(readout_pixels(game.snapshot()), 0);
    game.key("p");
    EXPECT_TRUE(
        eventually(game, kPatience, [](const Picture& q) { return readout_pixels(q) > 20; }))
        << "the readout is shown";
    game.key("p");
    EXPECT_TRUE(
        eventually(game, kPatience, [](const Picture& q) { return readout_pixels(q) == 0; }))
        << "the readout is hidden";

    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "2") << "the best level reached";
  vt::remove_tree(dir);
}

}  // namespace
