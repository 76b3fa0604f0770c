// The camera: how the view size spans the window in each fit mode and window shape, the
// mouse in world units, the conversions between sprites and world boxes, and debug
// points and lines read back from the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr vt::Rgba kBlack{0, 0, 0, 255};
constexpr vt::Rgba kWhite{255, 255, 255, 255};

// A 1280 by 720 window unless a test resizes it.
class CameraTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 1280 720 0 1 1.0"); }
  // Resizes the window and runs a frame so that the camera sees the new shape.
  void window(int w, int h) {
    set_window_size(w, h);
    frame();
  }
  int white_pixels() const {
    int n = 0;
    for (const vt::Rgba& p : pixels()) n += p == kWhite;
    return n;
  }
};

// From engine_init on, before any frame, the window's shape and the camera's view are
// those of the window as opened: a program can size its texts and place its world at
// start-up. A 1280 by 720 window shows 10 world units across its height (the shorter side).
TEST_F(CameraTest, TheWindowShapeAndTheViewHoldBeforeTheFirstFrame) {
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.5625);
  double w = 0, h = 0;
  camera_view_extents(&w, &h);
  EXPECT_DOUBLE_EQ(h, 10);
  EXPECT_DOUBLE_EQ(w, 10 / 0.5625);
  EXPECT_EQ(engine.frame_w, 1280);
  EXPECT_EQ(engine.frame_h, 720);
  // A sprite kept at the window's proportions is where it will be drawn.
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, 0.4, 0.4, 0.2, 0.2);
  EXPECT_TRUE(sprite_hit(sprite, 0.5, 0.5));
  sprite_destroy(sprite);
}

// In every mode the extents keep the window's proportions; the mode picks the side
// the view size spans.
TEST_F(CameraTest, FitModesInAWideAndATallWindow) {
  struct Case {
    int w, h;
    uint8_t mode;
    double view_w, view_h;
  };
  const Case cases[] = {
      {1280, 720, 0, 10, 5.625},      {1280, 720, 1, 160.0 / 9, 10}, {1280, 720, 2, 10, 5.625},
      {1280, 720, 3, 160.0 / 9, 10},  {1280, 720, 7, 160.0 / 9, 10}, {720, 1280, 0, 10, 160.0 / 9},
      {720, 1280, 1, 5.625, 10},      {720, 1280, 2, 5.625, 10},     {720, 1280, 3, 10, 160.0 / 9},
      {720, 1280, 200, 10, 160.0 / 9}, {500, 500, 1, 10, 10},         {500, 500, 3, 10, 10},
  };
  for (const Case& c : cases) {
    camera_set_fit(c.mode);
    window(c.w, c.h);
    double w = 0, h = 0;
    camera_view_extents(&w, &h);
    EXPECT_NEAR(w, c.view_w, 1e-12) << c.w << "x" << c.h << " mode " << int(c.mode);
    EXPECT_NEAR(h, c.view_h, 1e-12) << c.w << "x" << c.h << " mode " << int(c.mode);
  }
}

TEST_F(CameraTest, SettersStoreAndExtentsFollowAtTheNextFrame) {
  camera_set_x(3);
  camera_set_y(-4);
  camera_set_size(20);
  EXPECT_EQ(camera_get_x(), 3);
  EXPECT_EQ(camera_get_y(), -4);
  EXPECT_EQ(camera_get_size(), 20);
  double w = -1;
  camera_view_extents(&w, nullptr);
  EXPECT_NEAR(w, 10 * 1280.0 / 720, 1e-12);  // the view of start-up until the next frame
  frame();
  camera_view_extents(&w, nullptr);
  EXPECT_NEAR(w, 20 * 1280.0 / 720, 1e-12);
}

TEST_F(CameraTest, MouseInWorldUnits) {
  move_mouse(0, 0);
  frame();
  double x = 0, y = 0;
  camera_mouse_world(&x, &y);
  EXPECT_NEAR(x, -80.0 / 9, 1e-12);
  EXPECT_NEAR(y, 5, 1e-12);

  camera_set_x(1);
  camera_set_y(2);
  move_mouse(0.75, 0.5);
  frame();
  camera_mouse_world(&x, nullptr);
  camera_mouse_world(nullptr, &y);
  EXPECT_NEAR(x, 1 + 40.0 / 9, 1e-12);
  EXPECT_NEAR(y, 2, 1e-12);
}

// The geometry fields that sprites and world boxes share: x, y, w, h and the pivot, and
// the rotation flags as the box in SpriteAndWorldBoxConvertBothWays sets them.
template <typename Record>
void expect_geometry(const Record& r, const std::array<double, 6>& want) {
  const double got[6] = {r.x, r.y, r.w, r.h, r.pivot_x, r.pivot_y};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "field " << i;
  EXPECT_TRUE(r.rotated);
  EXPECT_FALSE(r.pivot_at_centre);
}

