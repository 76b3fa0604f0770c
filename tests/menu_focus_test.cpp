// The pause menu without a mouse: the focus that the navigation bindings move through
// the menu and its pages, activate, step and flip; the key bind list scrolling to keep
// it in view and starting a capture from it; the mouse taking the focus along; and the
// pause key and "Menu Back" sharing Escape without backing out two levels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/scene/slider.h"
#include "engine/scene/sprite.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/menu_fixture.h"

namespace {

using vt::MenuTest;

const MenuState& m = menu_state;

// The middle of a sprite, for the mouse.
double mid_x(const Sprite* s) { return s->x + s->w / 2; }
double mid_y(const Sprite* s) { return s->y + s->h / 2; }

class MenuFocusTest : public MenuTest {
 protected:
  // Presses a key `times` times, each handled by its own frame.
  void presses(SDL_Keycode key, int times) {
    for (int i = 0; i < times; ++i) press(key);
  }
};

TEST_F(MenuFocusTest, KeysWalkTheMenuAndItsPagesAndBackOut) {
  EXPECT_EQ(menu_focused_item(), nullptr) << "a closed menu has no focus";
  press(SDLK_ESCAPE);
  ASSERT_TRUE(menu_is_open());
  EXPECT_EQ(menu_focused_item(), m.resume_button) << "opened by a key: the first button";
  EXPECT_TRUE(m.focus_frames[0]->visible);

  presses(SDLK_DOWN, 2);
  EXPECT_EQ(menu_focused_item(), m.audio_button);
  press(SDLK_RETURN);
  ASSERT_TRUE(m.audio_page_open);
  EXPECT_EQ(menu_focused_item(), m.mute_button);

  // The volume moves in steps of 5%, and stays within its range.
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.volume_track);
  press(SDLK_LEFT);
  EXPECT_NEAR(engine_get_master_volume(), 0.95, 1e-9);
  presses(SDLK_RIGHT, 3);
  EXPECT_DOUBLE_EQ(engine_get_master_volume(), 1.0);

  // Escape backs out one level: the page closes, the focus is on the button that opened
  // it; the pause key and "Menu Back" both hear the one press.
  press(SDLK_ESCAPE);
  EXPECT_FALSE(m.audio_page_open);
  ASSERT_TRUE(menu_is_open());
  EXPECT_EQ(menu_focused_item(), m.audio_button);

  // Space selects as Enter does; Back on the page works like Escape.
  press(SDLK_DOWN);
  press(SDLK_SPACE);
  ASSERT_TRUE(m.keybind_page_open);
  press(SDLK_UP);
  EXPECT_EQ(menu_focused_item(), m.keybind_back_button) << "Up on the first: the last";
  press(SDLK_RETURN);
  EXPECT_FALSE(m.keybind_page_open);
  EXPECT_EQ(menu_focused_item(), m.keybind_button);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(menu_is_open());
  EXPECT_FALSE(m.focus_frames[0]->visible);
}

// Up on the first item goes to the last and Down on the last to the first, on the main
// menu and on every page; a held direction's repeats stop at the end.
TEST_F(MenuFocusTest, TheFocusWrapsAroundAtBothEndsOfEveryPage) {
  menu_set_app_settings_callback([](bool open) { menu_set_app_page_open(open); });
  Sprite* apply = sprite_create(nullptr, nullptr);
  Sprite* done = sprite_create(nullptr, nullptr);
  apply->on_click = done->on_click = sprite_absorb_click;
  menu_app_page_add_item(apply, MENU_ITEM_BUTTON, nullptr);
  menu_app_page_add_item(done, MENU_ITEM_BUTTON, nullptr);
  auto first_row = [] { return ptrlist_at<KeybindRow>(m.keybind_rows, 0)->key_sprite; };

  struct Page {
    const char* name;
    int downs;  // from Resume to the page's button; -1: the main menu itself
    std::function<Sprite*()> first, last;
  };
  const Page pages[] = {
      {"main menu", -1, [] { return m.resume_button; }, [] { return m.exit_button; }},
      {"app settings", 1, [=] { return apply; }, [=] { return done; }},
      {"video", 2, [] { return m.fullscreen_button; }, [] { return m.video_back_button; }},
      {"audio", 3, [] { return m.mute_button; }, [] { return m.audio_back_button; }},
      {"key binds", 4, first_row, [] { return m.keybind_back_button; }},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    press(SDLK_ESCAPE);
    ASSERT_TRUE(menu_is_open());
    if (page.downs >= 0) {
      presses(SDLK_DOWN, page.downs);
      press(SDLK_RETURN);
    }
    ASSERT_EQ(menu_focused_item(), page.first());
    press(SDLK_UP);
    EXPECT_EQ(menu_focused_item(), page.last()) << "Up on the first item";
    press(SDLK_DOWN);
    EXPECT_EQ(menu_focused_item(), page.first()) << "Down on the last item";
    while (menu_is_open()) press(SDLK_ESCAPE);
  }

  // Held, Up goes round once (the press) and its repeats then stop at the top.
  press(SDLK_ESCAPE);
  key_down(SDLK_UP);
  frame(0.01);
  EXPECT_EQ(menu_focused_item(), m.exit_button);
  for (int i = 0; i < 20; ++i) frame(0.1);
  EXPECT_EQ(menu_focused_item(), m.resume_button);
  key_up(SDLK_UP);
  frame();

  menu_app_page_clear_items();
  sprite_destroy(apply);
  sprite_destroy(done);
  menu_set_app_settings_callback(nullptr);
}

