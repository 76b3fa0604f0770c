// The frame step: how it measures time, when it runs the periodic upkeep, how it paces
// frames while the window is in the background, the window's height-to-width ratio,
// the quit flag and the drawing hooks. The engine runs headless with the test's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/texture.h"
#include "tests/support/harness.h"

namespace {

using FrameTest = vt::EngineTest;

// ---- measuring ------------------------------------------------------------------

TEST_F(FrameTest, FrameDeltaIsTheTimeBetweenFrameStarts) {
  // The first frame measures from the end of engine_init.
  advance_clock(0.3);
  frame(0.2);
  EXPECT_NEAR(engine_frame_delta(), 0.5, 1e-9);

  frame(0.004);
  EXPECT_NEAR(engine_frame_delta(), 0.004, 1e-9);
}

TEST_F(FrameTest, ACounterThatWrapsAroundStillGivesThePositiveDelta) {
  frame();
  // Pretend the previous frame read the counter half a second before it wrapped to 0.
  engine.last_counter = engine_counter_now() - 500'000'000u;  // the test clock ticks 1e9/s
  frame(0);
  EXPECT_NEAR(engine_frame_delta(), 0.5, 1e-9);
}

// ---- periodic upkeep ------------------------------------------------------------------

// An image texture that no sprite shows: only the full collection pass of the periodic
// upkeep frees it, at the end of the frame that ran the upkeep.
class UpkeepTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    vt::EngineTest::SetUp();
    set_window_size(160, 90);  // many frames: keep them cheap
    ASSERT_NE(texture_from_image("arrow_up.png"), nullptr);
  }
  bool image_still_cached() const { return engine.textures.count == 1; }
};

TEST_F(UpkeepTest, RunsOnTheFrameThatReachesTheIntervalOf20Seconds) {
  for (int i = 1; i < 1200; ++i) frame(1.0 / 60);
  EXPECT_TRUE(image_still_cached()) << "1199 frames of 1/60 s are less than 20 s";
  EXPECT_GT(engine.collect_timer, 19.9);

  frame(1.0 / 60);
  EXPECT_FALSE(image_still_cached()) << "the 1200th frame reaches 20 s";
  EXPECT_EQ(engine.collect_timer, 0.0);
}

TEST_F(UpkeepTest, TheTimerRestartsFromZeroNotFromTheExcess) {
  for (int i = 0; i < 28; ++i) frame(0.7);  // 19.6 s
  EXPECT_TRUE(image_still_cached());
  frame(0.7);  // 20.3 s: upkeep, and the 0.3 s beyond 20 are dropped
  EXPECT_FALSE(image_still_cached());
  frame(0.7);
  EXPECT_NEAR(engine.collect_timer, 0.7, 1e-9);
}

TEST_F(UpkeepTest, ReachingTheIntervalExactlyIsEnough) {
  engine_set_collect_interval(0.5);
  frame(0.25);
  EXPECT_TRUE(image_still_cached());
  frame(0.25);  // 0.25 + 0.25 is exactly 0.5
  EXPECT_FALSE(image_still_cached());
}

TEST_F(UpkeepTest, AnIntervalOfZeroOrLessRunsItOnEveryFrame) {
  for (double interval : {0.0, -5.0}) {
    SCOPED_TRACE(interval);
    engine_set_collect_interval(interval);
    engine_set_collect_every_frame(true);
    ASSERT_NE(texture_from_image("arrow_down.png"), nullptr);
    frame(0.001);
    EXPECT_EQ(engine.textures.count, 0u) << "the full pass ran on the very next frame";
    for (int i = 0; i < 3; ++i) {
      frame(0.001);
      EXPECT_EQ(engine.collect_timer, 0.0);
    }
  }
}

TEST_F(UpkeepTest, CollectEveryFrameFreesOnlyPixelTexturesBetweenUpkeeps) {
  const uint8_t rgba[4] = {255, 0, 0, 255};
  ASSERT_NE(texture_from_pixels(1, 1, rgba, 1), nullptr);
  ASSERT_EQ(engine.textures.count, 2u);

  frame(0.01);
  EXPECT_EQ(engine.textures.count, 2u) << "off by default: nothing collected";

  engine_set_collect_every_frame(true);
  frame(0.01);
  ASSERT_EQ(engine.textures.count, 1u) << "the pixel texture is gone";
  EXPECT_TRUE(texture_is_pixels(ptrlist_at<Texture>(engine.textures, 0)) == false)
      << "the image texture waits for the periodic upkeep";
}

