// Text boxes: activation by click or at creation, typing and Backspace through the event
// dispatch, the three ways the editing ends, and the look shown in each state.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kIdleGrey = 0xFFBFBFBF;   // 191
constexpr uint32_t kHoverGrey = 0xFFDFDFDF;  // 223

// How often each callback ran.
struct Calls {
  int change = 0, enter = 0, focus = 0, leave = 0;
};
Calls calls;
TextBox* doomed = nullptr;  // destroyed by the callbacks that destroy a box

class TextBoxTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    calls = {};
    doomed = nullptr;
    vt::EngineTest::SetUp();
  }

  // A box over the top left of the window, counting its callbacks.
  TextBox* make_box(bool activate = false) {
    Sprite* sprite = sprite_create(nullptr, nullptr);
    sprite_set_rect(sprite, 0.1, 0.1, 0.4, 0.1);
    TextBox* box = textbox_create(sprite, activate);
    box->on_change = [] { ++calls.change; };
    box->on_enter = [] { ++calls.enter; };
    box->on_focus = [] { ++calls.focus; };
    box->on_leave = [] { ++calls.leave; };
    return box;
  }

  void click_box() {
    click(0.3, 0.15);
    frame();
  }

  void type(const char* text) {
    text_input(text);
    frame();
  }

  void press(SDL_Keycode key) {
    key_down(key);
    frame();
  }

  // The sprite shows `text` in `colour`, and in `hover` while hovered.
  static void expect_look(const TextBox* box, const char* text, uint32_t colour,
                          uint32_t hover) {
    EXPECT_EQ(box->sprite->texture, texture_from_text(text, colour)) << (text ? text : "none");
    EXPECT_EQ(box->sprite->hover_texture, texture_from_text(text, hover))
        << (text ? text : "none");
  }
};

TEST_F(TextBoxTest, CreationSetsTheDefaults) {
  TextBox* box = textbox_create(sprite_create(nullptr, nullptr), false);
  EXPECT_EQ(box->sprite->on_click, textbox_clicked);
  EXPECT_EQ(box->text, nullptr);
  EXPECT_EQ(box->on_change, nullptr);
  EXPECT_EQ(box->on_enter, nullptr);
  EXPECT_EQ(box->on_focus, nullptr);
  EXPECT_EQ(box->on_leave, nullptr);
  EXPECT_EQ(colour_value(box->idle_colour), kIdleGrey);
  EXPECT_EQ(colour_value(box->hover_colour), kHoverGrey);
  EXPECT_EQ(colour_value(box->active_colour), kWhite);
  EXPECT_TRUE(box->clear_on_focus);
  EXPECT_EQ(engine.active_text_box, nullptr);
  ASSERT_EQ(engine.text_boxes.count, 1u);
  EXPECT_EQ(engine.text_boxes.items[0], box);
}

TEST_F(TextBoxTest, ActivatedAtCreationKeepsItsOldLookUntilTheFirstKeystroke) {
  Texture* old = texture_from_text("old", kWhite);
  Sprite* sprite = sprite_create(old, old);
  TextBox* box = textbox_create(sprite, true);
  EXPECT_EQ(engine.active_text_box, box);
  EXPECT_TRUE(SDL_IsTextInputActive());
  frame();
  EXPECT_EQ(sprite->texture, old);

  type("a");
  EXPECT_STREQ(box->text, "a");
  expect_look(box, "a", kWhite, kWhite);  // hovering changes nothing while editing
}

TEST_F(TextBoxTest, ClickEmptiesTheTextThenTypingAndBackspaceEditIt) {
  TextBox* box = make_box();
  textbox_set_text(box, "abc");
  expect_look(box, "abc", kIdleGrey, kHoverGrey);

  click_box();
  EXPECT_EQ(engine.active_text_box, box);
  EXPECT_TRUE(SDL_IsTextInputActive());
  EXPECT_EQ(calls.focus, 1);
  EXPECT_EQ(box->text, nullptr);
  EXPECT_EQ(box->sprite->texture, nullptr);  // an empty box shows no text

  type("x");
  EXPECT_STREQ(box->text, "x");
  expect_look(box, "x", kWhite, kWhite);
  EXPECT_EQ(calls.change, 1);

  type("\xC3\xA9");  // two bytes; Backspace removes the whole character
  EXPECT_STREQ(box->text, "x\xC3\xA9");
  press(SDLK_BACKSPACE);
  EXPECT_STREQ(box->text, "x");
  press(SDLK_BACKSPACE);
  EXPECT_EQ(box->text, nullptr);  // emptied: no text, not an empty string
  press(SDLK_BACKSPACE);
  EXPECT_EQ(box->text, nullptr);
  EXPECT_EQ(box->sprite->texture, nullptr);
  EXPECT_EQ(calls.change, 2);  // Backspace calls nothing
}