TEST_F(MenuFocusTest, LeftAndRightFlipAFocusedSwitchAndHoldingRepeats) {
  press(SDLK_ESCAPE);
  press(SDLK_DOWN);
  press(SDLK_RETURN);
  ASSERT_TRUE(m.video_page_open);
  presses(SDLK_DOWN, 2);
  ASSERT_EQ(menu_focused_item(), m.vibration_button);
  press(SDLK_RIGHT);
  EXPECT_FALSE(controller_vibration());
  press(SDLK_LEFT);
  EXPECT_TRUE(controller_vibration());
  press(SDLK_DOWN);
  press(SDLK_LEFT);
  EXPECT_TRUE(m.video_page_open) << "Left and Right do nothing to a plain button";

  // Held, a direction moves once, then on and on; the key's own repeats add nothing.
  press(SDLK_ESCAPE);
  presses(SDLK_DOWN, 1);
  press(SDLK_RETURN);  // Audio Options
  ASSERT_TRUE(m.audio_page_open);
  press(SDLK_DOWN);
  key_down(SDLK_LEFT);
  frame(0.01);
  EXPECT_NEAR(engine_get_master_volume(), 0.95, 1e-9);
  for (int i = 0; i < 3; ++i) {
    key_down(SDLK_LEFT, true);
    frame(0.1);
  }
  EXPECT_NEAR(engine_get_master_volume(), 0.95, 1e-9) << "not yet held long enough";
  frame(0.2);  // 0.51 s held: past the delay by 0.11 s, two more steps
  EXPECT_NEAR(engine_get_master_volume(), 0.85, 1e-9);
  key_up(SDLK_LEFT);
  frame(1.0);
  EXPECT_NEAR(engine_get_master_volume(), 0.85, 1e-9) << "released: no more steps";
}

TEST_F(MenuFocusTest, OpenedByTheMouseNoFocusShowsUntilANavigationInput) {
  press(SDLK_ESCAPE);
  click_at(mid_x(m.video_button), mid_y(m.video_button));
  ASSERT_TRUE(m.video_page_open);
  EXPECT_EQ(menu_focused_item(), nullptr);
  EXPECT_FALSE(m.focus_frames[0]->visible);

  // The first input only shows the focus, on the item under the mouse if any.
  move_mouse(mid_x(m.vsync_button), mid_y(m.vsync_button));
  frame();
  EXPECT_EQ(menu_focused_item(), nullptr);
  press(SDLK_RETURN);
  EXPECT_EQ(menu_focused_item(), m.vsync_button);
  EXPECT_FALSE(engine_is_vsync()) << "nothing the player could not see is activated";

  // From then on the mouse over an item takes the focus along.
  move_mouse(mid_x(m.video_back_button), mid_y(m.video_back_button));
  frame();
  EXPECT_EQ(menu_focused_item(), m.video_back_button);
  const Sprite* frame_sprite = m.focus_frames[0];
  EXPECT_TRUE(frame_sprite->visible);
  EXPECT_LT(frame_sprite->x, m.video_back_button->x);
  EXPECT_GT(frame_sprite->x + frame_sprite->w, m.video_back_button->x + m.video_back_button->w);
  press(SDLK_UP);
  EXPECT_EQ(menu_focused_item(), m.language_button) << "the row above Back";
}

