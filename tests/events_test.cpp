// Event dispatch through whole frames: synthetic SDL events go in, and the test watches
// which sprite clicks, binding presses and releases, captures and drags come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

// Everything the callbacks saw, in order: "click NAME", "press NAME", "release NAME".
std::vector<std::string> seen;
std::vector<std::pair<Sprite*, std::string>> sprite_names;

std::string name_of(Sprite* sprite) {
  for (auto& [s, name] : sprite_names)
    if (s == sprite) return name;
  return "?";
}

void record_click(Sprite* sprite) { seen.push_back("click " + name_of(sprite)); }
void record_press(Binding* b) { seen.push_back("press " + std::string(b->name)); }
void record_release(Binding* b) { seen.push_back("release " + std::string(b->name)); }

using Seen = std::vector<std::string>;

class EventsTest : public vt::EngineTest {
 public:
  // One more frame, for callbacks that run frames themselves.
  void inner_frame() { frame(); }

 protected:
  void SetUp() override {
    seen.clear();
    sprite_names.clear();
    vt::EngineTest::SetUp();
  }

  // A visible sprite over the rectangle that records its clicks.
  Sprite* clickable(const char* name, uint8_t layer, double x, double y, double w, double h) {
    Sprite* s = sprite_create(nullptr, nullptr);
    sprite_set_rect(s, x, y, w, h);
    s->layer = layer;
    s->on_click = record_click;
    sprite_names.emplace_back(s, name);
    return s;
  }

  Binding* listen(const char* name, uint32_t key, int16_t button, int8_t wheel) {
    Binding* b = binding_register(name, key, button, wheel);
    b->on_press = record_press;
    b->on_release = record_release;
    return b;
  }

  // Bindings for left clicks that no sprite took (1) and for every left click (-1).
  void listen_left() {
    listen("free left", 0, 1, 0);
    listen("any left", 0, -1, 0);
  }
};

TEST_F(EventsTest, FrontLayerTakesTheClickWhateverTheListOrder) {
  listen_left();
  clickable("back", 7, 0.1, 0.1, 0.5, 0.5);
  clickable("front", 5, 0.3, 0.3, 0.5, 0.5);
  click(0.4, 0.4);
  frame();
  EXPECT_EQ(seen, (Seen{"click front", "press any left", "release free left",
                        "release any left"}));
}

TEST_F(EventsTest, OnOneLayerTheSpriteCreatedFirstTakesTheClick) {
  clickable("first", 3, 0.1, 0.1, 0.5, 0.5);
  clickable("second", 3, 0.3, 0.3, 0.5, 0.5);  // drawn over the first
  clickable("elsewhere", 0, 0.8, 0.8, 0.1, 0.1);
  click(0.4, 0.4);
  frame();
  EXPECT_EQ(seen, (Seen{"click first"}));
}

TEST_F(EventsTest, SpritesThatCannotBeClickedLetTheClickThrough) {
  listen_left();
  clickable("behind", 9, 0.0, 0.0, 1.0, 1.0);
  Sprite* plain = sprite_create(nullptr, nullptr);  // no on_click
  sprite_set_rect(plain, 0.0, 0.0, 0.5, 1.0);
  Sprite* hidden = clickable("hidden", 0, 0.0, 0.0, 0.5, 1.0);
  hidden->visible = false;

  click(0.25, 0.5);
  frame();
  EXPECT_EQ(seen, (Seen{"click behind", "press any left", "release free left",
                        "release any left"}));

  // A panel that absorbs clicks stops them before the sprite behind.
  seen.clear();
  plain->on_click = sprite_absorb_click;
  click(0.25, 0.5);
  click(0.75, 0.5);
  frame();
  EXPECT_EQ(seen, (Seen{"press any left", "release free left", "release any left",  //
                        "click behind", "press any left", "release free left",
                        "release any left"}));
}

TEST_F(EventsTest, ClicksNoSpriteTakesReachBindingsWithThePlainButton) {
  listen_left();
  listen("right", 0, 3, 0);
  clickable("button", 0, 0.0, 0.0, 0.5, 0.5);

  click(0.8, 0.8);     // left, on nothing
  click(0.25, 0.25, 3);  // right, on a clickable sprite: no on_click
  frame();
  EXPECT_EQ(seen, (Seen{"press free left", "press any left", "release free left",
                        "release any left", "press right", "release right"}));
}

