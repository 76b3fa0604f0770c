// Bodies on screen: the pixel rectangle with and without keep-aspect, the layer order
// among bodies and against sprites, tints, bodies that cannot be placed, and the texture
// collector, which keeps every texture a body shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/core/texture_collector.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

using vt::Rgba;

constexpr Rgba kNothing{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Texture* solid_texture(Rgba c) {
  const uint32_t pixel = uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
  return texture_from_pixels(1, 1, &pixel, 1);
}

// A 1000 by 1000 window showing 10 by 10 world units: 100 pixels per unit, the origin
// at the window's centre.
class BodyDrawTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 1000 1000 0 1 1.0"); }
  Body* body_at(double x, double y, double w, double h, Rgba c) {
    Body* b = body_create(solid_texture(c));
    b->x = x;
    b->y = y;
    b->w = w;
    b->h = h;
    return b;
  }
  // The bounding rectangle of the pixels of a colour, and their number.
  struct Area {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
  };
  Area area_of(Rgba c) const {
    Area a;
    const std::vector<Rgba> all = pixels();
    for (int y = 0; y < 1000; ++y) {
      for (int x = 0; x < 1000; ++x) {
        if (!(all[static_cast<size_t>(y) * 1000 + x] == c)) continue;
        a.left = std::min(a.left, x);
        a.top = std::min(a.top, y);
        a.right = std::max(a.right, x);
        a.bottom = std::max(a.bottom, y);
        ++a.count;
      }
    }
    return a;
  }
};

// One pixel wider and higher than the rounded size; keep-aspect centres a square texture.
// The top edge is 0.45 of the window down, which in doubles is a hair less: 449.
TEST_F(BodyDrawTest, PixelRectangleWithAndWithoutKeepAspect) {
  Body* b = body_at(0, 0, 2, 1, kRed);
  frame();
  Area a = area_of(kRed);
  EXPECT_EQ(a.left, 450);
  EXPECT_EQ(a.top, 449);
  EXPECT_EQ(a.count, 101 * 101);
  b->keep_aspect = false;
  frame();
  a = area_of(kRed);
  EXPECT_EQ(a.left, 400);
  EXPECT_EQ(a.top, 449);
  EXPECT_EQ(a.count, 201 * 101);
  // The camera's centre moves the picture at once; its extents follow at the next frame.
  camera_set_x(1);
  frame();
  EXPECT_EQ(area_of(kRed).left, 300);
}

TEST_F(BodyDrawTest, LayersAmongBodiesAndEveryBodyBeforeAnySprite) {
  Body* front = body_at(0, 0, 2, 2, kRed);  // layer 0, made first
  Body* back = body_at(0.5, 0, 2, 2, kGreen);
  back->layer = 5;
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, 0.47, 0.0, 0.06, 1.0);
  sprite->fill = Colour{0, 0, 255, 255};
  sprite->layer = 255;  // even the back layer of sprites covers the front layer of bodies
  frame();
  EXPECT_EQ(pixel(420, 500), kRed);
  EXPECT_EQ(pixel(460, 500), kRed);  // the front body covers the back one
  EXPECT_EQ(pixel(500, 500), kBlue);
  EXPECT_EQ(pixel(640, 500), kGreen);
  front->layer = 6;
  frame();
  EXPECT_EQ(pixel(420, 500), kRed);
  EXPECT_EQ(pixel(460, 500), kGreen);
  EXPECT_EQ(pixel(500, 500), kBlue);
}

TEST_F(BodyDrawTest, TintModulatesTheTexture) {
  Body* b = body_at(0, 0, 2, 2, Rgba{255, 255, 255, 255});
  b->tint = Colour{0, 255, 0, 255};
  frame();
  EXPECT_EQ(pixel(500, 500), kGreen);
}

