// What the end-to-end tests look for in the game's window, and how they wait for it:
// captures repeated until a picture shows what a test needs, the pause menu's panel, the
// FPS readout's corner, and clicks at window fractions that wait until the game has
// handled them.
#pragma once
#include <unistd.h>

#include <chrono>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/xsession.h"

namespace vt {

// Captures until the picture satisfies `test` or `seconds` pass; the last capture is
// kept in `last` when given.
inline bool eventually(const GameWindow& game, double seconds,
                       const std::function<bool(const Picture&)>& test,
                       Picture* last = nullptr) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  do {
    Picture p = game.snapshot();
    bool ok = p.w > 0 && test(p);
    if (last) *last = std::move(p);
    if (ok) return true;
    usleep(50'000);
  } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  return false;
}

// The menu panel's left frame: a column of opaque light grey (191) at x = 20%.
inline bool menu_shown(const Picture& p) {
  int n = 0;
  for (int y = p.h * 3 / 10; y < p.h * 7 / 10; ++y) {
    for (int x = p.w / 5 - 3; x <= p.w / 5 + 3; ++x) {
      const Rgba& c = p.at(x, y);
      n += c.r == 191 && c.g == 191 && c.b == 191;
    }
  }
  return n > p.h / 5;
}

// Bright pixels in the FPS readout's corner.
inline int readout_pixels(const Picture& p) {
  int n = 0;
  for (int y = 0; y < p.h / 20; ++y)
    for (int x = 0; x < p.w / 10; ++x) n += p.at(x, y).r > 200 && p.at(x, y).g > 200;
  return n;
}

// Mouse clicks at window fractions of the window's current size; each returns once the
// game has handled the click and drawn after it (a test failure when it does not answer).
struct Pointer {
  const GameWindow& game;
  int px(double fx) const { return static_cast<int>(fx * game.width()); }
  int py(double fy) const { return static_cast<int>(fy * game.height()); }
  void click(double fx, double fy) const {
    game.click(px(fx), py(fy));
    EXPECT_TRUE(game.settle()) << "the game answers after a click";
  }
};

}  // namespace vt
