// The glyph atlas: text drawn from it against the whole-string picture of the same text
// (both drawing paths), glyphs added once on first use, a bounded atlas that starts over
// when full, and an atlas that survives a renderer re-creation and follows the density.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport_internal.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

using namespace vorlath;

namespace {

constexpr uint32_t kOrange = 0xFF2090FF;  // red in the lowest byte

// What the hook draws: the cached text at the top, the whole-string texture of the same
// text below it at the same size, texel on pixel.
struct Scene {
  Font* font = nullptr;
  std::string text;
  Texture* whole = nullptr;
  double drawn_width = 0;
};
Scene scene;
constexpr int kWholeTop = 150;  // pixels; the window is 400 by 300

void draw_both(SDL_Window*, SDL_Renderer* renderer) {
  scene.drawn_width = text_draw_cached(scene.font, scene.text.c_str(), 0, 0, kOrange);
  if (scene.whole && scene.whole->handle) {
    int w = 0, h = 0;
    SDL_QueryTexture(scene.whole->handle, nullptr, nullptr, &w, &h);
    const SDL_Rect onto{0, kWholeTop, w, h};
    SDL_RenderCopy(renderer, scene.whole->handle, nullptr, &onto);
  }
}

// How the two pictures differ: pixels with any channel apart and the largest difference,
// at the same place and allowing the cached picture's pixel to stand one pixel left or
// right of the whole-string one (HarfBuzz kerns in 64ths of a pixel; the cache in wholes).
struct Difference {
  int pixels = 0, largest = 0;
  int shifted_pixels = 0, shifted_largest = 0;
  int inked = 0;  // pixels with ink in the whole-string picture
  int64_t ink_cached = 0, ink_whole = 0;  // the sum of every channel
};

class GlyphCacheTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 400 300 0 1 1.0"); }
  void SetUp() override {
    vt::EngineTest::SetUp();
    scene = Scene{};
    engine_set_hook_after_sprites(draw_both);
  }
  void TearDown() override {
    engine_set_hook_after_sprites(nullptr);
    glyph_atlas_set_drawing(GlyphDrawing::by_renderer);
    glyph_atlas_set_side(0);
    vt::EngineTest::TearDown();
  }
  // Draws `text` both ways in one frame and compares the two pictures.
  Difference compare(const std::string& text) {
    scene.text = text;
    scene.whole = texture_from_layout(scene.font, text.c_str(), kOrange, nullptr);
    texture_keep(scene.whole);
    frame();
    int w = 0, h = 0;
    texture_get_size(scene.whole, &w, &h);
    texture_release(scene.whole);
    Difference d;
    const std::vector<vt::Rgba> all = pixels();
    auto at = [&](int x, int y) {
      return x < 0 || x >= 400 ? vt::Rgba{} : all[static_cast<size_t>(y) * 400 + x];
    };
    auto apart = [](vt::Rgba a, vt::Rgba b) {
      return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const vt::Rgba a = at(x, y), b = at(x, y + kWholeTop);
        const int here = apart(a, b);
        const int near = std::min({here, apart(at(x - 1, y), b), apart(at(x + 1, y), b)});
        if (here > 0) ++d.pixels;
        if (near > 0) ++d.shifted_pixels;
        d.largest = std::max(d.largest, here);
        d.shifted_largest = std::max(d.shifted_largest, near);
        if (b.r > 0 || b.g > 0 || b.b > 0) ++d.inked;
        d.ink_cached += a.r + a.g + a.b;
        d.ink_whole += b.r + b.g + b.b;
      }
    EXPECT_NEAR(scene.drawn_width, w, 2) << text;
    return d;
  }
};