TEST_F(EventsTest, MousePositionIsKeptInWindowFractions) {
  double x = 0, y = 0;
  engine_mouse_position(&x, &y);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 0.5);

  move_mouse(0.25, 0.75);
  frame();
  engine_mouse_position(&x, nullptr);
  engine_mouse_position(nullptr, &y);
  EXPECT_DOUBLE_EQ(x, 0.25);
  EXPECT_DOUBLE_EQ(y, 0.75);
}

TEST_F(EventsTest, EachWheelNotchIsOnePress) {
  listen("down", 0, 0, -1);
  listen("up", 0, 0, 1);
  wheel(-3);
  wheel(0, 2);  // a purely sideways scroll presses nothing
  wheel(1);
  frame();
  EXPECT_EQ(seen, (Seen{"press down", "press down", "press down", "press up"}));
}

TEST_F(EventsTest, KeysReachEveryBindingOnThemIncludingRepeats) {
  listen("Pause Menu", SDLK_ESCAPE, 0, 0);
  listen("Skip Logo Screen", SDLK_ESCAPE, 0, 0);
  listen("Toggle FPS Display", SDLK_p, 0, 0);
  key_down(SDLK_p);
  key_down(SDLK_p, true);
  key_down(SDLK_p, true);
  key_up(SDLK_p);
  key_down(SDLK_ESCAPE);
  frame();
  EXPECT_EQ(seen, (Seen{"press Toggle FPS Display", "press Toggle FPS Display",
                        "press Toggle FPS Display", "release Toggle FPS Display",
                        "press Pause Menu", "press Skip Logo Screen"}));
}

TEST_F(EventsTest, QuitEventSetsTheQuitFlag) {
  quit_event();
  frame();
  EXPECT_TRUE(engine_quit_requested());
}

// The capture slot takes the next key, button or wheel event for its binding and that
// event does nothing else; a key-up still reaches the bindings.
TEST_F(EventsTest, CaptureBindsTheNextInput) {
  Binding* target = listen("Target", SDLK_a, -3, 1);
  listen("Escape", SDLK_ESCAPE, 0, 0);
  listen_left();
  clickable("button", 0, 0.0, 0.0, 1.0, 1.0);

  // Escape cancels a capture: the binding keeps its inputs, and only the release
  // reaches the bindings.
  engine_set_key_capture(target);
  EXPECT_EQ(engine_key_capture(), target);
  key_down(SDLK_ESCAPE);
  key_up(SDLK_ESCAPE);
  frame();
  EXPECT_EQ(engine_key_capture(), nullptr);
  EXPECT_EQ(target->key, uint32_t(SDLK_a));
  EXPECT_EQ(target->button, -3);
  EXPECT_EQ(target->wheel, 1);
  EXPECT_EQ(seen, (Seen{"release Escape"}));

  // Any other key is captured.
  seen.clear();
  engine_set_key_capture(target);
  key_down(SDLK_f);
  key_up(SDLK_f);
  frame();
  EXPECT_EQ(engine_key_capture(), nullptr);
  EXPECT_EQ(target->key, uint32_t(SDLK_f));
  EXPECT_EQ(target->button, 0);
  EXPECT_EQ(target->wheel, 0);
  // The press went to the capture; only the release reached the bindings.
  EXPECT_EQ(seen, (Seen{"release Target"}));

  // The left button twice switches between 1 and -1; the button under it is not clicked
  // and the mouse position stays where it was.
  seen.clear();
  move_mouse(0.1, 0.1);
  frame();
  for (int16_t expected : {1, -1, 1}) {
    engine_set_key_capture(target);
    mouse_down(0.9, 0.9);
    move_mouse(0.1, 0.1);
    engine_dispatch_events();
    double x = 0;
    engine_mouse_position(&x, nullptr);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_EQ(target->key, 0u);
    EXPECT_EQ(target->button, expected);
  }
  EXPECT_EQ(seen, Seen{});

  // A wheel step: its direction, with a sideways scroll counting as up.
  for (auto [vertical, expected] : {std::pair{-2, -1}, std::pair{0, 1}, std::pair{5, 1}}) {
    seen.clear();
    engine_set_key_capture(target);
    wheel(vertical, 1);
    wheel(-1);  // the capture takes one event: this notch is dispatched again
    frame();
    EXPECT_EQ(target->button, 0);
    EXPECT_EQ(target->wheel, expected) << "vertical " << vertical;
    EXPECT_EQ(engine_key_capture(), nullptr);
    EXPECT_EQ(seen, expected < 0 ? Seen{"press Target"} : Seen{}) << "vertical " << vertical;
  }
}

