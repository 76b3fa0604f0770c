// The render pass read back from the software renderer: draw order by layer and list,
// keep-aspect bars, hover looks, tints, rotated sprites, pivots and bad geometry.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

using vt::Rgba;

constexpr Rgba kNothing{0, 0, 0, 255};  // the cleared window (its surface has no alpha)
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kYellow{255, 255, 0, 255};

Colour colour(Rgba c) { return Colour{c.r, c.g, c.b, c.a}; }

// A pixel texture of one colour, w by h pixels (RGBA8888: red in the top byte).
Texture* solid_texture(Rgba c, int w = 1, int h = 1) {
  const uint32_t pixel = uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
  return texture_from_pixels(w, h, pixels.data(), 1);
}

// A window of `width` by `height` pixels.
class RenderTest : public vt::EngineTest {
 protected:
  virtual int width() const { return 400; }
  virtual int height() const { return 300; }
  void before_init() override {
    vt::write_file("settings.txt",
                   "0 " + std::to_string(width()) + " " + std::to_string(height()) + " 0 1 1.0");
  }
  // Puts the pointer on a window fraction for the next frame.
  void point_at(double fx, double fy) {
    move_mouse(fx, fy);
    engine.mouse_x = fx;
    engine.mouse_y = fy;
  }
  // How many pixels of the frame have this colour.
  int count(Rgba c) const {
    int n = 0;
    for (const Rgba& p : pixels()) n += p == c;
    return n;
  }
};

TEST_F(RenderTest, NewSpriteWithoutTextureDrawsNothing) {
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0, 0, 1, 1);
  frame();
  EXPECT_EQ(count(kNothing), 400 * 300);
}

// Layer 0 is in front; within a layer the later sprite covers the earlier one.
TEST_F(RenderTest, LayersFromBackToFrontAndListOrderWithinALayer) {
  Sprite* front_early = sprite_create(nullptr, nullptr);  // layer 0, made first
  Sprite* back = sprite_create(nullptr, nullptr);         // layer 200
  Sprite* front_late = sprite_create(nullptr, nullptr);   // layer 0, made last
  Sprite* hidden = sprite_create(nullptr, nullptr);       // layer 0, not visible
  sprite_set_rect(front_early, 0.0, 0.0, 0.5, 1.0);
  sprite_set_rect(back, 0.25, 0.0, 0.75, 1.0);
  sprite_set_rect(front_late, 0.375, 0.0, 0.25, 1.0);
  sprite_set_rect(hidden, 0.0, 0.0, 1.0, 1.0);
  front_early->fill = colour(kRed);
  back->fill = colour(kGreen);
  back->layer = 200;
  front_late->fill = colour(kBlue);
  hidden->fill = colour(kWhite);
  hidden->visible = false;
  frame();

  EXPECT_EQ(pixel(50, 150), kRed);     // front_early alone
  EXPECT_EQ(pixel(120, 150), kRed);    // front_early over back
  EXPECT_EQ(pixel(170, 150), kBlue);   // front_late over both
  EXPECT_EQ(pixel(230, 150), kBlue);   // front_late over back
  EXPECT_EQ(pixel(300, 150), kGreen);  // back alone
  EXPECT_EQ(count(kWhite), 0);

  // Moving the early sprite behind everything changes only the order.
  front_early->layer = 255;
  frame();
  EXPECT_EQ(pixel(120, 150), kGreen);
  EXPECT_EQ(pixel(50, 150), kRed);
}

struct KeepAspectCase {
  const char* name;
  int sprite_w;  // pixels; the sprite is 100 high
  int bar_w;     // each bar; the texture (200 by 100) starts right after the left bar
};

