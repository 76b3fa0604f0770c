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

#include "tests/support/boxes.h"
#include "tests/support/xsession.h"

namespace {

using Clock = std::chrono::steady_clock;
using vt::Picture;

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

// The menu panel's left frame: a column of opaque light grey (191) at x = 20%.
bool menu_shown(const Picture& p) {
  int n = 0;
  for (int y = p.h * 3 / 10; y < p.h * 7 / 10; ++y) {
    for (int x = p.w / 5 - 3; x <= p.w / 5 + 3; ++x) {
      const vt::Rgba& c = p.at(x, y);
      n += c.r == 191 && c.g == 191 && c.b == 191;
    }
  }
  return n > p.h / 5;
}

bool eventually(const vt::GameWindow& game, double seconds,
                const std::function<bool(const Picture&)>& test) {
  auto start = Clock::now();
  do {
    Picture p = game.snapshot();
    if (p.w > 0 && test(p)) return true;
    usleep(50'000);
  } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  return false;
}

// A stick value that moves the pointer towards a target `error` pixels away: full tilt
// from far off, gently near it, just past the dead zone at the end.
int tilt_for(int error) {
  if (std::abs(error) < 4) return 0;
  const int value = 4500 + std::abs(error) * 300;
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

// Steers the pointer onto a box with the left stick; true once it rests on one. The
// target stays put while its box is there (the marker over it hides part of it).
bool steer_onto_a_box(const vt::GameWindow& game, const PadScript& pad) {
  auto start = Clock::now();
  pad.send("axis 0 12000");  // a nudge, so that the marker shows
  int tx = -1, ty = -1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < 15) {
    Picture p = game.snapshot();
    int mx = 0, my = 0;
    if (p.w > 0 && (tx < 0 || !box_around(p, tx, ty)) && !vt::find_box(p, &tx, &ty)) tx = -1;
    if (p.w == 0 || tx < 0 || !find_marker(p, &mx, &my)) {
      usleep(30'000);
      continue;
    }
    const int ex = tx - mx, ey = ty - my;
    if (std::abs(ex) < 6 && std::abs(ey) < 6) {
      pad.send("axis 0 0");
      pad.send("axis 1 0");
      usleep(200'000);
      return true;
    }
    pad.send("axis 0 " + std::to_string(tilt_for(ex)));
    pad.send("axis 1 " + std::to_string(tilt_for(ey)));
    usleep(30'000);
  }
  pad.send("axis 0 0");
  pad.send("axis 1 0");
  return false;
}

TEST(ControllerE2E, TheStickAndAPlayALevelTheMouseTakesOverAndStartOpensTheMenu) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 480 300 0 1 1.000000");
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
    ASSERT_TRUE(eventually(game, 8, [](const Picture& q) { return vt::box_pixels(q) > 0; }))
        << "no box after the splash";

    // Level 1 with the controller: the stick onto the box, A bursts it; that starts
    // level 2, the best level so far.
    ASSERT_TRUE(steer_onto_a_box(game, pad)) << "the pointer never reached the box";
    pad.press(kButtonA);
    usleep(1'200'000);  // the fragments fade

    // The mouse takes over: the marker goes, and two clicks clear level 2.
    Picture p = game.snapshot();
    int bx = 0, by = 0;
    ASSERT_TRUE(vt::find_box(p, &bx, &by));
    game.move(bx, by);
    EXPECT_TRUE(eventually(game, 3, [](const Picture& q) {
      int mx = 0, my = 0;
      return !find_marker(q, &mx, &my);
    })) << "the marker hides once the mouse moves";
    // Clicks on whatever box is there, as long as level 2's countdown allows: enough to
    // clear its two boxes, whatever overlaps.
    for (int i = 0; i < 3; ++i) {
      game.click(bx, by);
      usleep(1'150'000);  // the fragments fade
      if (!vt::find_box(game.snapshot(), &bx, &by)) break;
    }

    // Start opens the menu and closes it again; so it does after a re-plug.
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 3, menu_shown)) << "Start opens the menu";
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 3, [](const Picture& q) { return !menu_shown(q); }));
    pad.send("detach");
    usleep(300'000);
    pad.send("attach");
    usleep(300'000);
    pad.press(kButtonStart);
    EXPECT_TRUE(eventually(game, 3, menu_shown)) << "Start after plugging in again";

    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  // Level 2 came from the controller's burst, level 3 (or 4) from the mouse's.
  EXPECT_GE(std::atoi(vt::read_file(dir + "/topscore.txt").c_str()), 3);
  vt::remove_tree(dir);
}

}  // namespace