TEST_F(BodyDrawTest, BodiesThatCannotBePlacedDrawNothing) {
  const double bad[] = {kNaN, kInf, -kInf, 1e300, -1e300};
  for (double v : bad) {
    for (int field = 0; field < 6; ++field) {
      if (field == 4 && std::isfinite(v)) continue;  // any finite angle can be drawn
      Body* b = body_at(0, 0, 2, 2, kRed);
      double* fields[] = {&b->x, &b->y, &b->w, &b->h, &b->angle, &b->pivot_x};
      *fields[field] = v;
      b->rotated = field >= 4;
      b->pivot_at_centre = field != 5;
      b->keep_aspect = field % 2 == 0;
    }
  }
  frame();
  EXPECT_EQ(area_of(kRed).count, 0);
  Body* nothing = body_create(nullptr);  // no texture: nothing drawn
  nothing->w = nothing->h = 4;
  camera_set_size(0);  // every world point undrawable
  Body* fine = body_at(0, 0, 2, 2, kGreen);
  frame();
  frame();
  EXPECT_EQ(area_of(kGreen).count, 0);
  EXPECT_EQ(area_of(kNothing).count, 1000 * 1000);
  (void)fine;
}

// A body turned about a pivot swings round it, counter-clockwise on the screen as in the
// world; about a pivot
// far outside the window a whole turn leaves it in place and a quarter turn out of sight.
TEST_F(BodyDrawTest, BodiesTurnAboutTheirPivot) {
  Body* b = body_at(0, 0, 2, 2, kRed);  // pixels 400 to 600 each way
  b->rotated = true;
  b->pivot_at_centre = false;
  struct Case {
    double pivot_x, angle;
    int red_x, red_y, empty_x, empty_y;  // a pixel that shows the body, one that does not
  };
  const Case cases[] = {
      {1, 90, 650, 650, 450, 500},     // pivot (600, 500): the body now spans y 500 to 700
      {1, -90, 650, 350, 450, 500},    // and the other way y 300 to 500
      {1e9, 0, 450, 450, 350, 350},    // 1e11 pixels away
      {1e9, 360, 450, 450, 350, 350},
      {1e9, 90, -1, -1, 500, 500},
  };
  for (const Case& c : cases) {
    b->pivot_x = c.pivot_x;
    b->angle = c.angle;
    frame();
    if (c.red_x >= 0) {
      EXPECT_EQ(pixel(c.red_x, c.red_y), kRed) << "pivot " << c.pivot_x << ", angle " << c.angle;
    }
    EXPECT_EQ(pixel(c.empty_x, c.empty_y), kNothing)
        << "pivot " << c.pivot_x << ", angle " << c.angle;
  }
}

// A ground reaching far past the window each way is drawn where the window shows it,
// whatever its length, upright or turned a little: a texture of a red and a blue texel
// across a body 1 unit high centred on the origin. Each probe lies a few pixels inside
// or outside the body, along its middle line or near its long edges, with the body
// turned counter-clockwise by its angle.
TEST_F(BodyDrawTest, LongBodiesAreDrawnWhereTheWindowShowsThem) {
  const uint32_t red_blue[2] = {0xFF0000FF, 0x0000FFFF};  // RGBA8888
  Texture* texture = texture_from_pixels(2, 1, red_blue, 1);
  ASSERT_NE(texture, nullptr);
  Body* b = body_create(texture);
  b->h = 1;
  b->keep_aspect = false;
  b->rotated = true;
  const double widths[] = {2, 100, 1000, 1e5, 1e8};
  const double angles[] = {0, 3, -2};
  for (double width : widths) {
    for (double angle : angles) {
      b->w = width;
      b->angle = angle;
      frame();
      const double half_w = width * 50, half_h = 50;  // pixels
      // Counter-clockwise in the world is clockwise by the negated angle on the screen.
      const double c = std::cos(angle * M_PI / 180), s = -std::sin(angle * M_PI / 180);
      for (double along : {-494.0, -300.0, -60.0, 60.0, 300.0, 494.0}) {
        for (double across : {0.0, -45.0, 45.0, -55.0, 55.0}) {
          const double x = 500 + along * c - across * s, y = 500 + along * s + across * c;
          const bool inside = std::fabs(along) < half_w - 3 && std::fabs(across) < half_h - 3;
          const Rgba expected = !inside ? kNothing : along < 0 ? kRed : kBlue;
          EXPECT_EQ(pixel(static_cast<int>(x), static_cast<int>(y)), expected)
              << "width " << width << ", angle " << angle << ", " << along << " along, "
              << across << " across";
        }
      }
    }
  }
  b->w = -1e8;  // a negative width covers nothing, however long
  frame();
  EXPECT_EQ(area_of(kRed).count + area_of(kBlue).count, 0);
}

