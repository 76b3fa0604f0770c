// The frame counter and its readout: windows of at least one second, the rounded
// "FPS: %u" text, showing and hiding, and the average since start.
#include <string>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

class FpsTest : public vt::EngineTest {
 protected:
  // One iteration of a game loop: the frame step, then the counter.
  void counted_frame(double seconds) {
    frame(seconds);
    fps_update();
  }
  std::string readout_text() const {
    if (!engine.fps_sprite || !engine.fps_sprite->texture) return "";
    return engine.fps_sprite->texture->lookup_key;
  }
};

TEST_F(FpsTest, QuarterSecondFramesCloseAWindowOfFourFramesOnTheFourth) {
  for (int i = 0; i < 3; ++i) counted_frame(0.25);
  EXPECT_EQ(fps_current(), 0.0) << "no window has closed yet";
  counted_frame(0.25);
  EXPECT_DOUBLE_EQ(fps_current(), 4.0);
  EXPECT_DOUBLE_EQ(fps_average(), 4.0);
}

TEST_F(FpsTest, AWindowThatRunsOverIsNotCarriedIntoTheNext) {
  fps_show();
  EXPECT_EQ(readout_text(), "FPS: 0") << "shown before any window closed";
  for (int i = 0; i < 4; ++i) counted_frame(0.3);
  EXPECT_DOUBLE_EQ(fps_current(), 4 / 1.2);
  EXPECT_EQ(readout_text(), "FPS: 3");

  // The next window starts at 0 s, not at the 0.2 s left over: three more frames of
  // 0.3 s make 0.9 s and close nothing.
  for (int i = 0; i < 3; ++i) counted_frame(0.3);
  EXPECT_DOUBLE_EQ(fps_current(), 4 / 1.2);
  counted_frame(0.5);
  EXPECT_DOUBLE_EQ(fps_current(), 4 / 1.4);
  fps_hide();
}

TEST_F(FpsTest, TheReadoutShowsTheRateRoundedHalfAway) {
  const struct {
    double fps;
    const char* text;
  } cases[] = {{59.5, "FPS: 60"}, {59.49, "FPS: 59"}, {0.0, "FPS: 0"}, {1499.7, "FPS: 1500"}};
  for (const auto& c : cases) {
    engine.fps = c.fps;
    fps_show();
    EXPECT_EQ(readout_text(), c.text) << c.fps;
    fps_hide();
  }
}

TEST_F(FpsTest, ShowingAndHidingAreIdempotent) {
  fps_hide();  // nothing to hide
  EXPECT_EQ(engine.sprites.count, 0u);

  fps_show();
  Sprite* readout = engine.fps_sprite;
  fps_set_shown(true);
  EXPECT_EQ(engine.sprites.count, 1u);
  EXPECT_EQ(engine.fps_sprite, readout);

  fps_set_shown(false);
  EXPECT_EQ(engine.sprites.count, 0u);
  EXPECT_EQ(engine.fps_sprite, nullptr);
  fps_hide();
  EXPECT_EQ(engine.sprites.count, 0u);
}

TEST_F(FpsTest, TheAverageBeforeAnyFrameIsZero) {
  EXPECT_EQ(fps_average(), 0.0);
  counted_frame(0.5);
  counted_frame(0.5);
  counted_frame(1.0);
  EXPECT_DOUBLE_EQ(fps_average(), 1.5);
}

// The readout is a black box on the front layer: a red sprite covering the window on
// layer 1 does not show through it, and it is drawn beside it elsewhere.
TEST_F(FpsTest, TheReadoutIsDrawnInFrontOfEverythingElse) {
  Sprite* backdrop = sprite_create(nullptr, nullptr);
  backdrop->w = backdrop->h = 1.0;
  backdrop->fill = Colour{255, 0, 0, 255};
  backdrop->layer = 1;
  fps_show();
  frame();

  vt::Rgba red{255, 0, 0, 255};
  EXPECT_EQ(pixel(window_w() / 2, window_h() / 2), red);
  // Left of the text, inside the white frame: the black fill.
  vt::Rgba inside = pixel(2, window_h() / 40);
  EXPECT_NE(inside, red);
  EXPECT_EQ(inside.r, inside.g) << "black or white, never tinted by the backdrop";
  fps_hide();
  sprite_destroy(backdrop);
}

}  // namespace