TEST_F(GlyphCacheTest, CachedTextStandsWhereTheWholeStringRenderPutsIt) {
  scene.font = font_load("seguisym.ttf", 22);
  ASSERT_NE(scene.font, nullptr);
  const char* texts[] = {"Score: 0123456789", "AVATAR Tokyo jinx f.j,", "\u00C9t\u00E9 \u0394\u03B5\u03BB\u03C4\u03B1 \u0416\u0443\u043A"};
  struct Path {
    GlyphDrawing drawing;
    const char* name;
  } paths[] = {{GlyphDrawing::copies, "copies"}, {GlyphDrawing::geometry, "geometry"}};
  for (const Path& path : paths) {
    glyph_atlas_set_drawing(path.drawing);
    for (const char* text : texts) {
      const Difference d = compare(text);
      printf("glyph cache (%s) against the whole string \"%s\": %d of %d inked pixels "
             "differ, by at most %d; allowing one pixel's shift %d, by at most %d; ink %.2f%%\n",
             path.name, text, d.pixels, d.inked, d.largest, d.shifted_pixels, d.shifted_largest,
             100.0 * static_cast<double>(d.ink_cached) / static_cast<double>(d.ink_whole));
      ASSERT_GT(d.inked, 100);
      if (path.drawing == GlyphDrawing::copies) {
        // The bound: every pixel within 2 levels of the whole string's at the same place
        // (the tint of a white glyph rounds apart from SDL_ttf's coloured one).
        EXPECT_LE(d.largest, 2) << text;
      } else {
        // SDL's software renderer fills triangles by its own rules and filters the atlas,
        // unlike a copy: the same text, a little heavier (on OpenGL the pixels are a copy's,
        // which text_bench checks under Xvfb).
        EXPECT_NEAR(static_cast<double>(d.ink_cached) / static_cast<double>(d.ink_whole), 1, 0.3)
            << text;
        EXPECT_LE(d.shifted_pixels, d.inked) << text;
      }
    }
  }
}

TEST_F(GlyphCacheTest, GlyphsAreAddedOnceOnFirstUse) {
  scene.font = font_load("seguisym.ttf", 22);
  scene.text = "1234";
  frame();
  const GlyphAtlasStats first = glyph_atlas_stats(scene.font);
  EXPECT_EQ(first.glyphs, 4u);
  ASSERT_NE(first.texture, nullptr);
  EXPECT_GT(first.texture->keep_count, 0u) << "the collector leaves the atlas alone";
  scene.text = "4321 12";
  frame();
  EXPECT_EQ(glyph_atlas_stats(scene.font).glyphs, 5u) << "only the space was new";
  EXPECT_EQ(glyph_atlas_stats(scene.font).texture, first.texture) << "one atlas per font";
  // Another size is another font with an atlas of its own.
  Font* big = font_load("seguisym.ttf", 40);
  scene.font = big;
  frame();
  EXPECT_NE(glyph_atlas_stats(big).texture, first.texture);
  font_destroy(big);
}

TEST_F(GlyphCacheTest, AFullAtlasStartsOverAndStillDrawsRight) {
  glyph_atlas_set_side(64);  // room for a handful of glyphs
  scene.font = font_load("seguisym.ttf", 22);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (size_t i = 0; i + 8 <= alphabet.size(); i += 4) {
    scene.text = alphabet.substr(i, 8);
    frame();
    const GlyphAtlasStats stats = glyph_atlas_stats(scene.font);
    EXPECT_EQ(stats.side, 64);
    EXPECT_LE(stats.glyphs, 16u) << "bounded";
  }
  EXPECT_GT(glyph_atlas_stats(scene.font).resets, 0u);
  // A text with more glyphs than the atlas holds at once is still drawn whole.
  const Difference d = compare("WXYZwxyz0123");
  EXPECT_LE(d.largest, 2);
}

TEST_F(GlyphCacheTest, TheAtlasSurvivesARendererRecreationAndFollowsTheDensity) {
  scene.font = font_load("seguisym.ttf", 22);
  scene.text = "Renderer 42";
  frame();
  const std::vector<vt::Rgba> before = pixels();
  const GlyphAtlasStats stats = glyph_atlas_stats(scene.font);
  engine_toggle_vsync();  // a new renderer: the atlas is made again, glyphs in place
  frame();
  EXPECT_TRUE(pixels() == before);
  EXPECT_EQ(glyph_atlas_stats(scene.font).texture, stats.texture);
  EXPECT_EQ(glyph_atlas_stats(scene.font).glyphs, stats.glyphs) << "nothing rendered again";

  // A new density: the font renders at the new size, its atlas starts afresh.
  fonts_follow_density(2);
  EXPECT_EQ(glyph_atlas_stats(scene.font).glyphs, 0u);
  frame();
  EXPECT_EQ(glyph_atlas_stats(scene.font).glyphs, stats.glyphs);
  EXPECT_GT(scene.drawn_width, 1.5 * text_measure(scene.font, "Renderer 42", nullptr).width / 2);
}

}  // namespace
