// Game controllers through the bindings, with SDL's virtual joystick as the controller:
// buttons and axis directions pressing and releasing the right bindings, controllers
// plugged in and pulled out mid-press, odd or missing mappings, many controllers, the
// capture of a controller input, the pointer a stick steers (turned on and off, its click
// never firing together with another binding on its button), the names a controller's
// maker prints, and rumble.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/scene/sprite.h"
#include "tests/support/harness.h"
#include "tests/support/virtual_pad.h"

namespace {

std::vector<std::string> events;

void log_press(Binding* b) { events.push_back(std::string("+") + b->name); }
void log_release(Binding* b) { events.push_back(std::string("-") + b->name); }

using Log = std::vector<std::string>;

// The order in which SDL reports one update's buttons and axes is its own.
Log sorted(Log log) {
  std::sort(log.begin(), log.end());
  return log;
}

constexpr uint8_t kA = SDL_CONTROLLER_BUTTON_A + 1;
constexpr uint8_t kStart = SDL_CONTROLLER_BUTTON_START + 1;
constexpr int8_t kLeftX = SDL_CONTROLLER_AXIS_LEFTX + 1;
constexpr int8_t kRightTrigger = SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1;

class ControllerTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    // The headless window never has the keyboard focus, without which SDL drops
    // controller presses.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    vt::EngineTest::SetUp();
    events.clear();
  }
  Binding* bind(const char* name, uint8_t pad_button, int8_t pad_axis, uint32_t key = 0) {
    Binding* b = binding_register_pad(name, key, 0, 0, pad_button, pad_axis);
    b->on_press = log_press;
    b->on_release = log_release;
    return b;
  }
  // The log of what the next frame's events pressed and released.
  Log after_frame() {
    events.clear();
    frame();
    return events;
  }
};

