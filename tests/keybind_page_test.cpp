// The key bind editor: one row per binding with its input's label, sixteen rows at a
// time scrolled by the arrows and the wheel, and the capture of the next input, which
// runs frames from inside the click that started it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "game/game.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/virtual_pad.h"

namespace {

constexpr double kEps = 1e-9;
const MenuState& m = menu_state;

Texture* label(const char* text) { return texture_from_text(text, 0xFFFFFFFF); }

KeybindRow* row(uint64_t i) { return ptrlist_at<KeybindRow>(m.keybind_rows, i); }

// The menu with the game's five bindings registered as the game leaves them.
class KeybindPageTest : public vt::MenuTest {
 protected:
  void SetUp() override {
    vt::MenuTest::SetUp();
    game.fps_shown = false;
    game_register_fps_toggle();
    binding_register("Skip Logo Screen", 27, 0, 0);
  }
  void open_page() {
    menu_show();
    click_at(0.5, 0.597);  // Edit Key Binds
    ASSERT_TRUE(m.keybind_page_open);
  }
  // Clicks the input of the row in position p; the capture waits inside that frame
  // for the events queued after it.
  void queue_capture_click(int p) { click(0.65, 0.01875 + 0.05 * p + 0.01875); }
  Binding* fps_binding() { return binding_register("Toggle FPS Display", 0, 0, 0); }
};

// The rows of white text inside a sprite's rectangle (its frame left out), read back from
// the picture: how tall the drawn label is, in output pixels.
int text_height_in(const std::vector<vt::Rgba>& picture, int width, const Sprite* s) {
  const int height = static_cast<int>(picture.size()) / width;
  int32_t px = 0, py = 0, pw = width, ph = height;  // the picture in the output
  engine_picture_rect(&px, &py, &pw, &ph);
  const int x0 = px + static_cast<int>(s->x * pw), x1 = px + static_cast<int>((s->x + s->w) * pw);
  const int y0 = py + static_cast<int>(s->y * ph), y1 = py + static_cast<int>((s->y + s->h) * ph);
  int top = y1, bottom = y0 - 1;
  for (int y = y0 + 1; y < y1 - 1; ++y) {
    for (int x = x0 + 2; x < x1 - 2; ++x) {
      const vt::Rgba p = picture[static_cast<size_t>(y) * width + x];
      if (p.r < 160 || p.g < 160 || p.b < 160) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return bottom - top + 1;
}

// A row whose binding has three inputs ("Up, D-pad up, Left stick up") reads at the
// smallest window the menu allows, the player's own size or a game's small logical one.
TEST_F(KeybindPageTest, ThreeInputsStayLegibleAtTheSmallestWindow) {
  set_window_size(200, 100);  // smaller than the menu allows
  frame();
  EXPECT_EQ(window_w(), 640);
  EXPECT_EQ(window_h(), 360);
  open_page();
  uint64_t up = 0;
  while (up < m.keybind_rows.count && std::string(row(up)->binding->name) != "Menu Up") ++up;
  ASSERT_LT(up, m.keybind_rows.count);
  menu_state.keybind_first_row = up;  // the row at the top of the list
  keybind_arrows_update();
  keybind_rows_layout();
  ASSERT_EQ(row(up)->key_sprite->texture, label("Up, D-pad up, Left stick up"));

  struct Case {
    const char* name;
    int32_t logical_w, logical_h;
  } cases[] = {{"the window's own size", 0, 0}, {"a logical size of 320 by 180", 320, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_set_logical_size(c.logical_w, c.logical_h, SCALE_INTEGER, 0);
    frame();
    const int tall = text_height_in(pixels(), window_w(), row(up)->key_sprite);
    EXPECT_GE(tall, 10) << "pixels from the top of 'U' to the foot of 'p'";
  }
  engine_set_logical_size(0, 0, SCALE_STRETCH, 0);
}

TEST_F(KeybindPageTest, ListsTheDefaultBindingsWithTheirInputsAndTheMenusOwnLast) {
  open_page();
  struct Case {
    const char* name;
    const char* input;
  } cases[] = {
      {"Pause Menu", "Escape, Start"},   {"Scroll Down Keybinds", "Scroll Down"},
      {"Scroll Up Keybinds", "Scroll Up"}, {"Toggle FPS Display", "P"},
      {"Skip Logo Screen", "Escape"},
      // registered before the last two, listed after them, as the file keeps them
      {"Menu Up", "Up, D-pad up, Left stick up"},
      {"Menu Down", "Down, D-pad down, Left stick down"},
      {"Menu Left", "Left, D-pad left, Left stick left"},
      {"Menu Right", "Right, D-pad right, Left stick right"},
      {"Menu Select", "Return, A"},
      {"Menu Select Alternate", "Space"},
      {"Menu Back", "Escape, B"},
  };
  ASSERT_EQ(m.keybind_rows.count, 12u);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(row(i)->name_sprite->texture, label(cases[i].name));
    EXPECT_EQ(row(i)->key_sprite->texture, label(cases[i].input));
    EXPECT_NEAR(row(i)->name_sprite->y, 0.01875 + 0.05 * i, kEps);
    EXPECT_NEAR(row(i)->key_sprite->y, 0.01875 + 0.05 * i, kEps);
    EXPECT_TRUE(row(i)->name_sprite->visible);
    EXPECT_TRUE(row(i)->key_sprite->visible);
  }
  EXPECT_FALSE(m.keybind_down_arrow->visible);
  EXPECT_FALSE(m.keybind_up_arrow->visible);
  EXPECT_TRUE(m.keybind_back_button->visible);

  click(0.4, 0.925);  // Back
  frame();
  EXPECT_FALSE(m.keybind_page_open);
  EXPECT_FALSE(row(0)->name_sprite->visible);
  EXPECT_FALSE(m.keybind_panel->visible);
}

TEST_F(KeybindPageTest, TwentyBindingsScrollWithTheArrows) {
  for (int i = 0; i < 8; ++i) binding_register(("Extra " + std::to_string(i)).c_str(), 0, 0, 0);
  open_page();
  ASSERT_EQ(m.keybind_rows.count, 20u);
  auto shown_rows = [] {
    std::string shown;
    for (uint64_t i = 0; i < m.keybind_rows.count; ++i) {
      if (row(i)->key_sprite->visible) shown += std::to_string(i) + " ";
    }
    return shown;
  };
  EXPECT_EQ(shown_rows(), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
  EXPECT_TRUE(m.keybind_down_arrow->visible);
  EXPECT_FALSE(m.keybind_up_arrow->visible);

  for (int i = 0; i < 4; ++i) {
    click(0.6875, 0.925);  // the down arrow
    frame();
  }
  EXPECT_EQ(shown_rows(), "4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 ");
  EXPECT_NEAR(row(4)->key_sprite->y, 0.01875, kEps);
  EXPECT_FALSE(m.keybind_down_arrow->visible);
  EXPECT_TRUE(m.keybind_up_arrow->visible);

  click(0.6875, 0.925);  // a fifth click lands on the panel: nothing changes
  frame();
  EXPECT_EQ(m.keybind_first_row, 4u);

  click(0.5875, 0.925);  // the up arrow
  frame();
  EXPECT_EQ(m.keybind_first_row, 3u);
  EXPECT_TRUE(m.keybind_down_arrow->visible);
}

TEST_F(KeybindPageTest, TheWheelScrollsEvenWhileThePageIsClosed) {
  for (int i = 0; i < 15; ++i) binding_register(("Extra " + std::to_string(i)).c_str(), 0, 0, 0);
  open_page();
  wheel(-3);
  frame();
  EXPECT_EQ(m.keybind_first_row, 3u);
  EXPECT_TRUE(row(18)->key_sprite->visible);

  click(0.4, 0.925);  // Back
  frame();
  wheel(-1);
  frame();
  EXPECT_EQ(m.keybind_first_row, 4u);
  EXPECT_FALSE(row(19)->key_sprite->visible) << "hidden rows stay hidden";
  EXPECT_FALSE(m.keybind_up_arrow->visible);

  click(0.5, 0.597);  // Edit Key Binds again reveals the scrolled list
  frame();
  EXPECT_TRUE(row(19)->key_sprite->visible);
  EXPECT_FALSE(row(3)->key_sprite->visible);
}

TEST_F(KeybindPageTest, FewRowsDoNotScroll) {
  open_page();
  wheel(-2);
  frame();
  EXPECT_EQ(m.keybind_first_row, 0u);
}

TEST_F(KeybindPageTest, CaptureBindsTheNextInput) {
  enum Input { kKeyF, kEscape, kWheelDown, kRightButton };
  // Escape cancels: the binding keeps what it had (here the right button, from before).
  struct Case {
    const char* name;
    Input input;
    uint32_t key;
    int16_t button;
    int8_t wheel;
    const char* label;
  } cases[] = {
      {"key F", kKeyF, SDLK_f, 0, 0, "F"},
      {"wheel down", kWheelDown, 0, 0, -1, "Scroll Down"},
      {"right button", kRightButton, 0, 3, 0, "Mouse 3"},
      {"Escape", kEscape, 0, 3, 0, "Mouse 3"},
  };
  open_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_capture_click(3);  // "Toggle FPS Display"
    switch (c.input) {
      case kKeyF: key_down(SDLK_f); break;
      case kEscape: key_down(SDLK_ESCAPE); break;
      case kWheelDown: wheel(-1); break;
      case kRightButton: click(0.1, 0.1, 3); break;
    }
    frame();
    Binding* b = fps_binding();
    EXPECT_EQ(b->key, c.key);
    EXPECT_EQ(b->button, c.button);
    EXPECT_EQ(b->wheel, c.wheel);
    EXPECT_EQ(engine_key_capture(), nullptr);
    EXPECT_EQ(row(3)->key_sprite->texture, label(c.label));
    EXPECT_EQ(row(3)->key_sprite->outline, (Colour{127, 127, 127, 127})) << "unmarked again";
    EXPECT_TRUE(m.keybind_page_open) << "the captured input does nothing else";
    EXPECT_TRUE(menu_is_open());
  }
}

TEST_F(KeybindPageTest, RebindingTheFpsToggleToFMakesFToggleIt) {
  open_page();
  queue_capture_click(3);
  key_down(SDLK_f);
  frame();
  ASSERT_EQ(fps_binding()->key, static_cast<uint32_t>(SDLK_f));

  key_down(SDLK_p);
  frame();
  EXPECT_FALSE(game.fps_shown) << "P no longer toggles it";
  key_down(SDLK_f);
  frame();
  EXPECT_TRUE(game.fps_shown);
  key_down(SDLK_f);
  frame();
  EXPECT_FALSE(game.fps_shown);
}

TEST_F(KeybindPageTest, CapturingTheLeftButtonTwiceTogglesItsSign) {
  open_page();
  queue_capture_click(3);
  click(0.1, 0.1);
  frame();
  EXPECT_EQ(fps_binding()->button, 1);
  EXPECT_EQ(row(3)->key_sprite->texture, label("Mouse 1"));

  queue_capture_click(3);
  click(0.1, 0.1);
  frame();
  EXPECT_EQ(fps_binding()->button, -1);
  EXPECT_EQ(fps_binding()->key, 0u);
  EXPECT_EQ(row(3)->key_sprite->texture, label("Mouse -1"));
}

TEST_F(KeybindPageTest, ClosingTheWindowDuringACaptureEndsItWithTheBindingUnchanged) {
  open_page();
  queue_capture_click(3);
  quit_event();
  frame();  // returns: the wait ends on the quit request, not on a key
  EXPECT_TRUE(engine_quit_requested());
  EXPECT_EQ(engine_key_capture(), nullptr);
  Binding* b = fps_binding();
  EXPECT_EQ(b->key, 112u);
  EXPECT_EQ(b->button, 0);
  EXPECT_EQ(b->wheel, 0);
  EXPECT_EQ(row(3)->key_sprite->texture, label("P"));

  key_down(SDLK_f);  // a later key is an ordinary key again
  frame();
  EXPECT_EQ(b->key, 112u);
}

// The editor with a controller plugged in.
class KeybindControllerTest : public KeybindPageTest {
 protected:
  void SetUp() override {
    // The headless window never has the keyboard focus, without which SDL drops
    // controller presses.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    KeybindPageTest::SetUp();
  }
};

TEST_F(KeybindControllerTest, CaptureTakesControllerInputsAndShowsTheirNames) {
  vt::VirtualPad pad;
  open_page();
  enum Input { kButtonB, kStickLeft, kBack, kEscape };
  struct Case {
    const char* name;
    Input input;
    uint8_t pad_button;
    int8_t pad_axis;
    const char* label;
  } cases[] = {
      {"B", kButtonB, SDL_CONTROLLER_BUTTON_B + 1, 0, "P, B"},
      {"left stick left", kStickLeft, 0, -(SDL_CONTROLLER_AXIS_LEFTX + 1), "P, Left stick left"},
      {"Back cancels", kBack, 0, -(SDL_CONTROLLER_AXIS_LEFTX + 1), "P, Left stick left"},
      {"Escape cancels", kEscape, 0, -(SDL_CONTROLLER_AXIS_LEFTX + 1), "P, Left stick left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_capture_click(3);  // "Toggle FPS Display"
    switch (c.input) {
      case kButtonB: pad.button(SDL_CONTROLLER_BUTTON_B, true); break;
      case kStickLeft: pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); break;
      case kBack: pad.button(SDL_CONTROLLER_BUTTON_BACK, true); break;
      case kEscape: key_down(SDLK_ESCAPE); break;
    }
    frame();
    EXPECT_EQ(engine_key_capture(), nullptr);
    Binding* b = fps_binding();
    EXPECT_EQ(b->key, 112u) << "the key stays";
    EXPECT_EQ(b->pad_button, c.pad_button);
    EXPECT_EQ(b->pad_axis, c.pad_axis);
    EXPECT_EQ(row(3)->key_sprite->texture, label(c.label));
    EXPECT_TRUE(m.keybind_page_open) << "the captured or cancelling input does nothing else";
    EXPECT_FALSE(game.fps_shown);
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, false);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame();
  }
  // The stick now toggles the readout.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  frame();
  EXPECT_TRUE(game.fps_shown);
}

// Bindings read from "keybinds.txt" that the program never registers.
class KeybindFileRowsTest : public KeybindPageTest {
 protected:
  void before_init() override {
    vt::write_file(dir() + "/keybinds.txt",
                   "5\n4 Keyq 113 0 0\n5 Mouse 0 -1 0\n2 Up 0 0 1\n4 Down 0 0 -1\n5 Empty 0 0 0");
  }
};

TEST_F(KeybindFileRowsTest, EveryKindOfInputHasItsLabel) {
  open_page();
  const char* labels[] = {"Q", "Mouse -1", "Scroll Up", "Scroll Down", "(Empty)"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row(i)->key_sprite->texture, label(labels[i])) << labels[i];
  }
}

}  // namespace
