// The menu tests' fixture: builds the pause menu over the test engine and tears it down.
#include "tests/support/menu_fixture.h"

#include "engine/core/engine_internal.h"
#include "menus/menu.h"

namespace vt {

void MenuTest::SetUp() {
  EngineTest::SetUp();
  sprites_before_menu = engine.sprites.count;
  menu_build();
}

void MenuTest::TearDown() {
  menu_destroy();
  EngineTest::TearDown();
}

void MenuTest::press(SDL_Keycode key) {
  key_down(key);
  key_up(key);
  frame();
}

void MenuTest::click_at(double x, double y) {
  click(x, y);
  frame();
}

}  // namespace vt