TEST_F(ControllerTest, ButtonsAndAxisDirectionsPressAndReleaseTheirBindings) {
  bind("Jump", kA, 0);
  bind("Pause", kStart, 0, SDLK_ESCAPE);
  bind("Left", 0, -kLeftX);
  bind("Right", 0, kLeftX);
  bind("Fire", 0, kRightTrigger);
  vt::VirtualPad pad;
  frame();
  ASSERT_EQ(controller_count(), 1u);

  struct Step {
    const char* what;
    int button;  // -1: an axis step
    int axis;
    int value;
    Log expected;
  } steps[] = {
      {"A down", SDL_CONTROLLER_BUTTON_A, 0, 1, {"+Jump"}},
      {"A up", SDL_CONTROLLER_BUTTON_A, 0, 0, {"-Jump"}},
      {"Start down, bound beside a key", SDL_CONTROLLER_BUTTON_START, 0, 1, {"+Pause"}},
      {"Start up", SDL_CONTROLLER_BUTTON_START, 0, 0, {"-Pause"}},
      {"B is bound to nothing", SDL_CONTROLLER_BUTTON_B, 0, 1, {}},
      {"stick a little left: below the threshold", -1, SDL_CONTROLLER_AXIS_LEFTX, -12000, {}},
      {"stick half left", -1, SDL_CONTROLLER_AXIS_LEFTX, -16384, {"+Left"}},
      {"further left presses nothing more", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, {}},
      {"back to just above the release point", -1, SDL_CONTROLLER_AXIS_LEFTX, -12288, {}},
      {"below it", -1, SDL_CONTROLLER_AXIS_LEFTX, -12287, {"-Left"}},
      {"all the way left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, {"+Left"}},
      {"a flick all the way right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, {"-Left", "+Right"}},
      {"centred", -1, SDL_CONTROLLER_AXIS_LEFTX, 0, {"-Right"}},
      {"trigger pulled", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {"+Fire"}},
      {"trigger let go", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, {"-Fire"}},
  };
  for (const Step& s : steps) {
    if (s.button >= 0) {
      pad.button(s.button, s.value != 0);
    } else {
      pad.axis(s.axis, s.value);
    }
    EXPECT_EQ(after_frame(), s.expected) << s.what;
  }
  // The key still works beside the controller button.
  key_down(SDLK_ESCAPE);
  EXPECT_EQ(after_frame(), (Log{"+Pause"}));
}

TEST_F(ControllerTest, PullingAControllerOutMidPressReleasesWhatItHeld) {
  Binding* jump = bind("Jump", kA, 0);
  bind("Right", 0, kLeftX);
  {
    vt::VirtualPad pad;
    frame();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    EXPECT_EQ(sorted(after_frame()), (Log{"+Jump", "+Right"}));
    EXPECT_TRUE(jump->held);
    pad.detach();
    EXPECT_EQ(sorted(after_frame()), (Log{"-Jump", "-Right"}));
    EXPECT_FALSE(jump->held);
    EXPECT_EQ(controller_count(), 0u);
  }
  // Plugged in again while running: picked up, and it works.
  vt::VirtualPad again;
  frame();
  EXPECT_EQ(controller_count(), 1u);
  again.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(after_frame(), (Log{"+Jump"}));
}

TEST_F(ControllerTest, AnyOfManyControllersTriggers) {
  Binding* jump = bind("Jump", kA, 0);
  std::vector<std::unique_ptr<vt::VirtualPad>> pads;
  for (int i = 0; i < 12; ++i) pads.push_back(std::make_unique<vt::VirtualPad>());
  frame();
  EXPECT_EQ(controller_count(), 12u);
  pads[11]->button(SDL_CONTROLLER_BUTTON_A, true);
  pads[3]->button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(after_frame(), (Log{"+Jump"})) << "one input, held by two: one press";
  // Unplugging one in the middle leaves the others working.
  pads[5]->detach();
  frame();
  EXPECT_EQ(controller_count(), 11u);
  pads[11]->button(SDL_CONTROLLER_BUTTON_A, false);
  pads[3]->button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(after_frame(), (Log{"-Jump"})) << "released once, by the last to let go";
  EXPECT_FALSE(jump->held);
  pads.clear();
  frame();
  EXPECT_EQ(controller_count(), 0u);
}

TEST_F(ControllerTest, ABindingStaysHeldWhileAnyControllerHoldsItsInput) {
  Binding* jump = bind("Jump", kA, 0);
  Binding* right = bind("Right", 0, kLeftX);
  vt::VirtualPad one;
  auto two = std::make_unique<vt::VirtualPad>();
  frame();
  ASSERT_EQ(controller_count(), 2u);

  struct Step {
    const char* what;
    int pad;     // 1 or 2; 0: the second is pulled out
    int button;  // -1: a step of the left stick across
    int value;
    Log expected;
    bool jump_held, right_held;
  } steps[] = {
      {"the first presses A", 1, SDL_CONTROLLER_BUTTON_A, 1, {"+Jump"}, true, false},
      {"the second presses A too", 2, SDL_CONTROLLER_BUTTON_A, 1, {}, true, false},
      {"the second lets go", 2, SDL_CONTROLLER_BUTTON_A, 0, {}, true, false},
      {"the second presses A again", 2, SDL_CONTROLLER_BUTTON_A, 1, {}, true, false},
      {"the first lets go", 1, SDL_CONTROLLER_BUTTON_A, 0, {}, true, false},
      {"the second lets go: nobody holds A", 2, SDL_CONTROLLER_BUTTON_A, 0, {"-Jump"}, false,
       false},
      {"the first pushes right", 1, -1, 30000, {"+Right"}, false, true},
      {"the second pushes right", 2, -1, 30000, {}, false, true},
      {"the second lets the stick back", 2, -1, 0, {}, false, true},
      {"the second pushes right again", 2, -1, 30000, {}, false, true},
      {"the first lets the stick back", 1, -1, 0, {}, false, true},
      {"the second presses A", 2, SDL_CONTROLLER_BUTTON_A, 1, {"+Jump"}, true, true},
      {"the first presses A", 1, SDL_CONTROLLER_BUTTON_A, 1, {}, true, true},
      {"the second, holding both, is pulled out", 0, 0, 0, {"-Right"}, true, false},
      {"the first lets go of A", 1, SDL_CONTROLLER_BUTTON_A, 0, {"-Jump"}, false, false},
  };
  for (const Step& s : steps) {
    if (s.pad == 0) {
      two.reset();
    } else {
      vt::VirtualPad& pad = s.pad == 1 ? one : *two;
      if (s.button >= 0) {
        pad.button(s.button, s.value != 0);
      } else {
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, s.value);
      }
    }
    EXPECT_EQ(after_frame(), s.expected) << s.what;
    EXPECT_EQ(jump->held, s.jump_held) << s.what;
    EXPECT_EQ(right->held, s.right_held) << s.what;
  }
  EXPECT_EQ(controller_count(), 1u);
}

TEST_F(ControllerTest, OddOrMissingMappingsBreakNothing) {
  bind("Jump", kA, 0);
  bind("Pause", kStart, 0);
  bind("Fire", 0, kRightTrigger);
  bind("Left", 0, -kLeftX);
  vt::VirtualPad stick(vt::VirtualPad::kNoMapping);
  frame();
  EXPECT_EQ(controller_count(), 0u) << "no mapping: not a controller";
  stick.button(0, true);
  stick.button(1, true);
  stick.axis(0, -32768);
  EXPECT_EQ(after_frame(), Log{});

  // A controller with only a few buttons and one axis, on raw numbers of its own.
  vt::VirtualPad sparse(vt::VirtualPad::kSparse);
  frame();
  EXPECT_EQ(controller_count(), 1u);
  sparse.button(1, true);
  EXPECT_EQ(after_frame(), (Log{"+Pause"}));
  sparse.axis(0, 32767);
  EXPECT_EQ(after_frame(), (Log{"+Fire"}));
  sparse.axis(0, -32768);
  sparse.button(1, false);
  EXPECT_EQ(sorted(after_frame()), (Log{"-Fire", "-Pause"}));
  stick.detach();
  sparse.detach();
  frame();
  EXPECT_EQ(controller_count(), 0u);
}

TEST_F(ControllerTest, CaptureTakesAControllerInputAndBackOrEscapeCancelsIt) {
  Binding* jump = bind("Jump", 0, 0, SDLK_SPACE);
  Binding* other = bind("Other", kA, 0);
  vt::VirtualPad pad;
  frame();

  struct Case {
    const char* what;
    int button;  // -1: axis
    int axis;
    int value;
    uint8_t pad_button;
    int8_t pad_axis;
  } cases[] = {
      {"A", SDL_CONTROLLER_BUTTON_A, 0, 1, kA, 0},
      {"left stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -kLeftX},
      {"trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 0, kRightTrigger},
      {"Back cancels", SDL_CONTROLLER_BUTTON_BACK, 0, 1, 0, kRightTrigger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_set_key_capture(jump);
    if (c.button >= 0) {
      pad.button(c.button, true);
    } else {
      pad.axis(c.axis, c.value);
    }
    EXPECT_EQ(after_frame(), Log{}) << "the captured input fires nothing";
    EXPECT_EQ(engine_key_capture(), nullptr);
    EXPECT_EQ(jump->pad_button, c.pad_button);
    EXPECT_EQ(jump->pad_axis, c.pad_axis);
    EXPECT_EQ(jump->key, static_cast<uint32_t>(SDLK_SPACE)) << "the key stays";
    // Let go again; the release reaches the bindings as any release does.
    if (c.button >= 0) {
      pad.button(c.button, false);
    } else {
      pad.axis(c.axis, c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? -32768 : 0);
    }
    frame();
  }
  EXPECT_EQ(other->pad_button, kA);

  engine_set_key_capture(jump);
  key_down(SDLK_ESCAPE);
  frame();
  EXPECT_EQ(engine_key_capture(), nullptr) << "Escape cancels";
  EXPECT_EQ(jump->key, static_cast<uint32_t>(SDLK_SPACE));
  EXPECT_EQ(jump->pad_axis, kRightTrigger);

  // A key capture leaves the controller input alone.
  engine_set_key_capture(jump);
  key_down(SDLK_f);
  frame();
  EXPECT_EQ(jump->key, static_cast<uint32_t>(SDLK_f));
  EXPECT_EQ(jump->pad_axis, kRightTrigger);
}

TEST_F(ControllerTest, InputLabelsNameEveryKindOfInput) {
  struct Case {
    uint32_t key;
    int16_t button;
    int8_t wheel;
    uint8_t pad_button;
    int8_t pad_axis;
    const char* label;
  } cases[] = {
      {27, 0, 0, kStart, 0, "Escape, Start"},
      {0, 0, 0, kA, 0, "A"},
      {0, 0, 0, 0, -kLeftX, "Left stick left"},
      {0, 0, 0, 0, SDL_CONTROLLER_AXIS_LEFTY + 1, "Left stick down"},
      {0, 0, 0, 0, -(SDL_CONTROLLER_AXIS_RIGHTY + 1), "Right stick up"},
      {0, 0, 0, 0, kRightTrigger, "Right trigger"},
      {0, 0, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT + 1, 0, "D-pad left"},
      {0, -1, 0, SDL_CONTROLLER_BUTTON_BACK + 1, kLeftX, "Mouse -1, Back, Left stick right"},
      {0, 0, 1, 0, 0, "Scroll Up"},
      {0, 0, 0, 0, 0, "(Empty)"},
      {0, 0, 0, 99, 99, "(Empty)"},  // codes no controller has
  };
  for (const Case& c : cases) {
    Binding b{nullptr, c.key, c.button, c.wheel, nullptr, nullptr, false, c.pad_button,
              c.pad_axis, nullptr, false};
    char* label = binding_input_label(&b);
    EXPECT_STREQ(label, c.label);
    free(label);
  }
}

// A sprite to click with the pointer.
int clicks = 0;
void count_click(Sprite*) { ++clicks; }

TEST_F(ControllerTest, TheStickSteersThePointerAndAClicksWhereItPoints) {
  set_window_size(800, 400);
  controller_pointer_enable();
  Sprite* target = sprite_create(nullptr, nullptr);
  sprite_set_rect(target, 0.7, 0.4, 0.1, 0.2);
  target->on_click = count_click;
  clicks = 0;
  vt::VirtualPad pad;
  move_mouse(0.5, 0.5);
  frame();
  EXPECT_FALSE(controller_pointer_active());

  // Inside the dead zone nothing moves.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);
  frame(0.1);
  EXPECT_FALSE(controller_pointer_active());
  double x = 0, y = 0;
  engine_mouse_position(&x, &y);
  EXPECT_DOUBLE_EQ(x, 0.5);

  // Full tilt right: the shorter side (400 px) per second, so 40 px in 0.1 s, 0.05 of
  // the width; from where the mouse was.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  frame(0.1);
  EXPECT_TRUE(controller_pointer_active());
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.55, 1e-9);
  EXPECT_NEAR(y, 0.5, 1e-9);
  for (int i = 0; i < 4; ++i) frame(0.1);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  frame(0.1);
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.75, 1e-9) << "it stays where the stick left it";

  // A clicks the sprite under the pointer; the real mouse has not moved.
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  frame();
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  frame();
  EXPECT_EQ(clicks, 1);

  // The real mouse moves: it has the position again, and the stick goes on from there.
  move_mouse(0.2, 0.3);
  frame();
  EXPECT_FALSE(controller_pointer_active());
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.2, 1e-3);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up, past the end of the window
  for (int i = 0; i < 20; ++i) frame(0.1);
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.2, 1e-3);
  EXPECT_EQ(y, 0.0) << "kept inside the window";
  sprite_destroy(target);
}

