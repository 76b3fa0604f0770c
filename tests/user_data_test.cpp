// The program's own pointer on sprites, bodies, bindings and voices: a callback finds the
// program's record through the object it is handed, and the engine never reads or
// changes the pointer, through clicks, presses, collisions, drawing, the audio sweep and
// the texture collector.
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

// What a game might hang on its objects.
struct Thing {
  std::string name;
};

std::vector<std::string> heard;  // the names the callbacks found, in order

void note(void* user) { heard.push_back(user ? static_cast<Thing*>(user)->name : "none"); }
void sprite_clicked(Sprite* sprite) { note(sprite->user); }
void binding_pressed(Binding* binding) { note(binding->user); }
void body_hit(Body* other) { note(other->user); }

class UserDataTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    vt::EngineTest::SetUp();
    heard.clear();
  }
};

TEST_F(UserDataTest, EveryKindStartsWithNone) {
  Sprite* sprite = sprite_create(nullptr, nullptr);
  Body* body = body_create(nullptr);
  Binding* binding = binding_register("Jump", ' ', 0, 0);
  Voice* voice = voice_play(nullptr, false, false, false, 1, 1);
  EXPECT_EQ(sprite->user, nullptr);
  EXPECT_EQ(body->user, nullptr);
  EXPECT_EQ(binding->user, nullptr);
  EXPECT_EQ(voice->user, nullptr);
  voice_destroy(voice);
}

TEST_F(UserDataTest, CallbacksFindTheProgramsRecordThroughTheObjectTheyAreHanded) {
  Thing button{"button"}, jump{"jump"}, rock{"rock"}, ground{"ground"}, music{"music"};

  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, 0.4, 0.4, 0.2, 0.2);
  sprite->on_click = sprite_clicked;
  sprite->user = &button;

  Binding* binding = binding_register("Jump", ' ', 0, 0);
  binding->on_press = binding_pressed;
  binding->user = &jump;

  // A falling rock lands on the ground; the ground's callback is handed the rock.
  Body* floor = body_create(nullptr);
  floor->w = 10;
  floor->h = 1;
  floor->collision_mask = 1;
  floor->on_collide = body_hit;
  floor->user = &ground;
  Body* falling = body_create(nullptr);
  falling->y = 0.9;
  falling->w = falling->h = 1;
  falling->vy = -5;
  falling->dynamic = true;
  falling->collision_mask = 1;
  falling->user = &rock;
  engine_set_physics_enabled(true);

  Voice* voice = voice_play(nullptr, false, true, false, 1, 1);
  voice->user = &music;

  click(0.5, 0.5);
  key_down(' ');
  key_up(' ');
  for (int i = 0; i < 10; ++i) frame();
  engine_set_physics_enabled(false);

  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[0], "button");
  EXPECT_EQ(heard[1], "jump");
  EXPECT_EQ(heard[2], "rock") << "the ground's callback is handed the rock";

  // Frames, the periodic upkeep (texture collector, voice and sound sweeps) and the
  // re-created renderer leave every pointer as the program set it.
  engine_set_collect_interval(0);
  frame();
  engine_toggle_vsync();
  frame();
  EXPECT_EQ(sprite->user, &button);
  EXPECT_EQ(binding->user, &jump);
  EXPECT_EQ(floor->user, &ground);
  EXPECT_EQ(falling->user, &rock);
  EXPECT_EQ(voice->user, &music);
  voice_destroy(voice);
}

}  // namespace
