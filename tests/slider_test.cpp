// Sliders: where a position puts the knob or the bar and what value it gives, the
// round trip from a value to a position and back in every direction, and the drag
// that the frame step feeds from the mouse.
#include "engine/scene/slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/sprite.h"
#include "tests/support/harness.h"

namespace {

constexpr double kEps = 1e-9;

class SliderTest : public vt::EngineTest {
 protected:
  // A slider over a track and a knob placed at the given rectangles.
  Slider* make(double tx, double ty, double tw, double th, double kx, double ky, double kw,
               double kh, bool vertical, bool fill_bar, bool inverted, double min = 0,
               double max = 1) {
    Sprite* track = sprite_create(nullptr, nullptr);
    sprite_set_rect(track, tx, ty, tw, th);
    Sprite* knob = sprite_create(nullptr, nullptr);
    sprite_set_rect(knob, kx, ky, kw, kh);
    Slider* s = slider_create(track, knob, vertical, fill_bar, inverted);
    s->min = min;
    s->max = max;
    return s;
  }
  // The horizontal knob slider of the examples: track x 0.1 w 0.8, knob w 0.1.
  Slider* horizontal_knob(bool inverted, double min, double max) {
    return make(0.1, 0.4, 0.8, 0.1, 0.1, 0.4, 0.1, 0.1, false, false, inverted, min, max);
  }
  // The audio page's bar: track and bar both at x 0.3 w 0.4.
  Slider* horizontal_bar() {
    return make(0.3, 0.36, 0.4, 0.075, 0.3, 0.36, 0.4, 0.075, false, true, false);
  }
};

int change_calls = 0;
void count_change(Slider*) { ++change_calls; }

// ---- knob sliders ---------------------------------------------------------------

TEST_F(SliderTest, KnobCentreFollowsThePositionButStaysOnTheTrack) {
  struct Case {
    double position, value, knob_x;
  } cases[] = {
      {0.5, 0.5, 0.45},   // the middle
      {0.12, 0.0, 0.1},   // left of lo (0.15): the knob rests at the track's start
      {0.9, 1.0, 0.8},    // right of hi (0.85): the knob rests at the track's end
      {0.15, 0.0, 0.1},   // exactly lo
      {0.85, 1.0, 0.8},   // exactly hi
  };
  Slider* s = horizontal_knob(false, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    slider_set_from_position(s, c.position);
    EXPECT_NEAR(s->value, c.value, kEps);
    EXPECT_NEAR(s->knob->x, c.knob_x, kEps);
    EXPECT_NEAR(s->knob->w, 0.1, kEps) << "a knob keeps its length";
  }
}

TEST_F(SliderTest, InvertedKnobRunsFromMaxOnTheLeftToMinOnTheRight) {
  struct Case {
    double position, value;
  } cases[] = {{0.5, 2.0}, {0.9, 1.0}, {0.12, 3.0}};
  Slider* s = horizontal_knob(true, 1, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    slider_set_from_position(s, c.position);
    EXPECT_NEAR(s->value, c.value, kEps);
  }
}

TEST_F(SliderTest, KnobLongerThanTheTrackEndsAtHi) {
  // lo = 0.1 + 0.3 = 0.4 and hi = 0.3 - 0.3 = 0.0: the "beyond hi" test comes first.
  Slider* s = make(0.1, 0.4, 0.2, 0.1, 0.1, 0.4, 0.6, 0.1, false, false, false);
  slider_set_from_position(s, 0.2);
  EXPECT_NEAR(s->value, 1.0, kEps);
  EXPECT_NEAR(s->knob->x, 0.0 - 0.3, kEps);
}

TEST_F(SliderTest, PositionsWithoutAProportionGiveTheLowEnd) {
  // A knob exactly as long as its track has no room to move, and a position that is not
  // a number has no place on the track: both give min rather than a value of NaN.
  Slider* full = make(0.1, 0.4, 0.2, 0.1, 0.1, 0.4, 0.2, 0.1, false, false, false, 2, 5);
  slider_set_from_position(full, 0.2);
  EXPECT_EQ(full->value, 2.0);
  EXPECT_NEAR(full->knob->x, 0.1, kEps);

  Slider* knob = horizontal_knob(false, 0, 1);
  slider_set_from_position(knob, NAN);
  EXPECT_EQ(knob->value, 0.0);
  EXPECT_NEAR(knob->knob->x, 0.1, kEps);

  Slider* bar = horizontal_bar();
  slider_set_value(bar, NAN);
  EXPECT_EQ(bar->value, 0.0);
  EXPECT_EQ(bar->knob->w, 0.0);

  Slider* flat = make(0.3, 0.36, 0.0, 0.075, 0.3, 0.36, 0.0, 0.075, false, true, false);
  slider_set_from_position(flat, 0.3);
  EXPECT_EQ(flat->value, 0.0);
}

// ---- fill bars ----------------------------------------------------------------------

TEST_F(SliderTest, HorizontalBarGrowsRightFromItsStartEdge) {
  struct Case {
    double position, width, value;
  } cases[] = {
      {0.6, 0.3, 0.75},   // the bar's far edge follows the mouse
      {0.95, 0.4, 1.0},   // past the end: full length
      {0.2, 0.0, 0.0},    // before the start: empty
  };
  Slider* s = horizontal_bar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    slider_set_from_position(s, c.position);
    EXPECT_NEAR(s->knob->w, c.width, kEps);
    EXPECT_NEAR(s->knob->x, 0.3, kEps) << "the start edge stays put";
    EXPECT_NEAR(s->value, c.value, kEps);
  }
}