// ---- focus and background pacing ---------------------------------------------------

struct PacingCase {
  const char* name;
  bool focused;
  uint8_t previous_delay;  // how long the previous frame slept, ms
  double frame_delta;      // seconds, including that sleep
  int expected_sleep;      // ms, or -1 for no sleep at all
  uint8_t expected_delay;
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }

class PacingTest : public vt::EngineTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PacingTest, SleepsWhatIsLeftOf50MsOnlyInTheBackground) {
  const PacingCase& c = GetParam();
  frame();  // the frame after start-up, whatever it measures
  set_focus(c.focused);
  engine.pacing_delay = c.previous_delay;
  size_t sleeps_before = sleeps().size();

  frame(c.frame_delta);

  EXPECT_EQ(engine_has_focus(), c.focused);
  EXPECT_EQ(engine.pacing_delay, c.expected_delay);
  if (c.expected_sleep < 0) {
    EXPECT_EQ(sleeps().size(), sleeps_before) << "no sleep";
  } else {
    ASSERT_EQ(sleeps().size(), sleeps_before + 1);
    EXPECT_EQ(sleeps().back(), uint32_t(c.expected_sleep));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PacingTest,
    ::testing::Values(
        // 20 ms of work in the background: sleep the other 30.
        PacingCase{"Background20Ms", false, 0, 0.020, 30, 30},
        // The frame after it measures 20 + 30 ms: no sleep, and the delay drops to 0.
        PacingCase{"AfterASleep", false, 30, 0.050, -1, 0},
        PacingCase{"AfterASleepThatOverran", false, 30, 0.052, -1, 0},
        PacingCase{"ExactlyFiftyMs", false, 0, 0.050, -1, 0},
        PacingCase{"ForegroundNeverSleeps", true, 0, 0.001, -1, 0},
        PacingCase{"ForegroundClearsTheDelay", true, 30, 0.001, -1, 0},
        // 40 ms measured of which 30 slept: 10 ms of work, so 40 are left.
        PacingCase{"WorkTimeExcludesThePreviousSleep", false, 30, 0.040, 40, 40},
        // The previous sleep was 10 ms shorter than asked: more than 50 ms is asked.
        PacingCase{"AShortSleepIsMadeUp", false, 30, 0.020, 60, 60},
        // Fractions of a millisecond are cut off, toward zero.
        PacingCase{"TruncatesTowardZero", false, 0, 0.0205, 29, 29},
        // 50 - (1 - 250) = 299 ms; only its low 8 bits are kept: 43.
        PacingCase{"KeepsTheLow8Bits", false, 250, 0.001, 43, 43}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, FocusIsReadAgainOnEveryFrame) {
  set_focus(false);
  frame();
  EXPECT_FALSE(engine_has_focus());
  set_focus(true);
  frame();
  EXPECT_TRUE(engine_has_focus());
}

// ---- window size ----------------------------------------------------------------

TEST_F(FrameTest, HeightPerWidthFollowsTheWindowFromTheNextFrame) {
  frame();
  EXPECT_EQ(engine.frame_w, 1280);
  EXPECT_EQ(engine.frame_h, 720);
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.5625);

  set_window_size(800, 600);
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.5625) << "not before the next frame";
  frame();
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.75);
}

// A window that reports no area (minimised, on some platforms).
void zero_size(SDL_Window*, int* w, int* h) {
  *w = 0;
  *h = 0;
}
void zero_width(SDL_Window*, int* w, int* h) {
  *w = 0;
  *h = 720;
}

TEST_F(FrameTest, AWindowReportingASideOfZeroDividesByNothing) {
  for (auto size : {zero_size, zero_width}) {
    engine_set_window_size_seam(size);
    click(0.5, 0.5);  // the event dispatch turns pixels into window fractions
    frame();
    engine_set_window_size_seam(nullptr);

    EXPECT_TRUE(std::isfinite(engine_height_per_width()));
    EXPECT_GT(engine_height_per_width(), 0.0);
    double x = NAN, y = NAN;
    engine_mouse_position(&x, &y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << x << ", " << y;
  }
  frame();
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.5625) << "back to the real size";
}

// ---- quit flag, hooks, drawing ------------------------------------------------------