TEST_F(MenuFocusTest, TheKeyBindListScrollsToTheFocusAndSelectStartsACapture) {
  for (int i = 0; i < 30; ++i) {
    binding_register(("Extra " + std::to_string(i)).c_str(), 0, 0, 0);
  }
  press(SDLK_ESCAPE);
  presses(SDLK_DOWN, 3);
  press(SDLK_RETURN);
  ASSERT_TRUE(m.keybind_page_open);
  const uint64_t rows = m.keybind_rows.count;
  ASSERT_GT(rows, KEYBIND_ROWS_PER_PAGE + 10);

  presses(SDLK_DOWN, 20);
  EXPECT_EQ(m.keybind_first_row, 20 - KEYBIND_ROWS_PER_PAGE + 1);
  const KeybindRow* row = ptrlist_at<KeybindRow>(m.keybind_rows, 20);
  EXPECT_EQ(menu_focused_item(), row->key_sprite);
  EXPECT_TRUE(row->key_sprite->visible);
  presses(SDLK_UP, 10);
  EXPECT_EQ(m.keybind_first_row, 5u) << "row 10 is in view already";
  presses(SDLK_UP, 6);
  EXPECT_EQ(m.keybind_first_row, 4u);

  // Select on the focused row waits for the next input, which binds it and moves nothing.
  row = ptrlist_at<KeybindRow>(m.keybind_rows, 4);
  key_down(SDLK_RETURN);
  key_up(SDLK_RETURN);
  key_down(SDLK_DOWN);  // captured, not a move
  key_up(SDLK_DOWN);
  frame();
  EXPECT_EQ(row->binding->key, static_cast<uint32_t>(SDLK_DOWN));
  EXPECT_EQ(menu_focused_item(), row->key_sprite);

  // Escape cancels a capture: the binding keeps its input and the page stays open.
  key_down(SDLK_RETURN);
  key_up(SDLK_RETURN);
  key_down(SDLK_ESCAPE);
  key_up(SDLK_ESCAPE);
  frame();
  EXPECT_EQ(row->binding->key, static_cast<uint32_t>(SDLK_DOWN));
  EXPECT_TRUE(m.keybind_page_open);
}

TEST_F(MenuFocusTest, AGamesOwnPageIsWalkedThroughTheSameItems) {
  static bool page_open = false;
  menu_set_app_settings_callback([](bool open) {
    page_open = open;
    menu_set_app_page_open(open);
  });
  static int applied = 0;
  Sprite* apply = sprite_create(nullptr, nullptr);
  sprite_set_rect(apply, 0.3, 0.3, 0.4, 0.1);
  apply->on_click = [](Sprite*) { ++applied; };
  Sprite* track = sprite_create(nullptr, nullptr);
  sprite_set_rect(track, 0.3, 0.5, 0.4, 0.1);
  Sprite* knob = sprite_create(nullptr, nullptr);  // a fill bar grows from the track's start
  sprite_set_rect(knob, 0.3, 0.5, 0.4, 0.1);
  Slider* slider = slider_create(track, knob, false, true, false);
  slider->min = 0;
  slider->max = 10;
  slider_set_value(slider, 5);
  menu_app_page_add_item(apply, MENU_ITEM_BUTTON, nullptr);
  menu_app_page_add_item(track, MENU_ITEM_SLIDER, slider);

  press(SDLK_ESCAPE);
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.app_settings_button);
  press(SDLK_RETURN);
  ASSERT_TRUE(page_open);
  EXPECT_EQ(menu_focused_item(), apply);
  press(SDLK_RETURN);
  EXPECT_EQ(applied, 1);
  press(SDLK_DOWN);
  press(SDLK_RIGHT);
  EXPECT_NEAR(slider->value, 5.5, 1e-9);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(page_open);
  EXPECT_EQ(menu_focused_item(), m.app_settings_button);

  menu_app_page_clear_items();
  slider_destroy(slider);
  sprite_destroy(apply);
  menu_set_app_settings_callback(nullptr);
}

TEST_F(MenuFocusTest, NavigationBindingsAreOrdinaryAndRebindable) {
  struct Case {
    const char* name;
    uint32_t key;
  } cases[] = {{"Menu Up", SDLK_UP},         {"Menu Down", SDLK_DOWN},
               {"Menu Left", SDLK_LEFT},     {"Menu Right", SDLK_RIGHT},
               {"Menu Select", SDLK_RETURN}, {"Menu Select Alternate", SDLK_SPACE},
               {"Menu Back", SDLK_ESCAPE}};
  for (const Case& c : cases) {
    Binding* b = binding_register(c.name, 0, 0, 0);
    EXPECT_EQ(b->key, c.key) << c.name;
    EXPECT_TRUE(b->navigation) << c.name;
  }
  // Down moved to 's': the arrow no longer moves the focus, 's' does; and with the menu
  // closed the inputs are the game's (nothing opens or moves).
  binding_register("Menu Down", 0, 0, 0)->key = SDLK_s;
  press(SDLK_s);
  EXPECT_FALSE(menu_is_open());
  press(SDLK_ESCAPE);
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.resume_button);
  press(SDLK_s);
  EXPECT_EQ(menu_focused_item(), m.video_button);
}

}  // namespace
