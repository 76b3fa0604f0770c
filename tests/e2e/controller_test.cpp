// The real game in a real X window, played with a controller: a virtual one, attached
// and driven through the preloaded stand-in (virtual_pad_shim.cpp). The stick steers
// the on-screen pointer onto a box, A bursts it; the real mouse then takes over and
// clears the next level; Start opens and closes the pause menu, also after the
// controller was pulled out and plugged in again.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/controller.h"
#include "tests/support/boxes.h"
#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;
using vt::eventually;
using vt::menu_shown;
using vt::Picture;
using vt::Pointer;
using vt::readout_pixels;

// Appends command lines for the stand-in controller.
class PadScript {
 public:
  explicit PadScript(std::string path) : path_(std::move(path)) { vt::write_file(path_, ""); }
  const std::string& path() const { return path_; }
  void send(const std::string& line) const {
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::string text = line + "\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  void press(int button) const {
    send("button " + std::to_string(button) + " 1");
    usleep(150'000);
    send("button " + std::to_string(button) + " 0");
    usleep(150'000);
  }

 private:
  std::string path_;
};

// The window's size (settings.txt below) and its shorter side in pixels.
constexpr int kShorterSide = 360;
constexpr int kButtonA = 0;
constexpr int kButtonStart = 6;

// The pointer's marker: its yellow fill. False when it is not shown.
bool find_marker(const Picture& p, int* mx, int* my) {
  long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const vt::Rgba& c = p.at(x, y);
      if (c.r > 230 && c.g > 170 && c.g < 230 && c.b < 40) sx += x, sy += y, ++n;
    }
  }
  if (n < 20) return false;
  *mx = static_cast<int>(sx / n);
  *my = static_cast<int>(sy / n);
  return true;
}

// The stick value for a share (0 to 1) of full tilt in the direction of `error`.
int tilt(int error, double share) {
  if (error == 0 || share <= 0) return 0;
  const int value = CONTROLLER_DEAD_ZONE + static_cast<int>(share * (32767 - CONTROLLER_DEAD_ZONE));
  return (error < 0 ? -1 : 1) * std::min(value, 32767);
}

// Whether a box still lies around a point the marker may cover: some grey just outside
// the marker's reach.
bool box_around(const Picture& p, int x, int y) {
  for (auto [dx, dy] : {std::pair{12, 0}, std::pair{-12, 0}, std::pair{0, 12}, std::pair{0, -12}}) {
    const int px = x + dx, py = y + dy;
    if (px >= 0 && py >= 0 && px < p.w && py < p.h && vt::box_grey(p.at(px, py))) return true;
  }
  return false;
}

// Moves a point inside a box to the middle of the box's grey along its row and column.
void box_centre(const Picture& p, int* x, int* y) {
  int left = *x, right = *x, top = *y, bottom = *y;
  while (left > 0 && vt::box_grey(p.at(left - 1, *y))) --left;
  while (right + 1 < p.w && vt::box_grey(p.at(right + 1, *y))) ++right;
  while (top > 0 && vt::box_grey(p.at(*x, top - 1))) --top;
  while (bottom + 1 < p.h && vt::box_grey(p.at(*x, bottom + 1))) ++bottom;
  *x = (left + right) / 2;
  *y = (top + bottom) / 2;
}

// The middle of a whole box around a spot well inside grey, if the grey there is one:
// a burst's fragments are grey too, but a quarter of a box each (half as wide and high).
bool whole_box_at(const Picture& p, int x, int y, int* cx, int* cy) {
  if (!vt::inside_box(p, x, y) || !vt::inside_box(p, x + 6, y + 6)) return false;
  int left = x, right = x, top = y, bottom = y;
  while (left > 0 && vt::box_grey(p.at(left - 1, y))) --left;
  while (right + 1 < p.w && vt::box_grey(p.at(right + 1, y))) ++right;
  while (top > 0 && vt::box_grey(p.at(x, top - 1))) --top;
  while (bottom + 1 < p.h && vt::box_grey(p.at(x, bottom + 1))) ++bottom;
  if (right - left + 1 < p.w * 8 / 100 || bottom - top + 1 < p.h * 8 / 100) return false;
  *cx = (left + right) / 2;
  *cy = (top + bottom) / 2;
  return true;
}