TEST_F(SliderTest, SetValuePlacesTheAudioBar) {
  Slider* s = horizontal_bar();
  slider_set_value(s, 0.75);
  EXPECT_NEAR(s->knob->w, 0.3, kEps);
  EXPECT_NEAR(s->knob->x, 0.3, kEps);
  EXPECT_NEAR(s->value, 0.75, kEps);
}

TEST_F(SliderTest, VerticalBarGrowsUpFromTheTracksBottom) {
  Slider* s = make(0.4, 0.2, 0.1, 0.5, 0.4, 0.2, 0.1, 0.5, true, true, false, 2, 7);
  slider_set_from_position(s, 0.3);
  EXPECT_NEAR(s->knob->h, 0.4, kEps);
  EXPECT_NEAR(s->knob->y, 0.3, kEps);
  EXPECT_NEAR(s->value, 2 + 0.8 * 5, kEps);
}

TEST_F(SliderTest, InvertedHorizontalBarGrowsLeftFromTheTracksEnd) {
  Slider* s = make(0.3, 0.36, 0.4, 0.075, 0.3, 0.36, 0.4, 0.075, false, true, true);
  slider_set_from_position(s, 0.4);
  EXPECT_NEAR(s->knob->w, 0.3, kEps);
  EXPECT_NEAR(s->knob->x, 0.4, kEps);
  EXPECT_NEAR(s->value, 0.75, kEps) << "the bar's length is the value";
}

// ---- the round trip, every direction ---------------------------------------------

TEST_F(SliderTest, SetValueThenReadingValueGivesItBackInAllEightDirections) {
  for (int bits = 0; bits < 8; ++bits) {
    bool vertical = bits & 1, fill_bar = bits & 2, inverted = bits & 4;
    SCOPED_TRACE(testing::Message() << "vertical " << vertical << ", fill_bar " << fill_bar
                                    << ", inverted " << inverted);
    // Track and knob start at the same edge, as a creator places them.
    Slider* s = vertical ? make(0.45, 0.1, 0.1, 0.8, 0.45, 0.1, 0.1, 0.2, true, fill_bar,
                                inverted, 1, 3)
                         : make(0.1, 0.45, 0.8, 0.1, 0.1, 0.45, 0.2, 0.1, false, fill_bar,
                                inverted, 1, 3);
    for (double v : {1.0, 1.25, 2.0, 2.9, 3.0}) {
      slider_set_value(s, v);
      EXPECT_NEAR(s->value, v, kEps) << "value " << v;
    }
    // Outside the range the value is clamped to the nearer bound.
    slider_set_value(s, 5.0);
    EXPECT_NEAR(s->value, 3.0, kEps);
    slider_set_value(s, -1.0);
    EXPECT_NEAR(s->value, 1.0, kEps);
    slider_destroy(s);
  }
}