std::vector<std::string> hook_calls;
void record(const char* name, SDL_Window* window, SDL_Renderer* renderer) {
  std::string call = name;
  if (window != engine.window) call += " (wrong window)";
  if (renderer != engine.renderer) call += " (wrong renderer)";
  hook_calls.push_back(call);
}
void before_bodies(SDL_Window* w, SDL_Renderer* r) { record("before bodies", w, r); }
void before_sprites(SDL_Window* w, SDL_Renderer* r) { record("before sprites", w, r); }
// Paints the whole frame white, after everything else.
void after_sprites(SDL_Window* w, SDL_Renderer* r) {
  record("after sprites", w, r);
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  SDL_RenderFillRect(r, nullptr);
}

class HookTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    vt::EngineTest::SetUp();
    hook_calls.clear();
  }
  void TearDown() override {
    engine_set_hook_before_bodies(nullptr);
    engine_set_hook_before_sprites(nullptr);
    engine_set_hook_after_sprites(nullptr);
    vt::EngineTest::TearDown();
  }
};

TEST_F(HookTest, HooksAreCalledInDrawingOrderWithTheWindowAndRenderer) {
  // Set in another order than they run.
  engine_set_hook_after_sprites(after_sprites);
  engine_set_hook_before_sprites(before_sprites);
  engine_set_hook_before_bodies(before_bodies);
  frame();
  EXPECT_EQ(hook_calls,
            (std::vector<std::string>{"before bodies", "before sprites", "after sprites"}));

  hook_calls.clear();
  engine_set_hook_before_sprites(nullptr);
  frame();
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"before bodies", "after sprites"}))
      << "a removed hook is no longer called; the others keep theirs";
}

TEST_F(HookTest, EveryFrameStartsFromAClearedWindow) {
  engine_set_hook_after_sprites(after_sprites);
  frame();
  EXPECT_EQ(pixel(10, 10).r, 255);

  engine_set_hook_after_sprites(nullptr);
  frame();
  vt::Rgba cleared = pixel(10, 10);
  EXPECT_EQ(cleared.r, 0);
  EXPECT_EQ(cleared.g, 0);
  EXPECT_EQ(cleared.b, 0);
}

TEST_F(HookTest, AQuitEventSetsTheFlagAndTheFrameIsStillDrawn) {
  engine_set_hook_before_bodies(before_bodies);
  engine_set_hook_after_sprites(after_sprites);
  frame();
  EXPECT_FALSE(engine_quit_requested());
  hook_calls.clear();

  quit_event();
  frame();

  EXPECT_TRUE(engine_quit_requested());
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"before bodies", "after sprites"}));
  EXPECT_EQ(pixel(10, 10).r, 255) << "the frame was drawn to its end";

  frame();
  EXPECT_TRUE(engine_quit_requested()) << "the engine never clears the flag itself";
  engine_cancel_quit();
  EXPECT_FALSE(engine_quit_requested());
  engine_request_quit(nullptr);
  EXPECT_TRUE(engine_quit_requested());
}

// ---- the frame hook -------------------------------------------------------------------

// The frame hook notes each call with the frame's time; a click callback runs two frames of
// its own while it waits, as the key bind editor does.
std::vector<double> frame_hook_deltas;
void note_frame(void) {
  hook_calls.push_back("frame hook");
  frame_hook_deltas.push_back(engine_frame_delta());
}
void wait_two_frames(Sprite*) {
  hook_calls.push_back("click");
  for (int i = 0; i < 2; ++i) engine_frame();
  hook_calls.push_back("click done");
}

TEST_F(HookTest, TheFrameHookEndsEveryFrameTheNestedOnesIncluded) {
  frame_hook_deltas.clear();
  engine_set_frame_hook(note_frame);
  engine_set_hook_after_sprites(after_sprites);
  frame(0.25);
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"after sprites", "frame hook"}));
  ASSERT_EQ(frame_hook_deltas.size(), 1u);
  EXPECT_NEAR(frame_hook_deltas[0], 0.25, 1e-9) << "the time of the frame just run";

  // Each frame the callback runs is a whole frame and ends with the hook; the outer frame
  // ends with it once more when the callback has returned.
  hook_calls.clear();
  Sprite* button = sprite_create(nullptr, nullptr);
  sprite_set_rect(button, 0, 0, 1, 1);
  button->on_click = wait_two_frames;
  click(0.5, 0.5);
  frame();
  EXPECT_EQ(hook_calls,
            (std::vector<std::string>{"click", "after sprites", "frame hook", "after sprites",
                                      "frame hook", "click done", "after sprites",
                                      "frame hook"}));

  hook_calls.clear();
  engine_set_frame_hook(nullptr);
  frame();
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"after sprites"})) << "removed";
  sprite_destroy(button);
}

}  // namespace