// The middles of the whole boxes in a picture, each once: the first spot found in a box
// stands for it, and a spot counts as another box only when it lies clear of every one
// found (a box is a tenth of the window each way).
std::vector<std::pair<int, int>> whole_boxes(const Picture& p) {
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < p.h; y += 3) {
    for (int x = 0; x < p.w; x += 3) {
      int cx = 0, cy = 0;
      if (!whole_box_at(p, x, y, &cx, &cy)) continue;
      bool known = false;
      for (auto [fx, fy] : found)
        known = known || (std::abs(x - fx) < p.w / 10 && std::abs(y - fy) < p.h / 10);
      if (!known) found.emplace_back(cx, cy);
    }
  }
  return found;
}

// The spots `find` gives once they rest: the same, to two pixels, in pictures a tenth of
// a second apart (a burst's fragments fly at least six pixels in that time, and the
// countdown's text in front of a box changes every frame). Empty after `seconds`.
std::vector<int> resting(const vt::GameWindow& game, double seconds,
                         const std::function<std::vector<int>(const Picture&)>& find) {
  auto start = Clock::now();
  std::vector<int> last;
  do {
    Picture p = game.snapshot();
    std::vector<int> now = p.w > 0 ? find(p) : std::vector<int>{};
    bool same = !now.empty() && now.size() == last.size();
    for (size_t i = 0; same && i < now.size(); ++i) same = std::abs(now[i] - last[i]) <= 2;
    if (same) return now;
    last = std::move(now);
    usleep(100'000);
  } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  return {};
}

// The white of the title's band at the top, where "Level 1" turns into "Level 2".
std::vector<bool> title_band(const Picture& p) {
  std::vector<bool> white;
  for (int y = 0; y < p.h * 8 / 100; ++y)
    for (int x = 0; x < p.w; ++x) {
      const vt::Rgba& c = p.at(x, y);
      white.push_back(c.r > 240 && c.g > 240 && c.b > 240);
    }
  return white;
}

// Level 2's boxes once it shows: the middles of two clear of each other, or, when they
// overlap too much to aim at each, the middle of the grey they make together.
std::vector<int> level_two_boxes(const Picture& p) {
  std::vector<int> spots;
  for (auto [x, y] : whole_boxes(p)) spots.insert(spots.end(), {x, y});
  if (spots.size() > 4) spots.resize(4);
  return spots;
}

// Steers the pointer onto a box with the left stick; true once it rests on one. The
// target stays put while its box is there (the marker over it hides part of it).
bool steer_onto_a_box(const vt::GameWindow& game, const PadScript& pad) {
  auto start = Clock::now();
  // A nudge of the stick shows the marker where the pointer is.
  auto nudge = [&pad] {
    pad.send("axis 0 12000");
    usleep(100'000);
    pad.send("axis 0 0");
  };
  nudge();
  int tx = -1, ty = -1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < 30) {
    Picture p = game.snapshot();
    int mx = 0, my = 0;
    if (p.w > 0 && (tx < 0 || !box_around(p, tx, ty))) {
      if (vt::find_box(p, &tx, &ty)) {
        box_centre(p, &tx, &ty);
      } else {
        tx = -1;
      }
    }
    if (p.w == 0 || tx < 0) {
      usleep(30'000);
      continue;
    }
    if (!find_marker(p, &mx, &my)) {
      nudge();
      continue;
    }
    const int ex = tx - mx, ey = ty - my;
    if (std::abs(ex) < 8 && std::abs(ey) < 8) {
      pad.send("axis 0 0");
      pad.send("axis 1 0");
      usleep(200'000);
      return true;
    }
    // A push of the stick towards the target for a while, then let go before looking
    // again, so that a slow picture never lets the pointer run past it. The push covers
    // most of the distance: full tilt moves the window's shorter side per second.
    const int far = std::max(std::abs(ex), std::abs(ey));
    const double seconds = std::clamp(0.8 * far / kShorterSide, 0.1, 0.8);
    const double share = 0.8 * far / (kShorterSide * seconds);
    pad.send("axis 0 " + std::to_string(tilt(ex, share * std::abs(ex) / far)));
    pad.send("axis 1 " + std::to_string(tilt(ey, share * std::abs(ey) / far)));
    usleep(static_cast<useconds_t>(seconds * 1e6));
    pad.send("axis 0 0");
    pad.send("axis 1 0");
    usleep(100'000);
  }
  pad.send("axis 0 0");
  pad.send("axis 1 0");
  return false;
}

TEST(ControllerE2E, TheStickAndAPlayALevelTheMouseTakesOverAndStartOpensTheMenu) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 360 0 1 1.000000");
  PadScript pad(dir + "/pad-script");
  pad.send("attach");
  const char* asan = getenv("ASAN_OPTIONS");
  {
    vt::GameWindow game(x, dir,
                        {std::string("LD_PRELOAD=") + VORLATH_PAD_SHIM,
                         "VORLATH_PAD_SCRIPT=" + pad.path(),
                         // presses count even if the window manager is slow to focus
                         "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1",
                         // the preloaded library comes before the sanitizer's runtime
                         std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                             ":verify_asan_link_order=0"});
    ASSERT_TRUE(game.wait_for_window());
    game.key("Escape");  // skips the splash
    ASSERT_TRUE(eventually(game, 20, [](const Picture& q) { return vt::box_pixels(q) > 0; }))
        << "no box after the splash";

    // Level 1 with the controller: the stick onto the box, A bursts it; that starts
    // level 2, the best level so far.
    ASSERT_TRUE(steer_onto_a_box(game, pad)) << "the pointer never reached the box";
    Picture on_level_one;
    ASSERT_TRUE(eventually(game, 20, [](const Picture&) { return true; }, &on_level_one));
    const std::vector<bool> level_one = title_band(on_level_one);
    pad.press(kButtonA);
    ASSERT_TRUE(eventually(game, 20, [&](const Picture& q) { return title_band(q) != level_one; }))
        << "the burst starts level 2";

    // The mouse takes over: the marker goes, and two clicks, both aimed from one picture
    // (before the first burst's fragments cloud it), clear level 2.
    const std::vector<int> two = resting(game, 20, level_two_boxes);
    ASSERT_FALSE(two.empty()) << "level 2 shows two boxes";
    const int first_x = two[0], first_y = two[1];
    game.move(first_x, first_y);
    EXPECT_TRUE(eventually(game, 20, [](const Picture& q) {
      int mx = 0, my = 0;
      return !find_marker(q, &mx, &my);
    })) << "the marker hides once the mouse moves";
    game.click(first_x, first_y);
    EXPECT_TRUE(game.settle());
    if (two.size() == 4) {
      game.click(two[2], two[3]);
    } else {
      // The two overlap: the click took the one in front; the other rests once the
      // fragments have gone.
      const std::vector<int> last = resting(game, 20, level_two_boxes);
      ASSERT_EQ(last.size(), 2u) << "the second box of level 2 shows";
      game.click(last[0], last[1]);
    }
    EXPECT_TRUE(game.settle());

    // Start opens the menu and closes it again; so it does after a re-plug.
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 20, menu_shown)) << "Start opens the menu";
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 20, [](const Picture& q) { return !menu_shown(q); }));
    pad.send("detach");
    EXPECT_TRUE(game.settle());
    pad.send("attach");
    EXPECT_TRUE(game.settle());
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 20, menu_shown)) << "Start after plugging in again";

    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  // Level 2 came from the controller's burst, level 3 from the mouse's.
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "3");
  vt::remove_tree(dir);
}

}  // namespace