// A 2:1 texture in rectangles 100 high with opaque bars: when the spare width is odd,
// the column left over between texture and right bar shows the fill. A single spare
// column makes bars 0 wide, and nothing is drawn for them (not even outside the sprite).
TEST_F(RenderTest, KeepAspectCentresTheTextureBetweenBars) {
  const KeepAspectCase cases[] = {
      {"400 wide", 400, 100},
      {"401 wide", 401, 100},
      {"201 wide", 201, 0},
  };
  Texture* wide = solid_texture(kBlue, 2, 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_DOUBLE_EQ(wide->aspect_ratio, 2.0);
  set_window_size(500, 300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite* s = sprite_create(wide, nullptr);
    // At x = 20, y = 60 pixels.
    sprite_set_rect(s, 20.0 / 500, 0.2, c.sprite_w / 500.0, 100.0 / 300);
    s->fill = colour(kGreen);
    s->bar_colour = colour(kRed);
    frame();

    const int x = 20, y = 60, texture_end = c.bar_w + 200;
    for (int dx = -1; dx <= c.sprite_w; ++dx) {
      Rgba expected = dx < 0 || dx == c.sprite_w ? kNothing
                      : dx < c.bar_w             ? kRed
                      : dx < texture_end         ? kBlue
                      : dx < c.sprite_w - c.bar_w ? kGreen
                                                  : kRed;
      ASSERT_EQ(pixel(x + dx, y + 50), expected) << "column " << dx;
    }
    EXPECT_EQ(pixel(x + c.bar_w, y), kBlue);
    EXPECT_EQ(pixel(x + c.bar_w, y + 99), kBlue);
    EXPECT_EQ(pixel(x + c.bar_w, y + 100), kNothing);
    sprite_destroy(s);
  }
}

// A texture taller than its rectangle gets bars above and below.
TEST_F(RenderTest, KeepAspectBarsAboveAndBelowAFlatRectangle) {
  Texture* tall = solid_texture(kBlue, 1, 2);
  Sprite* s = sprite_create(tall, nullptr);
  sprite_set_rect(s, 0.0, 0.0, 0.25, 1.0);  // 100 by 300 pixels: texture 100 by 200
  s->bar_colour = colour(kRed);
  s->texture_outline = colour(kYellow);
  frame();
  EXPECT_EQ(pixel(50, 49), kRed);
  EXPECT_EQ(pixel(50, 50), kYellow);  // frame around the texture area
  EXPECT_EQ(pixel(50, 51), kBlue);
  EXPECT_EQ(pixel(50, 248), kBlue);
  EXPECT_EQ(pixel(50, 249), kYellow);
  EXPECT_EQ(pixel(50, 250), kRed);
  EXPECT_EQ(pixel(0, 150), kYellow);
}

// Without keep_aspect the texture fills the rectangle; with a texture that already
// has the rectangle's proportions no bar is drawn.
TEST_F(RenderTest, TextureFillsWhenAspectIsNotKeptOrAlreadyRight) {
  Sprite* stretched = sprite_create(solid_texture(kBlue, 2, 1), nullptr);
  sprite_set_rect(stretched, 0, 0, 0.25, 1.0);
  stretched->keep_aspect = false;
  stretched->bar_colour = colour(kRed);
  Sprite* fitting = sprite_create(solid_texture(kGreen, 2, 1), nullptr);
  sprite_set_rect(fitting, 0.5, 0, 0.5, 100.0 / 300);  // 200 by 100: 2:1
  fitting->bar_colour = colour(kRed);
  frame();
  EXPECT_EQ(count(kBlue), 100 * 300);
  EXPECT_EQ(count(kGreen), 200 * 100);
  EXPECT_EQ(count(kRed), 0);
}

// The hover look replaces the texture, fill, frames and tint while the pointer is on
// the sprite; an all-zero hover fill hides the normal fill.
TEST_F(RenderTest, HoverLookAndHoverTexture) {
  Sprite* s = sprite_create(solid_texture(kGreen, 1, 1), solid_texture(kBlue, 1, 1));
  sprite_set_rect(s, 0.25, 0.0, 0.5, 1.0);  // 200 by 300, texture 200 by 200 in the middle
  s->hover_enabled = true;
  s->fill = colour(kRed);
  s->outline = colour(kWhite);
  s->hover_outline = colour(kYellow);

  point_at(0.9, 0.5);
  frame();
  EXPECT_EQ(pixel(200, 150), kGreen);
  EXPECT_EQ(pixel(200, 20), kRed);
  EXPECT_EQ(pixel(100, 150), kWhite);

  point_at(0.5, 0.5);
  frame();
  EXPECT_EQ(pixel(200, 150), kBlue);
  EXPECT_EQ(pixel(200, 20), kNothing);
  EXPECT_EQ(pixel(100, 150), kYellow);

  // Without hover_enabled the pointer changes nothing.
  s->hover_enabled = false;
  frame();
  EXPECT_EQ(pixel(200, 150), kGreen);
}

TEST_F(RenderTest, EveryHoveredSpriteShowsItsHoverLookEvenWhenCovered) {
  Sprite* under = sprite_create(nullptr, nullptr);
  Sprite* over = sprite_create(nullptr, nullptr);
  sprite_set_rect(under, 0.0, 0.0, 0.5, 1.0);
  sprite_set_rect(over, 0.25, 0.0, 0.5, 1.0);
  for (Sprite* s : {under, over}) {
    s->hover_enabled = true;
    s->fill = colour(kRed);
    s->hover_fill = colour(kGreen);
  }
  under->hover_outline = colour(kYellow);
  point_at(0.375, 0.5);
  frame();
  EXPECT_EQ(pixel(50, 150), kGreen);
  EXPECT_EQ(pixel(150, 150), kGreen);
  EXPECT_EQ(pixel(0, 150), kYellow);
  EXPECT_EQ(count(kRed), 0);

  // A hidden sprite is neither drawn nor hovered.
  over->visible = false;
  frame();
  EXPECT_EQ(pixel(300, 150), kNothing);
}

// The tint modulates colour and alpha of the texture; textures are shared, so each
// sprite's own tint is applied when it is drawn.
TEST_F(RenderTest, TintAndAlphaModulateASharedTexture) {
  Texture* white = solid_texture(kWhite, 1, 1);
  Sprite* plain = sprite_create(white, nullptr);
  Sprite* tinted = sprite_create(white, nullptr);
  Sprite* invisible = sprite_create(white, nullptr);
  sprite_set_rect(plain, 0.0, 0.0, 0.25, 0.25);
  sprite_set_rect(tinted, 0.25, 0.0, 0.25, 0.25);
  sprite_set_rect(invisible, 0.5, 0.0, 0.25, 0.25);
  tinted->tint = Colour{255, 0, 0, 128};
  invisible->tint = Colour{255, 255, 255, 0};
  frame();

  EXPECT_EQ(pixel(50, 30), kWhite);
  // Red at half alpha over the black background.
  const Rgba half_red = pixel(150, 30);
  EXPECT_NEAR(half_red.r, 128, 1);
  EXPECT_EQ(half_red.g, 0);
  EXPECT_EQ(half_red.b, 0);
  EXPECT_EQ(pixel(250, 30), kNothing);

  // The hover tint takes over while hovered.
  tinted->hover_enabled = true;
  tinted->hover_tint = Colour{0, 255, 0, 255};
  point_at(150.0 / 400, 30.0 / 300);
  frame();
  EXPECT_EQ(pixel(150, 30), kGreen);
  EXPECT_EQ(pixel(50, 30), kWhite);
}

// A texture whose handle is gone still shapes the drawing: fill, bars and frames.
TEST_F(RenderTest, TextureWithoutHandleDrawsEverythingButTheImage) {
  Texture no_handle{};
  no_handle.aspect_ratio = 2.0;
  Sprite* s = sprite_create(&no_handle, nullptr);
  sprite_set_rect(s, 0.0, 0.0, 1.0, 100.0 / 300);  // 400 by 100: image area 200 wide
  s->fill = colour(kGreen);
  s->bar_colour = colour(kRed);
  s->texture_outline = colour(kYellow);
  s->outline = colour(kWhite);
  frame();
  EXPECT_EQ(pixel(50, 50), kRed);
  EXPECT_EQ(pixel(100, 50), kYellow);
  EXPECT_EQ(pixel(200, 50), kGreen);
  EXPECT_EQ(pixel(299, 50), kYellow);
  EXPECT_EQ(pixel(350, 50), kRed);
  EXPECT_EQ(pixel(0, 0), kWhite);
  sprite_destroy(s);
}

// A rotated sprite has no bars and no texture frame; its fill turns with it.
TEST_F(RenderTest, RotatedSpriteTurnsItsFillWithoutBarsOrTextureFrame) {
  set_window_size(400, 400);
  Sprite* s = sprite_create(solid_texture(kBlue, 1, 1), nullptr);
  sprite_set_rect(s, 0.25, 0.45, 0.5, 0.1);  // 200 by 40 around the centre (200, 200)
  s->fill = colour(kGreen);
  s->bar_colour = colour(kRed);
  s->texture_outline = colour(kYellow);
  s->rotated = true;
  s->angle = 90;
  frame();

  EXPECT_EQ(count(kRed), 0);
  EXPECT_EQ(count(kYellow), 0);
  // Turned upright: 40 wide and 200 high, the texture a 40 by 40 square in the middle.
  EXPECT_EQ(pixel(200, 200), kBlue);
  EXPECT_EQ(pixel(200, 120), kGreen);
  EXPECT_EQ(pixel(200, 290), kGreen);
  EXPECT_EQ(pixel(260, 200), kNothing);
  EXPECT_EQ(pixel(140, 200), kNothing);
}

// Turning about a pivot: the pivot is a window position, here the sprite's top-left
// corner; a quarter turn clockwise swings the sprite down and to the left of it.
TEST_F(RenderTest, RotationAboutAPivotMovesFillTextureAndOutline) {
  set_window_size(400, 400);
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.5, 0.5, 0.2, 0.1);  // 80 by 40 at (200, 200)
  s->fill = colour(kGreen);
  s->rotated = true;
  s->angle = 90;
  s->pivot_at_centre = false;
  s->pivot_x = 0.5;
  s->pivot_y = 0.5;
  frame();
  EXPECT_EQ(pixel(180, 240), kGreen);
  EXPECT_EQ(pixel(240, 220), kNothing);

  // The outline follows the same turned box: its sides at x = 160 and x = 200 (the
  // corners are truncated, and cos 90 degrees leaves them a hair left of the column).
  s->fill = Colour{};
  s->outline = colour(kWhite);
  frame();
  auto white_at_or_left_of = [&](int x, int y) {
    return pixel(x, y) == kWhite || pixel(x - 1, y) == kWhite;
  };
  EXPECT_TRUE(white_at_or_left_of(160, 240));
  EXPECT_TRUE(white_at_or_left_of(200, 240));
  EXPECT_EQ(pixel(180, 240), kNothing);
  EXPECT_EQ(pixel(240, 220), kNothing);
}

