// Frame animations: the three modes advanced by the frame step's time, pause, frame and
// rate changes, the end callback through the deferred calls, what the sprite and the body
// show, and what happens when the sprite, the body or the sheet goes first.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

namespace {

// A sheet of four 8 by 8 frames in a row.
class AnimationTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    vt::EngineTest::SetUp();
    std::vector<uint32_t> pixels(32 * 8, 0xFFFFFFFF);
    texture = texture_from_pixels(32, 8, pixels.data(), 1);
    sheet = sheet_create_grid(texture, 8, 8, 0, 0);
    ASSERT_NE(sheet, nullptr);
    sprite = sprite_create(nullptr, nullptr);
  }
  // The sheet frames shown over frames of `seconds` each, one per frame.
  std::vector<uint32_t> play(Animation* a, int frames, double seconds) {
    std::vector<uint32_t> shown;
    for (int i = 0; i < frames; ++i) {
      frame(seconds);
      shown.push_back(animation_current_frame(a));
    }
    return shown;
  }
  Texture* texture = nullptr;
  Sheet* sheet = nullptr;
  Sprite* sprite = nullptr;
};

using Frames = std::vector<uint32_t>;

// At 10 frames per second, frames of 0.17 s move one frame or two, the time left over
// carried into the next: 1, 2, 2, 1, 2, 2, 1 frames.
TEST_F(AnimationTest, TheModesStepByTheFrameStepsTime) {
  const uint32_t order[] = {0, 1, 2, 3};
  struct Case {
    const char* name;
    uint8_t mode;
    Frames shown;
  } cases[] = {
      {"loop", ANIMATION_LOOP, {1, 3, 1, 2, 0, 2, 3}},
      {"once", ANIMATION_ONCE, {1, 3, 3, 3, 3, 3, 3}},
      {"back and forth", ANIMATION_BACK_AND_FORTH, {1, 3, 1, 0, 2, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Animation* a = animation_create(sheet, order, 4, 10, c.mode);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(animation_current_frame(a), 0u);
    EXPECT_EQ(play(a, 7, 0.17), c.shown);
    animation_destroy(a);
  }
}

TEST_F(AnimationTest, TheSpriteAndTheBodyShowTheFrame) {
  Body* body = body_create(nullptr);
  const uint32_t order[] = {2, 1};
  Animation* a = animation_create(sheet, order, 2, 10, ANIMATION_LOOP);
  a->sprite = sprite;
  a->body = body;
  frame(0.01);
  EXPECT_EQ(sprite->texture, texture);
  EXPECT_EQ(sprite->source.x, 16);
  EXPECT_EQ(body->source.x, 16);
  EXPECT_EQ(body->texture, texture);
  frame(0.1);
  EXPECT_EQ(sprite->source.x, 8);
  EXPECT_EQ(sprite->source.w, 8);

  // A destroyed sprite or body is forgotten; the animation goes on.
  sprite_destroy(sprite);
  body_destroy(body);
  EXPECT_EQ(a->sprite, nullptr);
  EXPECT_EQ(a->body, nullptr);
  frame(0.1);
  EXPECT_EQ(animation_current_frame(a), 2u);
}

TEST_F(AnimationTest, PauseFrameAndRateAreTheGamesToChange) {
  Animation* a = animation_create(sheet, nullptr, 0, 10, ANIMATION_LOOP);
  ASSERT_EQ(a->frame_count, 4u) << "no list: every frame of the sheet";
  frame(0.06);
  animation_set_paused(a, true);
  EXPECT_EQ(play(a, 3, 0.12), (Frames{0, 0, 0}));
  animation_set_paused(a, false);
  frame(0.06);  // with the 0.06 s spent before the pause
  EXPECT_EQ(animation_current_frame(a), 1u);

  animation_set_frame(a, 3);
  EXPECT_EQ(animation_current_frame(a), 3u);
  animation_set_frame(a, 99);  // past the end: the last frame
  EXPECT_EQ(animation_current_frame(a), 3u);
  frame(0.05);
  animation_set_fps(a, 20);  // the 0.05 s already spent is a whole frame at 20 per second
  frame(0.001);
  EXPECT_EQ(animation_current_frame(a), 0u);
  animation_set_fps(a, 0);
  EXPECT_EQ(play(a, 2, 1.0), (Frames{0, 0})) << "a rate of 0 stands still";
}

TEST_F(AnimationTest, FramesOutsideTheSheetAreRefused) {
  const uint32_t bad[] = {0, 4};
  EXPECT_EQ(animation_create(sheet, bad, 2, 10, ANIMATION_LOOP), nullptr);
  EXPECT_EQ(animation_create(sheet, bad, 0, 10, ANIMATION_LOOP), nullptr);
  EXPECT_EQ(animation_create(nullptr, nullptr, 0, 10, ANIMATION_LOOP), nullptr);
}

int ends = 0;
void count_end(Animation*) { ++ends; }
void destroy_on_end(Animation* a) {
  ++ends;
  animation_destroy(a);
}

// The callback runs once, at the end of the frame in which the last frame's time ran out
// (after everything the frame drew), and may destroy the animation.
TEST_F(AnimationTest, AOnceThroughAnimationCallsItsEndOnceAtTheEndOfTheFrame) {
  ends = 0;
  const uint32_t order[] = {0, 1};
  Animation* a = animation_create(sheet, order, 2, 10, ANIMATION_ONCE);
  a->on_end = count_end;
  frame(0.12);
  EXPECT_EQ(ends, 0);
  frame(0.12);
  EXPECT_TRUE(a->ended);
  EXPECT_EQ(ends, 1);
  play(a, 3, 0.12);
  EXPECT_EQ(ends, 1);

  // Set back to a frame, it plays again and ends again.
  animation_set_frame(a, 0);
  a->on_end = destroy_on_end;
  frame(0.25);
  EXPECT_EQ(ends, 2);

  // Destroyed before the end of the frame that ended it, it is never called.
  Animation* b = animation_create(sheet, order, 2, 10, ANIMATION_ONCE);
  b->on_end = count_end;
  animations_advance(1.0);
  animation_destroy(b);
  run_deferred_calls();
  EXPECT_EQ(ends, 2);
}

// A destroyed sheet stops its animations; the sprite keeps showing the frame it had.
TEST_F(AnimationTest, ASheetDestroyedFirstStopsItsAnimations) {
  Animation* a = animation_create(sheet, nullptr, 0, 10, ANIMATION_LOOP);
  a->sprite = sprite;
  frame(0.12);
  sheet_destroy(sheet);
  EXPECT_EQ(a->sheet, nullptr);
  frame(0.5);
  EXPECT_EQ(animation_current_frame(a), 1u);
  EXPECT_EQ(sprite->source.x, 8);
  // The animation itself is left for shutdown to free.
}

}  // namespace