// A turned body is drawn where its corners are: the corners that collisions, rays and
// point tests use, turned counter-clockwise with y up, are the corners of its picture, at
// 30 and at 135 degrees, about its centre and about a pivot beside it. Probes a little
// inside the corner quad (towards its middle) show the body, and probes a little outside
// the middle of each edge do not.
TEST_F(BodyDrawTest, ATurnedBodyIsDrawnOverItsCorners) {
  Body* b = body_at(0.5, -0.3, 3, 1.5, kRed);
  b->keep_aspect = false;
  b->rotated = true;
  // World to window pixels: 100 per unit, the origin at (500, 500), y down.
  auto px = [](Point p) { return Point{500 + p.x * 100, 500 - p.y * 100}; };
  struct Case {
    double angle;
    bool about_centre;
  };
  for (const Case c : {Case{30, true}, Case{135, true}, Case{30, false}, Case{135, false}}) {
    b->angle = c.angle;
    b->pivot_at_centre = c.about_centre;
    b->pivot_x = 1.5;
    b->pivot_y = 0.5;
    frame();
    const Quad q = body_corners(b);
    const Point corners[4] = {px(q.c0), px(q.c1), px(q.c3), px(q.c2)};  // walked round
    Point middle{0, 0};
    for (const Point& p : corners) {
      middle.x += p.x / 4;
      middle.y += p.y / 4;
    }
    for (int i = 0; i < 4; ++i) {
      const Point& p = corners[i];
      const Point inside{middle.x + (p.x - middle.x) * 0.85, middle.y + (p.y - middle.y) * 0.85};
      EXPECT_EQ(pixel(static_cast<int>(inside.x), static_cast<int>(inside.y)), kRed)
          << "near corner " << i << " at " << c.angle << " degrees";
      const Point& next = corners[(i + 1) % 4];
      const Point edge{(p.x + next.x) / 2, (p.y + next.y) / 2};
      const double dx = edge.x - middle.x, dy = edge.y - middle.y;
      const double length = std::hypot(dx, dy);
      const Point outside{edge.x + dx / length * 4, edge.y + dy / length * 4};
      EXPECT_EQ(pixel(static_cast<int>(outside.x), static_cast<int>(outside.y)), kNothing)
          << "beyond edge " << i << " at " << c.angle << " degrees";
    }
  }
}

// A texture only a body shows survives the collector; once the body is gone it goes.
TEST_F(BodyDrawTest, CollectorSparesBodyTextures) {
  Texture* shown = solid_texture(kRed);
  Body* b = body_create(shown);
  EXPECT_FALSE(texture_is_unreferenced(shown));
  textures_collect();
  pixel_textures_collect();
  run_deferred_calls();
  ASSERT_EQ(engine.textures.count, 1u);
  body_destroy(b);
  textures_collect();
  run_deferred_calls();
  EXPECT_EQ(engine.textures.count, 0u);
}

// A body shows a part of its texture, fitted at the part's proportions, and mirrors it.
TEST_F(BodyDrawTest, APartOfTheTextureShowsAndFlipsMirrorIt) {
  const uint32_t row[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  Body* b = body_create(texture_from_pixels(4, 1, row, 1));
  b->w = 4;
  b->h = 2;
  b->source = TextureRegion{0, 0, 2, 1};  // red, green: twice as wide as high, as the body
  frame();
  Area red = area_of(kRed), green = area_of(kGreen);
  EXPECT_EQ(area_of(kBlue).count, 0);
  EXPECT_EQ(red.left, 300);
  EXPECT_LT(red.right, green.left);
  EXPECT_EQ(red.count + green.count, 401 * 201);
  b->flip = FLIP_HORIZONTAL;
  frame();
  EXPECT_GT(area_of(kRed).left, area_of(kGreen).right);
  // Far larger than the window, the body is drawn span by span: still mirrored.
  b->w = 4e6;
  b->h = 2e6;
  b->x = 1;  // the red and green halves meet one unit right of the window's centre
  frame();
  EXPECT_EQ(pixel(520, 500), kGreen);
  EXPECT_EQ(pixel(620, 500), kRed);
  b->flip = FLIP_NONE;
  frame();
  EXPECT_EQ(pixel(520, 500), kRed);
  EXPECT_EQ(pixel(620, 500), kGreen);
}

}  // namespace