// Backspace takes off the last whole UTF-8 character, so the text stays valid UTF-8 and
// still renders; a text that does not end in a whole character loses one byte.
TEST_F(TextBoxTest, BackspaceRemovesOneWholeCharacter) {
  struct Case {
    const char* typed;
    const char* after_backspace;
    bool renders;  // the rest is valid text, so the box shows a texture
  };
  const Case cases[] = {
      {"abc", "ab", true},                                   // ASCII: one byte, as always
      {"caf\xC3\xA9", "caf", true},                          // é: two bytes
      {"5\xE2\x82\xAC", "5", true},                         // €: three bytes
      {"hi\xF0\x9F\x98\x80", "hi", true},                  // 😀: four bytes
      {"\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", true},     // only the last of two
      {"ab\xC3", "ab", true},                                // a lone lead byte is one byte
      {"ab\xA9", "ab", true},                                // a stray continuation byte too
      {"a\xE2\x82", "a\xE2", false},                        // unfinished: one byte
      {"a\xE0\x80\x80", "a\xE0\x80", false},                // an overlong form is malformed
  };
  TextBox* box = make_box(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    textbox_set_text(box, nullptr);
    type(c.typed);
    press(SDLK_BACKSPACE);
    EXPECT_STREQ(box->text, c.after_backspace);
    EXPECT_EQ(box->sprite->texture, texture_from_text(c.after_backspace, kWhite));
    if (c.renders) {
      EXPECT_NE(box->sprite->texture, nullptr);
    }
  }
  // One character of several bytes leaves no text at all.
  textbox_set_text(box, "\xF0\x9F\x98\x80");
  press(SDLK_BACKSPACE);
  EXPECT_EQ(box->text, nullptr);
  EXPECT_EQ(calls.change, static_cast<int>(std::size(cases)));  // Backspace calls nothing
}

TEST_F(TextBoxTest, WithoutClearOnFocusTheClickKeepsTheTextInWhite) {
  TextBox* box = make_box();
  box->clear_on_focus = false;
  textbox_set_text(box, "abc");
  click_box();
  EXPECT_STREQ(box->text, "abc");
  expect_look(box, "abc", kWhite, kWhite);
}

TEST_F(TextBoxTest, ReturnAndKeypadEnterEndTheEditing) {
  for (SDL_Keycode key : {SDLK_RETURN, SDLK_KP_ENTER}) {
    calls = {};
    TextBox* box = make_box();
    click_box();
    type("hi");
    press(key);
    EXPECT_EQ(engine.active_text_box, nullptr) << key;
    EXPECT_FALSE(SDL_IsTextInputActive()) << key;
    EXPECT_EQ(calls.enter, 1) << key;
    EXPECT_EQ(calls.leave, 0) << key;
    expect_look(box, "hi", kIdleGrey, kHoverGrey);
    textbox_destroy(box);
  }
}

// While a box is being edited, keys other than Return, keypad Enter and Backspace reach
// nothing, not even a waiting capture; key releases still reach the bindings.
TEST_F(TextBoxTest, OtherKeysGoNowhereWhileEditing) {
  static int presses, releases;
  presses = releases = 0;
  Binding* pause = binding_register("Pause Menu", SDLK_ESCAPE, 0, 0);
  pause->on_press = [](Binding*) { ++presses; };
  pause->on_release = [](Binding*) { ++releases; };
  Binding* target = binding_register("Target", 0, 0, 1);
  TextBox* box = make_box(true);
  engine_set_key_capture(target);

  key_down(SDLK_ESCAPE);
  key_up(SDLK_ESCAPE);
  key_down(SDLK_q);
  frame();
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(engine_key_capture(), target);
  EXPECT_EQ(target->key, 0u);
  EXPECT_EQ(engine.active_text_box, box);
  EXPECT_EQ(box->text, nullptr);
  engine_set_key_capture(nullptr);
}