TEST_F(EventsTest, AnyButtonReleaseEndsASliderDrag) {
  Sprite* track = sprite_create(nullptr, nullptr);
  Sprite* knob = sprite_create(nullptr, nullptr);
  sprite_set_rect(track, 0.1, 0.4, 0.8, 0.1);
  sprite_set_rect(knob, 0.1, 0.4, 0.1, 0.1);
  Slider* slider = slider_create(track, knob, false, false, false);
  slider->min = 0;
  slider->max = 1;
  slider_set_value(slider, 0);
  static int changes;
  changes = 0;
  slider->on_change = [](Slider*) { ++changes; };
  listen("right", 0, 3, 0);

  mouse_down(0.5, 0.45);  // grabs the track; the frame of the click feeds it once
  frame();
  EXPECT_EQ(engine.active_slider, slider);
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(slider->value, 0.5, 1e-9);

  move_mouse(0.9, 0.45);
  frame();  // held: fed again
  EXPECT_EQ(changes, 2);
  EXPECT_NEAR(slider->value, 1.0, 1e-9);

  mouse_up(0.12, 0.45, 3);  // the release's own position is the last one fed
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);
  EXPECT_EQ(changes, 3);
  EXPECT_NEAR(slider->value, 0.0, 1e-9);
  EXPECT_EQ(seen, (Seen{"release right"}));

  frame();
  EXPECT_EQ(changes, 3);
}

// A click callback that runs whole frames itself, as the key bind editor does while it
// waits for an input: the inner frames take the events queued after the click, and the
// outer frame then finishes the click and its own remaining phases.
TEST_F(EventsTest, ClickCallbackMayRunFramesOfItsOwn) {
  static EventsTest* test;
  static int presents;
  test = this;
  presents = 0;
  engine_set_hook_after_sprites([](SDL_Window*, SDL_Renderer*) { ++presents; });
  listen_left();
  listen("Target", 0, 0, 0);
  listen("later key", SDLK_k, 0, 0);

  Sprite* editor = clickable("editor", 0, 0.0, 0.0, 0.5, 0.5);
  editor->on_click = [](Sprite* self) {
    seen.push_back("click editor");
    // Give the sprite list a new array and drop the clicked sprite, so that anything
    // the outer dispatch kept from its search would now point into freed memory.
    for (int i = 0; i < 200; ++i) sprite_create(nullptr, nullptr);
    sprite_destroy(self);
    Binding* target = binding_register("Target", 0, 0, 0);
    engine_set_key_capture(target);
    for (int i = 0; i < 10 && engine_key_capture(); ++i) {
      test->inner_frame();
      seen.push_back("inner frame");
    }
  };

  click(0.25, 0.25);
  key_down(SDLK_q);  // taken by the capture in the first inner frame
  key_down(SDLK_k);  // dispatched by that same inner frame
  frame();

  EXPECT_EQ(binding_register("Target", 0, 0, 0)->key, uint32_t(SDLK_q));
  EXPECT_EQ(seen, (Seen{"click editor", "release free left", "press later key", "inner frame",
                        "press any left"}));
  EXPECT_EQ(presents, 2);

  seen.clear();
  click(0.25, 0.25);  // the editor sprite is gone
  frame();
  EXPECT_EQ(seen, (Seen{"press free left", "press any left", "release free left",
                        "release any left"}));
}

}  // namespace