// aspect_correct measures widths in window heights: a 0.1 by 0.1 sprite is square.
TEST_F(RenderTest, AspectCorrectSpriteIsSquareInPixels) {
  set_window_size(1280, 720);
  Sprite* s = sprite_create(nullptr, nullptr);
  sprite_set_rect(s, 0.2, 0.2, 0.1, 0.1);
  s->aspect_correct = true;
  s->fill = colour(kRed);
  frame();
  EXPECT_EQ(count(kRed), 72 * 72);
  EXPECT_EQ(pixel(424, 144), kRed);  // left edge: 0.33125 of 1280
  EXPECT_EQ(pixel(423, 144), kNothing);
}

Sprite* made_in_callback = nullptr;

// Like the key bind editor: a click callback that adds a sprite and runs whole frames
// of its own before returning to the frame that dispatched the click.
void add_sprite_and_run_frames(Sprite*) {
  made_in_callback = sprite_create(nullptr, nullptr);
  sprite_set_rect(made_in_callback, 0.5, 0.0, 0.5, 1.0);
  made_in_callback->fill = colour(kBlue);
  for (int i = 0; i < 3; ++i) engine_frame();
}

TEST_F(RenderTest, FramesRunFromAClickCallbackLeaveTheOuterFrameDrawingInOrder) {
  Sprite* button = sprite_create(nullptr, nullptr);
  Sprite* backdrop = sprite_create(nullptr, nullptr);
  sprite_set_rect(button, 0.0, 0.0, 0.75, 1.0);
  sprite_set_rect(backdrop, 0.0, 0.0, 1.0, 1.0);
  button->fill = colour(kRed);
  button->layer = 1;
  button->on_click = add_sprite_and_run_frames;
  backdrop->fill = colour(kGreen);
  backdrop->layer = 2;
  click(0.25, 0.5);
  frame();
  ASSERT_NE(made_in_callback, nullptr);
  EXPECT_EQ(pixel(100, 150), kRed);
  EXPECT_EQ(pixel(250, 150), kBlue);
  EXPECT_EQ(pixel(350, 150), kBlue);
  frame();
  EXPECT_EQ(pixel(250, 150), kBlue);
  EXPECT_EQ(count(kGreen), 0);
  made_in_callback = nullptr;
}