TEST_F(SliderTest, PlainVerticalKnobHasMinAtTheBottom) {
  Slider* s = make(0.45, 0.1, 0.1, 0.8, 0.45, 0.1, 0.1, 0.1, true, false, false);
  slider_set_from_position(s, 0.88);
  EXPECT_NEAR(s->value, 0.0, kEps);
  EXPECT_NEAR(s->knob->y, 0.8, kEps);
  slider_set_from_position(s, 0.12);
  EXPECT_NEAR(s->value, 1.0, kEps);
  EXPECT_NEAR(s->knob->y, 0.1, kEps);
}

TEST_F(SliderTest, OperationsOnNoSliderDoNothing) {
  EXPECT_EQ(slider_set_from_position(nullptr, 0.5), nullptr);
  EXPECT_EQ(slider_set_value(nullptr, 0.5), nullptr);
  slider_destroy(nullptr);
}

// ---- grabbing and dragging ---------------------------------------------------------

TEST_F(SliderTest, ClickOnTheTrackMovesTheKnobAtOnceAndTheDragFollowsTheMouse) {
  change_calls = 0;
  Slider* s = horizontal_knob(false, 0, 1);
  s->on_change = count_change;
  slider_set_value(s, 0);

  mouse_down(0.5, 0.45);
  frame();
  EXPECT_EQ(engine.active_slider, s);
  EXPECT_NEAR(s->value, 0.5, 0.01) << "the frame of the click already feeds the slider";
  int after_click = change_calls;
  EXPECT_GE(after_click, 1);

  frame();  // the button is held and the mouse did not move: fed again all the same
  EXPECT_EQ(change_calls, after_click + 1);

  move_mouse(0.85, 0.9);  // off the track: the drag goes on along x
  frame();
  EXPECT_NEAR(s->value, 1.0, 0.01);

  mouse_up(0.15, 0.9);
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);
  EXPECT_NEAR(s->value, 0.0, 0.01) << "the release position is applied once more";
}

TEST_F(SliderTest, ReleasingAnyButtonEndsTheDrag) {
  Slider* s = horizontal_knob(false, 0, 1);
  slider_set_value(s, 0);
  mouse_down(0.5, 0.45);
  frame();
  ASSERT_EQ(engine.active_slider, s);
  mouse_up(0.5, 0.45, 3);
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);
}

TEST_F(SliderTest, TwoSlidersSharingATrackTheLaterOneIsGrabbed) {
  Slider* first = horizontal_knob(false, 0, 1);
  Sprite* knob = sprite_create(nullptr, nullptr);
  sprite_set_rect(knob, 0.1, 0.4, 0.1, 0.1);
  Slider* second = slider_create(first->track, knob, false, false, false);

  mouse_down(0.7, 0.45);  // on the shared track, away from both knobs
  frame();
  EXPECT_EQ(engine.active_slider, second);
}

TEST_F(SliderTest, DestroyingTheDraggedSliderEndsTheDragAndFreesItsPlace) {
  int behind_clicks = 0;
  static int* counter = nullptr;
  counter = &behind_clicks;
  Sprite* behind = sprite_create(nullptr, nullptr);
  sprite_set_rect(behind, 0, 0, 1, 1);
  behind->layer = 9;
  behind->on_click = [](Sprite*) { ++*counter; };

  Slider* s = horizontal_knob(false, 0, 1);
  mouse_down(0.5, 0.45);
  frame();
  ASSERT_EQ(engine.active_slider, s);
  EXPECT_EQ(behind_clicks, 0);

  slider_destroy(s);
  EXPECT_EQ(engine.active_slider, nullptr);
  frame();  // nothing feeds a freed slider
  mouse_up(0.5, 0.45);
  frame();

  click(0.5, 0.45);
  frame();
  EXPECT_EQ(behind_clicks, 1) << "with both sprites gone the click reaches what lies behind";
}

}  // namespace
