// The fixture of the menu tests: the engine up with the pause menu built, and input
// helpers that hand each press or click to the next frame.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "tests/support/harness.h"

namespace vt {

// The engine up in a fresh run directory with the pause menu built (menu_build) for
// each test, and the menu destroyed again before the engine goes down.
class MenuTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One press and release of a key, handled by the next frame.
  void press(SDL_Keycode key);
  // A click at a window fraction, handled by the next frame.
  void click_at(double x, double y);

  // How many sprites there were before the menu was built.
  uint64_t sprites_before_menu = 0;
};

}  // namespace vt