// Geometry that cannot be drawn is skipped; nothing crashes and nothing stray appears.
TEST_F(RenderTest, BadGeometryDrawsNothingHarmful) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* name; double x, y, w, h; bool rotated; double angle; };
  const Case cases[] = {
      {"zero size", 0.5, 0.5, 0, 0, false, 0},
      {"negative size", 0.5, 0.5, -0.2, -0.2, false, 0},
      {"negative width", 0.5, 0.5, -0.2, 0.2, false, 0},
      {"nan x", nan, 0.5, 0.2, 0.2, false, 0},
      {"infinite width", 0.1, 0.1, inf, 0.2, false, 0},
      {"huge height", 0.1, 0.1, 0.2, 1e300, false, 0},
      {"nan angle", 0.1, 0.1, 0.2, 0.2, true, nan},
      {"infinite angle", 0.1, 0.1, 0.2, 0.2, true, inf},
      {"rotated zero size", 0.5, 0.5, 0, 0, true, 30},
      {"rotated negative size", 0.5, 0.5, -0.2, -0.1, true, 30},
  };
  Texture* texture = solid_texture(kBlue, 2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite* s = sprite_create(texture, texture);
    sprite_set_rect(s, c.x, c.y, c.w, c.h);
    s->rotated = c.rotated;
    s->angle = c.angle;
    s->fill = colour(kGreen);
    s->bar_colour = colour(kRed);
    s->hover_enabled = true;
    point_at(0.5, 0.5);
    frame();
    if (!c.rotated || std::isnan(c.angle) || std::isinf(c.angle) || c.w == 0) {
      EXPECT_EQ(count(kGreen), 0);
      EXPECT_EQ(count(kRed), 0);
      EXPECT_EQ(count(kBlue), 0);
    }
    sprite_destroy(s);
  }
}