TEST_F(ControllerTest, ThePointersClickActsOnlyInUseAndNeverTogetherWithAnotherBinding) {
  set_window_size(800, 400);
  Sprite* target = sprite_create(nullptr, nullptr);
  sprite_set_rect(target, 0.4, 0.4, 0.2, 0.2);  // under the mouse
  target->on_click = count_click;
  clicks = 0;
  bind("Fire", kA, 0);
  vt::VirtualPad pad;
  move_mouse(0.5, 0.5);
  frame();
  auto press_a = [&] {
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    Log log = after_frame();
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    for (const std::string& e : after_frame()) log.push_back(e);
    return log;
  };

  // Off (as at start-up): A is the game's.
  EXPECT_FALSE(controller_pointer_enabled());
  EXPECT_EQ(press_a(), (Log{"+Fire", "-Fire"}));
  // On, but not in use (the stick has not moved it): still the game's, no click.
  controller_pointer_set_enabled(true);
  EXPECT_EQ(press_a(), (Log{"+Fire", "-Fire"}));
  EXPECT_EQ(clicks, 0);
  // In use: the click alone.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 8000);
  frame(0.01);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  frame();
  ASSERT_TRUE(controller_pointer_active());
  EXPECT_EQ(press_a(), Log{});
  EXPECT_EQ(clicks, 1);
  // Suspended (the pause menu is open) and then off: the game's again, and the stick
  // moves nothing.
  controller_pointer_suspend(true);
  EXPECT_FALSE(controller_pointer_active());
  EXPECT_EQ(press_a(), (Log{"+Fire", "-Fire"}));
  controller_pointer_suspend(false);
  controller_pointer_set_enabled(false);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  frame(0.1);
  EXPECT_FALSE(controller_pointer_active());
  EXPECT_EQ(clicks, 1);
  sprite_destroy(target);
}

