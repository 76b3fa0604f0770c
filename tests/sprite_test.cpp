// Sprites: defaults, the sprite list, placement inside a parent, and the hit test for
// plain, aspect-corrected and rotated sprites in the current frame's window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

// The engine in a window of the given size, after one frame has measured it.
class SpriteTest : public vt::EngineTest {
 protected:
  void use_window(int w, int h) {
    set_window_size(w, h);
    frame();
    ASSERT_EQ(engine.frame_w, w);
    ASSERT_EQ(engine.frame_h, h);
  }
};

TEST_F(SpriteTest, CreateGivesTheDefaultsAndAppendsToTheList) {
  Texture* a = reinterpret_cast<Texture*>(0x10);  // only stored, never used
  Sprite* first = sprite_create(nullptr, nullptr);
  Sprite* second = sprite_create(a, nullptr);
  ASSERT_EQ(engine.sprites.count, 2u);
  EXPECT_EQ(ptrlist_at<Sprite>(engine.sprites, 0), first);
  EXPECT_EQ(ptrlist_at<Sprite>(engine.sprites, 1), second);
  EXPECT_EQ(second->texture, a);
  EXPECT_EQ(second->hover_texture, nullptr);

  const Sprite& s = *first;
  EXPECT_EQ(s.x + s.y + s.w + s.h, 0);
  EXPECT_FALSE(s.rotated);
  EXPECT_TRUE(s.pivot_at_centre);
  EXPECT_EQ(s.layer, 0);
  EXPECT_EQ(s.on_click, nullptr);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.keep_aspect);
  EXPECT_FALSE(s.hover_enabled);
  EXPECT_FALSE(s.aspect_correct);
  for (Colour c : {s.fill, s.outline, s.hover_fill, s.hover_outline, s.bar_colour,
                   s.texture_outline, s.hover_texture_outline})
    EXPECT_EQ(c.a, 0);
  EXPECT_EQ(s.tint, (Colour{255, 255, 255, 255}));
  EXPECT_EQ(s.hover_tint, (Colour{255, 255, 255, 255}));

  // Destroying keeps the order of the rest; none is ignored.
  Sprite* third = sprite_create(nullptr, nullptr);
  sprite_destroy(second);
  sprite_destroy(nullptr);
  ASSERT_EQ(engine.sprites.count, 2u);
  EXPECT_EQ(ptrlist_at<Sprite>(engine.sprites, 0), first);
  EXPECT_EQ(ptrlist_at<Sprite>(engine.sprites, 1), third);
}

TEST_F(SpriteTest, PlaceInTurnsParentFractionsIntoWindowFractions) {
  Sprite* parent = sprite_create(nullptr, nullptr);
  Sprite* child = sprite_create(nullptr, nullptr);
  sprite_set_rect(parent, 0.2, 0.4, 0.4, 0.2);
  parent->aspect_correct = true;  // not applied by the placement
  sprite_set_rect(child, 0.5, 0, 0.5, 1);
  sprite_place_in(child, parent);
  EXPECT_DOUBLE_EQ(child->x, 0.4);
  EXPECT_DOUBLE_EQ(child->y, 0.4);
  EXPECT_DOUBLE_EQ(child->w, 0.2);
  EXPECT_DOUBLE_EQ(child->h, 0.2);
}

struct HitCase {
  double px, py;
  bool hit;
};

// All four edges belong to the sprite; visible and the callbacks are not looked at.
TEST_F(SpriteTest, PlainHitIncludesEveryEdge) {
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.2, 0.2, 0.1, 0.1);
  s->visible = false;
  const HitCase cases[] = {
      {0.2, 0.2, true},  {0.3, 0.3, true},   {0.25, 0.25, true}, {0.30001, 0.25, false},
      {0.25, 0.19999, false}, {0.19999, 0.25, false}, {0.25, 0.30001, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sprite_hit(s, c.px, c.py), c.hit) << c.px << "," << c.py;
}

// In a 1280 by 720 window the sprite's left edge moves to 0.33125 and its width to
// 0.05625 of the window width: 72 by 72 pixels.
TEST_F(SpriteTest, AspectCorrectHitUsesTheFramesHeightPerWidth) {
  use_window(1280, 720);
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.2, 0.2, 0.1, 0.1);
  s->aspect_correct = true;
  const HitCase cases[] = {
      {0.2, 0.25, false},    {0.3312, 0.25, false}, {0.3313, 0.25, true},
      {0.3874, 0.25, true},  {0.3876, 0.25, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sprite_hit(s, c.px, c.py), c.hit) << c.px << "," << c.py;
  EXPECT_DOUBLE_EQ(s->x, 0.2);  // the stored fields are unchanged

  // The next frame's window shape counts, not the one the sprite was made in.
  use_window(720, 720);
  EXPECT_TRUE(sprite_hit(s, 0.25, 0.25));
}

// A quarter turn about the centre stands the 0.2 by 0.1 sprite upright.
TEST_F(SpriteTest, RotatedHitFollowsTheTurnedBox) {
  use_window(400, 400);
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.4, 0.45, 0.2, 0.1);  // centre (0.5, 0.5)
  s->rotated = true;
  s->angle = 90;
  EXPECT_TRUE(sprite_hit(s, 0.5, 0.41));    // 0.09 above the centre
  EXPECT_FALSE(sprite_hit(s, 0.59, 0.5));   // 0.09 to the right
  EXPECT_TRUE(sprite_hit(s, 0.5, 0.5));

  // About a pivot at the top-left corner, the box swings down to the left of it.
  s->pivot_at_centre = false;
  s->pivot_x = 0.4;
  s->pivot_y = 0.45;
  EXPECT_TRUE(sprite_hit(s, 0.37, 0.55));
  EXPECT_FALSE(sprite_hit(s, 0.45, 0.5));
}

// At angle 0 a rotated sprite is hit where the plain one is, away from its edges.
TEST_F(SpriteTest, RotatedAtZeroMatchesThePlainHitInside) {
  use_window(400, 300);
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.3, 0.2, 0.3, 0.4);
  s->aspect_correct = true;
  for (double px = 0.05; px < 1; px += 0.0501) {
    for (double py = 0.05; py < 1; py += 0.0501) {
      s->rotated = false;
      const bool plain = sprite_hit(s, px, py);
      s->rotated = true;
      EXPECT_EQ(sprite_hit(s, px, py), plain) << px << "," << py;
    }
  }
}

// A rotated sprite without area, or with a coordinate that is not a number, would
// otherwise pass the edge test everywhere; it is hit nowhere.
TEST_F(SpriteTest, DegenerateRotatedSpritesAreNeverHit) {
  use_window(400, 400);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { const char* name; double x, y, w, h, angle; } cases[] = {
      {"zero size", 0.5, 0.5, 0, 0, 30},
      {"zero width", 0.5, 0.5, 0, 0.2, 0},
      {"nan x", nan, 0.5, 0.2, 0.2, 0},
      {"nan angle", 0.4, 0.4, 0.2, 0.2, nan},
  };
  for (const auto& c : cases) {
    Sprite* s = sprite_create(nullptr, nullptr);
    sprite_set_rect(s, c.x, c.y, c.w, c.h);
    s->rotated = true;
    s->angle = c.angle;
    EXPECT_FALSE(sprite_hit(s, 0.5, 0.5)) << c.name;
    EXPECT_FALSE(sprite_hit(s, 0.9, 0.1)) << c.name;
    s->rotated = false;
    EXPECT_FALSE(sprite_hit(s, 0.9, 0.1)) << c.name;
    sprite_destroy(s);
  }
}

}  // namespace