TEST_F(TextBoxTest, ClicksOnSpritesKeepTheBoxActiveOtherPressesEndIt) {
  TextBox* box = make_box();
  Sprite* button = sprite_create(nullptr, nullptr);
  sprite_set_rect(button, 0.6, 0.6, 0.2, 0.2);
  button->on_click = sprite_absorb_click;

  click_box();
  click(0.7, 0.7);  // a left click on another clickable sprite
  frame();
  EXPECT_EQ(engine.active_text_box, box);
  EXPECT_EQ(calls.leave, 0);

  click(0.7, 0.7, 3);  // no sprite takes a right click
  frame();
  EXPECT_EQ(engine.active_text_box, nullptr);
  EXPECT_EQ(calls.leave, 1);
  EXPECT_EQ(calls.enter, 0);

  click_box();
  click(0.9, 0.3);  // the empty background
  frame();
  EXPECT_EQ(engine.active_text_box, nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  EXPECT_EQ(calls.leave, 2);
}

TEST_F(TextBoxTest, ClickingAnotherBoxMovesTheKeyboard) {
  TextBox* first = make_box();
  first->clear_on_focus = false;
  textbox_set_text(first, "one");
  Sprite* other_sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(other_sprite, 0.1, 0.5, 0.4, 0.1);
  TextBox* second = textbox_create(other_sprite, false);

  click_box();
  click(0.3, 0.55);
  frame();
  EXPECT_EQ(engine.active_text_box, second);
  // The first box lost the keyboard without a callback and still looks active.
  EXPECT_EQ(calls.leave, 0);
  expect_look(first, "one", kWhite, kWhite);
  type("2");
  EXPECT_STREQ(first->text, "one");
  EXPECT_STREQ(second->text, "2");
}

TEST_F(TextBoxTest, SetTextReplacesTheTextAndNoneEmptiesTheBox) {
  TextBox* box = make_box();
  textbox_set_text(box, "abc");
  textbox_set_text(box, box->text);  // its own text
  EXPECT_STREQ(box->text, "abc");
  expect_look(box, "abc", kIdleGrey, kHoverGrey);

  textbox_set_text(box, nullptr);
  EXPECT_EQ(box->text, nullptr);
  EXPECT_EQ(box->sprite->texture, nullptr);
  EXPECT_EQ(box->sprite->hover_texture, nullptr);
  textbox_set_text(nullptr, "ignored");
}

TEST_F(TextBoxTest, DeactivateEndsTheEditingWithoutCallbacks) {
  textbox_deactivate();  // no box is active: nothing happens
  EXPECT_EQ(engine.active_text_box, nullptr);

  TextBox* box = make_box(true);
  textbox_set_text(box, "abc");
  expect_look(box, "abc", kWhite, kWhite);
  textbox_deactivate();
  EXPECT_EQ(engine.active_text_box, nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  expect_look(box, "abc", kIdleGrey, kHoverGrey);
  EXPECT_EQ(calls.leave + calls.enter + calls.change + calls.focus, 0);
}

TEST_F(TextBoxTest, DestroyingTheActiveBoxLeavesNoneAndTypingGoesNowhere) {
  textbox_destroy(nullptr);
  TextBox* box = make_box(true);
  uint64_t sprites = engine.sprites.count;
  textbox_set_text(box, "abc");
  textbox_destroy(box);
  EXPECT_EQ(engine.active_text_box, nullptr);
  EXPECT_EQ(engine.text_boxes.count, 0u);
  EXPECT_EQ(engine.sprites.count, sprites - 1);  // its sprite went with it
  EXPECT_FALSE(SDL_IsTextInputActive());

  type("x");
  press(SDLK_BACKSPACE);
  press(SDLK_RETURN);
  EXPECT_EQ(calls.change + calls.enter, 0);
}

// A callback may destroy the very box it belongs to.
TEST_F(TextBoxTest, CallbacksMayDestroyTheirBox) {
  auto destroy = [] { textbox_destroy(doomed); };

  doomed = make_box();
  doomed->on_focus = destroy;
  click_box();
  EXPECT_EQ(engine.text_boxes.count, 0u);
  EXPECT_EQ(engine.active_text_box, nullptr);

  doomed = make_box();
  doomed->on_enter = destroy;
  click_box();
  press(SDLK_RETURN);
  EXPECT_EQ(engine.text_boxes.count, 0u);

  doomed = make_box();
  doomed->on_change = destroy;
  click_box();
  type("x");
  EXPECT_EQ(engine.text_boxes.count, 0u);

  doomed = make_box();
  doomed->on_leave = destroy;
  click_box();
  click(0.9, 0.9);
  frame();
  EXPECT_EQ(engine.text_boxes.count, 0u);
  EXPECT_EQ(engine.active_text_box, nullptr);
}

}  // namespace