TEST_F(ControllerTest, ButtonsAreNamedAsTheControllersMakerPrintsThem) {
  struct Case {
    ControllerNames names;
    const char* a;
    const char* b;
    const char* x;
    const char* y;
    const char* back;
    const char* start;
  } cases[] = {
      {CONTROLLER_NAMES_GENERIC, "A", "B", "X", "Y", "Back", "Start"},
      {CONTROLLER_NAMES_XBOX, "A", "B", "X", "Y", "View", "Menu"},
      {CONTROLLER_NAMES_XBOX_360, "A", "B", "X", "Y", "Back", "Start"},
      {CONTROLLER_NAMES_PLAYSTATION, "Cross", "Circle", "Square", "Triangle", "Share", "Options"},
      {CONTROLLER_NAMES_PS5, "Cross", "Circle", "Square", "Triangle", "Create", "Options"},
      {CONTROLLER_NAMES_PS3, "Cross", "Circle", "Square", "Triangle", "Select", "Start"},
      {CONTROLLER_NAMES_NINTENDO, "B", "A", "Y", "X", "Minus", "Plus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_STREQ(binding_pad_button_name_for(kA, c.names), c.a);
    EXPECT_STREQ(binding_pad_button_name_for(SDL_CONTROLLER_BUTTON_B + 1, c.names), c.b);
    EXPECT_STREQ(binding_pad_button_name_for(SDL_CONTROLLER_BUTTON_X + 1, c.names), c.x);
    EXPECT_STREQ(binding_pad_button_name_for(SDL_CONTROLLER_BUTTON_Y + 1, c.names), c.y);
    EXPECT_STREQ(binding_pad_button_name_for(SDL_CONTROLLER_BUTTON_BACK + 1, c.names), c.back);
    EXPECT_STREQ(binding_pad_button_name_for(kStart, c.names), c.start);
    // The buttons every maker names alike keep today's names.
    EXPECT_STREQ(binding_pad_button_name_for(SDL_CONTROLLER_BUTTON_DPAD_UP + 1, c.names),
                 "D-pad up");
  }
  EXPECT_EQ(controller_names_for_type(SDL_CONTROLLER_TYPE_PS4), CONTROLLER_NAMES_PLAYSTATION);
  EXPECT_EQ(controller_names_for_type(SDL_CONTROLLER_TYPE_XBOXONE), CONTROLLER_NAMES_XBOX);
  EXPECT_EQ(controller_names_for_type(SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO),
            CONTROLLER_NAMES_NINTENDO);
  EXPECT_EQ(controller_names_for_type(SDL_CONTROLLER_TYPE_VIRTUAL), CONTROLLER_NAMES_GENERIC);

  // The label follows the controller used last, and the file keeps SDL's names.
  Binding* jump = bind("Jump", kA, 0, SDLK_SPACE);
  auto label = [jump] {
    char* text = binding_input_label(jump);
    std::string copy = text;
    free(text);
    return copy;
  };
  EXPECT_EQ(label(), "Space, A");
  {
    vt::VirtualPad pad(vt::VirtualPad::kPlayStation);
    frame();
    EXPECT_EQ(controller_names(), CONTROLLER_NAMES_PLAYSTATION);
    EXPECT_EQ(label(), "Space, Cross");
    EXPECT_STREQ(binding_pad_token(jump->pad_button, 0), "a");
  }
  frame();
  EXPECT_EQ(label(), "Space, A") << "no controller: the generic names";
}

TEST_F(ControllerTest, RumbleReachesControllersWithMotorsWhileVibrationIsOn) {
  vt::VirtualPad plain;  // no motors: nothing happens, nothing fails
  vt::VirtualPad pad(vt::VirtualPad::kPlayStation);
  frame();
  ASSERT_EQ(controller_count(), 2u);
  vt::VirtualPad::rumbles();
  EXPECT_TRUE(controller_vibration()) << "on at start-up";
  controller_rumble(0.5, 1.0, 0.1);
  std::vector<vt::VirtualPad::Rumble> got = vt::VirtualPad::rumbles();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].low, 32768);
  EXPECT_EQ(got[0].high, 65535);

  controller_set_vibration(false);
  controller_rumble(1.0, 1.0, 0.1);
  EXPECT_TRUE(vt::VirtualPad::rumbles().empty()) << "the player turned vibration off";
  controller_set_vibration(true);
}

}  // namespace
