// The binding registry and its dispatch, driven directly: which bindings a key, a mouse
// button or a wheel step fires, in which order, and what `held` does to releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"

namespace {

// Every callback appends "press NAME" or "release NAME" here.
std::vector<std::string> fired;

void on_press(Binding* b) { fired.push_back("press " + std::string(b->name)); }
void on_release(Binding* b) { fired.push_back("release " + std::string(b->name)); }

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override { fired.clear(); }
  void TearDown() override { bindings_free_all(); }

  // A registered binding that records its presses and releases.
  Binding* listen(const char* name, uint32_t key, int16_t button, int8_t wheel) {
    Binding* b = binding_register(name, key, button, wheel);
    b->on_press = on_press;
    b->on_release = on_release;
    return b;
  }
};

TEST_F(BindingTest, FirstRegistrationOfANameWins) {
  char name[] = "Jump";
  Binding* first = binding_register(name, 32, 0, 0);
  name[0] = 'L';  // the registry keeps its own copy of the name
  EXPECT_STREQ(first->name, "Jump");
  EXPECT_EQ(first->on_press, nullptr);
  EXPECT_EQ(first->on_release, nullptr);
  EXPECT_FALSE(first->held);

  Binding* again = binding_register("Jump", 99, 3, -1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->key, 32u);
  EXPECT_EQ(again->button, 0);
  EXPECT_EQ(again->wheel, 0);

  binding_register("Duck", 0, 0, 1);
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(items[0]->name, "Jump");
  EXPECT_STREQ(items[1]->name, "Duck");
}

TEST_F(BindingTest, EveryBindingOnAKeyFiresInRegistryOrder) {
  Binding* pause = listen("Pause Menu", SDLK_ESCAPE, 0, 0);
  Binding* skip = listen("Skip Logo Screen", SDLK_ESCAPE, 0, 0);
  listen("Toggle FPS Display", 'p', 0, 0);

  binding_press(SDLK_ESCAPE, 0, 0);
  EXPECT_TRUE(pause->held);
  EXPECT_TRUE(skip->held);
  binding_release(SDLK_ESCAPE, 0);
  EXPECT_FALSE(pause->held);

  EXPECT_EQ(fired, (std::vector<std::string>{"press Pause Menu", "press Skip Logo Screen",
                                             "release Pause Menu",
                                             "release Skip Logo Screen"}));
}

// Which presses a binding's button code fires on: 1 only for left clicks no sprite
// took, -1 for every left click, +-n (n > 1) for every press of button n.
TEST_F(BindingTest, ButtonCodesFollowTheClickRule) {
  struct Case {
    int16_t pressed;
    std::vector<std::string> fires;
  };
  const Case cases[] = {
      {1, {"press free left", "press any left"}},
      {-1, {"press any left"}},
      {3, {"press right", "press any right"}},
      {2, {}},
  };
  listen("free left", 0, 1, 0);
  listen("any left", 0, -1, 0);
  listen("right", 0, 3, 0);
  listen("any right", 0, -3, 0);
  for (const Case& c : cases) {
    fired.clear();
    binding_press_mouse(c.pressed, 0);
    EXPECT_EQ(fired, c.fires) << "pressed " << c.pressed;
  }
}

TEST_F(BindingTest, NegativeButtonHearsOnlyTheReleaseOfAPressItSaw) {
  Binding* any_left = listen("any left", 0, -1, 0);
  listen("free left", 0, 1, 0);

  binding_release_mouse(1);  // no press was seen: only the plain binding hears it
  EXPECT_EQ(fired, (std::vector<std::string>{"release free left"}));

  fired.clear();
  binding_press_mouse(-1, 0);  // a click a sprite took
  EXPECT_TRUE(any_left->held);
  binding_release_mouse(1);
  EXPECT_FALSE(any_left->held);
  EXPECT_EQ(fired, (std::vector<std::string>{"press any left", "release any left",
                                             "release free left"}));
}

TEST_F(BindingTest, WheelStepsMatchBySignAndZeroCountsAsUp) {
  Binding* up = listen("up", 0, 0, 1);
  listen("down", 0, 0, -1);
  listen("no wheel", 0, 0, 0);

  for (int8_t direction : {1, 1, 1}) binding_press_mouse(0, direction);
  EXPECT_EQ(fired, (std::vector<std::string>(3, "press up")));
  EXPECT_FALSE(up->held);  // wheel steps leave held alone

  fired.clear();
  binding_press_mouse(0, -1);
  binding_press_mouse(0, 0);
  binding_press(0, 0, 0);  // a key-down with the unknown keycode 0 ends up here too
  EXPECT_EQ(fired, (std::vector<std::string>{"press down", "press up", "press up"}));
}

TEST_F(BindingTest, KeyZeroRoutesToTheMouse) {
  listen("right", 0, 3, 0);
  binding_press(0, 3, 0);
  binding_release(0, 256 + 3);  // the button is taken as its low byte
  EXPECT_EQ(fired, (std::vector<std::string>{"press right", "release right"}));
}

// The key-up of a key SDL cannot name (keycode 0) arrives as a release of button 0,
// which is no button: the bindings that have none are not released by it.
TEST_F(BindingTest, ReleaseOfButtonZeroReleasesNothing) {
  Binding* held_key = listen("walk", SDLK_w, 0, 0);
  binding_press(SDLK_w, 0, 0);
  fired.clear();
  binding_release(0, 0);
  binding_release_mouse(0);
  EXPECT_TRUE(held_key->held);
  EXPECT_EQ(fired, std::vector<std::string>{});
}

// A callback that registers a binding while a dispatch walks the registry moves the
// registry's array; the walk must go on safely over the bindings it started with.
TEST_F(BindingTest, RegisteringFromACallbackDuringDispatch) {
  static int registered = 0;
  registered = 0;
  Binding* grow = binding_register("grow", 'g', 0, 0);
  grow->on_press = [](Binding*) {
    for (int i = 0; i < 200; ++i) {
      binding_register(("extra " + std::to_string(registered++)).c_str(), 'g', 0, 0);
    }
  };
  listen("after", 'g', 0, 0);
  binding_press('g', 0, 0);
  EXPECT_EQ(registered, 200);
  EXPECT_EQ(fired, (std::vector<std::string>{"press after"}));
  EXPECT_EQ(binding_registry.count, 202u);
}

TEST_F(BindingTest, SameInputComparesTheFirstBoundInput) {
  struct Case {
    Binding a, b;
    bool same;
  };
  auto make = [](uint32_t key, int16_t button, int8_t wheel) {
    return Binding{nullptr, key, button, wheel, nullptr, nullptr, false, 0, 0, nullptr, false};
  };
  const Case cases[] = {
      {make(27, 0, 0), make(27, 3, 0), true},    // keys decide when a has one
      {make(27, 0, 0), make(112, 0, 0), false},
      {make(0, 1, 0), make(0, 1, 1), true},      // then buttons
      {make(0, 1, 0), make(0, -1, 0), false},
      {make(0, 0, 1), make(0, 0, 5), true},      // then the wheel's direction
      {make(0, 0, -1), make(0, 0, 0), true},     // "not up" on both sides
      {make(0, 0, 1), make(0, 0, -1), false},
      {make(0, 0, 0), make(99, 0, 0), true},     // nothing bound: b's wheel is not up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binding_same_input(&c.a, &c.b), c.same)
        << "a: " << c.a.key << "/" << c.a.button << "/" << int(c.a.wheel)
        << "  b: " << c.b.key << "/" << c.b.button << "/" << int(c.b.wheel);
  }
}

}  // namespace