// A texture of four texels in a row: red, green, blue, white.
Texture* four_texels() {
  const uint32_t row[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  return texture_from_pixels(4, 1, row, 1);
}

// A part of a texture is stretched over the rectangle (or fitted at its own proportions),
// and a flip mirrors it; turned, the flipped picture turns with the rectangle.
TEST_F(RenderTest, APartOfTheTextureShowsAndFlipsMirrorIt) {
  Texture* texture = four_texels();
  Sprite* s = sprite_create(texture, nullptr);
  sprite_set_rect(s, 0.1, 0.1, 0.2, 0.1);  // 80 by 30 pixels at (40, 30)
  s->keep_aspect = false;
  s->source = TextureRegion{1, 0, 2, 1};  // green, blue
  frame();
  EXPECT_EQ(pixel(45, 45), kGreen);
  EXPECT_EQ(pixel(115, 45), kBlue);
  EXPECT_EQ(count(kRed) + count(kWhite), 0) << "nothing outside the part shows";

  s->flip = FLIP_HORIZONTAL;
  frame();
  EXPECT_EQ(pixel(45, 45), kBlue);
  EXPECT_EQ(pixel(115, 45), kGreen);

  // Keep-aspect follows the part: one texel is square, so a 30 by 30 square is centred in
  // the 80 by 30 rectangle, and the texture's frame goes round that square.
  s->flip = FLIP_NONE;
  s->source = TextureRegion{3, 0, 1, 1};
  s->keep_aspect = true;
  s->texture_outline = colour(kYellow);
  frame();
  EXPECT_EQ(pixel(66, 45), kWhite);
  EXPECT_EQ(pixel(65, 45), kYellow);
  EXPECT_EQ(pixel(94, 45), kYellow);
  EXPECT_EQ(pixel(64, 45), kNothing);
  EXPECT_EQ(pixel(95, 45), kNothing);
  EXPECT_EQ(count(kWhite), 28 * 28);

  // Turned half a turn, a horizontally flipped picture reads the right way round again;
  // a vertical flip leaves this one-texel-high picture as it is, so it shows turned.
  s->source = TextureRegion{1, 0, 2, 1};
  s->keep_aspect = false;
  s->texture_outline = Colour{};
  s->rotated = true;
  s->angle = 180;
  s->flip = FLIP_HORIZONTAL;
  frame();
  EXPECT_EQ(pixel(50, 45), kGreen);
  EXPECT_EQ(pixel(110, 45), kBlue);
  s->flip = FLIP_VERTICAL;
  frame();
  EXPECT_EQ(pixel(50, 45), kBlue);
  EXPECT_EQ(pixel(110, 45), kGreen);
  // The hit test and the outline follow the rectangle as drawn, flipped or not.
  EXPECT_TRUE(sprite_hit(s, 0.12, 0.12));
  EXPECT_FALSE(sprite_hit(s, 0.32, 0.12));
  sprite_destroy(s);
}

}  // namespace