TEST_F(CameraTest, SpriteAndWorldBoxConvertBothWays) {
  window(1000, 1000);
  Body box;
  box.x = 0;
  box.y = 0;
  box.w = 2;
  box.h = 2;
  box.rotated = true;
  box.angle = 30;
  box.pivot_at_centre = false;
  box.pivot_x = 2.5;  // the right quarter line of the window
  box.pivot_y = 2.5;  // the upper quarter line
  Sprite sprite;
  sprite.layer = 9;
  camera_world_to_sprite(&box, &sprite);
  expect_geometry(sprite, {0.4, 0.4, 0.2, 0.2, 0.75, 0.25});
  EXPECT_EQ(sprite.angle, 30);
  EXPECT_EQ(sprite.layer, 9);  // nothing else changes

  Body back;
  camera_sprite_to_world(&sprite, &back);
  expect_geometry(back, {0, 0, 2, 2, 2.5, 2.5});
  EXPECT_EQ(back.angle, 30);
}

TEST_F(CameraTest, FractionToByte) {
  const struct {
    double value;
    uint8_t byte;
  } cases[] = {{0.5, 127}, {1.0, 255}, {-0.1, 0}, {2, 255}, {0, 0}, {kNaN, 0}, {kInf, 255}, {-kInf, 0}};
  for (const auto& c : cases) EXPECT_EQ(fraction_to_byte(c.value), c.byte) << c.value;
}

// Debug drawing from a hook, read back after the frame: world y 2.5 with a view 10 high
// is a quarter of the window below the top edge.
void draw_debug_marks(SDL_Window*, SDL_Renderer*) {
  debug_set_colour(0xFFFFFFFF);
  debug_point_world(0, 2.5);
  debug_line(0.0, 0.9, 0.5, 0.9);
}

TEST_F(CameraTest, DebugPointAndLinePixels) {
  window(400, 400);
  engine_set_hook_after_sprites(draw_debug_marks);
  frame();
  EXPECT_EQ(pixel(200, 100), kWhite);
  EXPECT_EQ(pixel(200, 99), kBlack);
  EXPECT_EQ(pixel(0, 360), kWhite);
  EXPECT_EQ(pixel(200, 360), kWhite);
  EXPECT_EQ(pixel(201, 360), kBlack);
  EXPECT_EQ(white_pixels(), 1 + 201);
}

// Lines reaching far past the window are drawn where the window shows them: world lines
// of 2 * 10^3 and 2 * 10^8 units (far beyond SDL's integers in pixels), level and slanted.
double line_reach = 0;
void draw_long_lines(SDL_Window*, SDL_Renderer*) {
  debug_set_colour(0xFFFFFFFF);
  debug_line_world(-line_reach, -2.5, line_reach, -2.5);
  debug_line_world(-line_reach, -line_reach, line_reach, line_reach);
}

TEST_F(CameraTest, LongLinesAreDrawnWhereTheWindowShowsThem) {
  window(400, 400);
  engine_set_hook_after_sprites(draw_long_lines);
  for (double reach : {1e3, 1e8}) {
    line_reach = reach;
    frame();
    // World y -2.5 is three quarters down; the slanted line runs corner to corner.
    for (int x : {0, 1, 200, 398, 399}) EXPECT_EQ(pixel(x, 300), kWhite) << reach << " " << x;
    for (int x : {5, 100, 250, 394}) {
      bool near_diagonal = false;
      for (int dy = -1; dy <= 1; ++dy) near_diagonal |= pixel(x, 400 - x + dy) == kWhite;
      EXPECT_TRUE(near_diagonal) << reach << " " << x;
    }
    EXPECT_EQ(pixel(200, 100), kBlack);
  }
}

// Points that cannot be placed draw nothing, and a view size of 0 places no world point.
void draw_unplaceable(SDL_Window*, SDL_Renderer*) {
  debug_set_colour(0xFFFFFFFF);
  debug_point(kNaN, 0.5);
  debug_point(0.5, kInf);
  debug_point(1e300, 0.5);
  debug_line(0.1, 0.1, kNaN, 0.5);
  debug_line(-1e20, 0.5, 0.5, 0.5);
  debug_point_world(0, 0);
  debug_line_world(0, 0, 1, 1);
  debug_point_world(kNaN, 0);
}

TEST_F(CameraTest, UnplaceablePointsDrawNothing) {
  window(400, 400);
  camera_set_size(0);
  engine_set_hook_after_sprites(draw_unplaceable);
  frame();
  frame();
  EXPECT_EQ(white_pixels(), 0);
}

}  // namespace
