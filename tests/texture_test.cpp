// Textures: the caches by path and by text and colour, pixel textures, bad input,
// and survival of every texture across a renderer re-creation (the v-sync switch).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

namespace {

using vt::Rgba;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFF0000FF;  // red in the lowest byte

// Writes a PNG of w by h pixels: left half red, right half blue.
void write_png(const std::string& path, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
      reinterpret_cast<uint32_t*>(row)[x] =
          x < w / 2 ? SDL_MapRGBA(s->format, 255, 0, 0, 255) : SDL_MapRGBA(s->format, 0, 0, 255, 255);
    }
  }
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
}

class TextureTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 400 300 0 1 1.0"); }
  uint64_t registered() const { return engine.textures.count; }
};

TEST_F(TextureTest, ImageIsLoadedOnceAndCachedByPath) {
  write_png("wide.png", 4, 2);
  Texture* first = texture_from_image("wide.png");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->handle, nullptr);
  EXPECT_DOUBLE_EQ(first->aspect_ratio, 2.0);
  EXPECT_EQ(first->is_text, 0);
  EXPECT_STREQ(first->lookup_key, "wide.png");
  EXPECT_FALSE(texture_is_pixels(first));

  // The file is not read again: even a changed file gives the cached record.
  write_png("wide.png", 2, 2);
  EXPECT_EQ(texture_from_image("wide.png"), first);
  EXPECT_EQ(registered(), 1u);

  // Once destroyed, the next request loads the file afresh.
  texture_destroy(first);
  EXPECT_EQ(registered(), 0u);
  Texture* again = texture_from_image("wide.png");
  ASSERT_NE(again, nullptr);
  EXPECT_DOUBLE_EQ(again->aspect_ratio, 1.0);
  EXPECT_EQ(texture_from_image("wide.png"), again);
}

TEST_F(TextureTest, MissingOrBrokenImagesGiveNoTexture) {
  vt::write_file("broken.png", "\x89PNG\r\n\x1a\nthis is not an image");
  vt::write_file("empty.png", "");
  EXPECT_EQ(texture_from_image(nullptr), nullptr);
  EXPECT_EQ(texture_from_image("no such file.png"), nullptr);
  EXPECT_EQ(texture_from_image("broken.png"), nullptr);
  EXPECT_EQ(texture_from_image("empty.png"), nullptr);
  EXPECT_EQ(registered(), 0u);
  texture_destroy(nullptr);
}

// Text is cached by text and colour together; an image and a text with the same
// string are different records, and a lookup never finds a pixel texture.
TEST_F(TextureTest, TextIsCachedByTextAndColour) {
  write_png("Level 1", 2, 1);  // a file named like the text
  const uint8_t pixel[4] = {1, 2, 3, 4};
  Texture* pixels = texture_from_pixels(1, 1, pixel, 1);

  Texture* white = texture_from_text("Level 1", kWhite);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->is_text, 1);
  EXPECT_EQ(white->colour, colour_from_value(kWhite));
  EXPECT_GT(white->aspect_ratio, 1.0);
  EXPECT_EQ(texture_from_text("Level 1", kWhite), white);

  Texture* red = texture_from_text("Level 1", kRed);
  ASSERT_NE(red, nullptr);
  EXPECT_NE(red, white);
  EXPECT_EQ(red->colour, colour_from_value(kRed));
  EXPECT_EQ(texture_from_text("Level 1", kRed), red);
  // Colours that differ only in alpha are different too.
  EXPECT_NE(texture_from_text("Level 1", kWhite & 0x80FFFFFF), white);

  Texture* image = texture_from_image("Level 1");
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, white);
  EXPECT_NE(image, red);
  EXPECT_EQ(image->is_text, 0);
  EXPECT_EQ(texture_from_text("Level 1", kWhite), white);

  for (Texture* t : {white, red, image}) EXPECT_NE(t, pixels);
  EXPECT_EQ(registered(), 5u);
}

TEST_F(TextureTest, NoTextOrEmptyTextGivesNoTexture) {
  EXPECT_EQ(texture_from_text(nullptr, kWhite), nullptr);
  EXPECT_EQ(texture_from_text("", kWhite), nullptr);
  EXPECT_EQ(registered(), 0u);
}

// Typed text and key names are UTF-8: "é" is one glyph, not the two that its two
// bytes would be as Latin-1 ("Ã©").
TEST_F(TextureTest, TextIsReadAsUtf8) {
  Texture* e_acute = texture_from_text("\xC3\xA9", kWhite);
  Texture* two_glyphs = texture_from_text("\xC3\x83\xC2\xA9", kWhite);
  Texture* plain_e = texture_from_text("e", kWhite);
  ASSERT_TRUE(e_acute && two_glyphs && plain_e);
  EXPECT_LT(e_acute->aspect_ratio, two_glyphs->aspect_ratio * 0.75);
  EXPECT_NEAR(e_acute->aspect_ratio, plain_e->aspect_ratio, plain_e->aspect_ratio * 0.2);
}

// A text texture keeps no rendered pixels: the countdown asks for one every frame.
TEST_F(TextureTest, TextTextureKeepsNoSurface) {
  Texture* text = texture_from_text("12.345", kWhite);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->source, nullptr);
  EXPECT_NE(text->handle, nullptr);
}

TEST_F(TextureTest, PixelTexturesCopyTheCallersBuffer) {
  uint8_t rgb[2 * 3] = {255, 0, 0, 0, 255, 0};  // red, green
  Texture* t = texture_from_pixels(2, 1, rgb, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(texture_is_pixels(t));
  EXPECT_EQ(t->is_text, 0);  // has_alpha
  EXPECT_EQ(t->lookup_key, nullptr);
  EXPECT_EQ(t->pixel_size->width, 2u);
  EXPECT_EQ(t->pixel_size->height, 1u);
  EXPECT_DOUBLE_EQ(t->aspect_ratio, 2.0);
  EXPECT_NE(t->source, static_cast<void*>(rgb));
  rgb[0] = 0;  // the caller's buffer is its own
  EXPECT_EQ(static_cast<uint8_t*>(t->source)[0], 255);

  // Not cached: the same pixels again make a new record.
  EXPECT_NE(texture_from_pixels(2, 1, rgb, 0), t);
}

// The two layouts of four bytes per pixel, read back from the window: texture_from_pixels
// takes 32-bit 0xRRGGBBAA values, texture_from_rgba_bytes the bytes R, G, B, A as image
// libraries lay them out. Opaque blue (16, 32, 240) given as bytes to the first reads as
// another colour on this machine, which is why the second exists. Both survive the
// renderer's re-creation.
TEST_F(TextureTest, PixelValuesAndPixelBytesAreReadAsDocumented) {
  const uint32_t values[2] = {0x1020F0FF, 0xFF000080};  // opaque blue, half-transparent red
  const uint8_t bytes[8] = {16, 32, 240, 255, 255, 0, 0, 128};
  uint32_t bytes_as_values[2];
  memcpy(bytes_as_values, bytes, sizeof bytes);
  Texture* from_values = texture_from_pixels(2, 1, values, 1);
  Texture* from_bytes = texture_from_rgba_bytes(2, 1, bytes);
  Texture* bytes_misread = texture_from_pixels(2, 1, bytes_as_values, 1);
  ASSERT_NE(from_values, nullptr);
  ASSERT_NE(from_bytes, nullptr);
  EXPECT_TRUE(texture_is_pixels(from_bytes));
  EXPECT_EQ(from_bytes->is_text, 2) << "the layout kept for re-creation";
  EXPECT_EQ(texture_from_rgba_bytes(0, 1, bytes), nullptr);
  EXPECT_EQ(texture_from_rgba_bytes(1, 1, nullptr), nullptr);

  // The window's left half shows pixel 0, its right half pixel 1 (over black).
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, 0, 0, 1, 1);
  sprite->keep_aspect = false;
  const Rgba blue{16, 32, 240, 255}, dark_red{128, 0, 0, 255};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as made" : "after the renderer's re-creation");
    for (Texture* texture : {from_values, from_bytes}) {
      sprite->texture = texture;
      frame();
      EXPECT_EQ(pixel(100, 150), blue) << (texture == from_bytes ? "bytes" : "values");
      Rgba right = pixel(300, 150);
      EXPECT_NEAR(right.r, dark_red.r, 1);
      EXPECT_EQ(right.g, 0);
      EXPECT_EQ(right.b, 0);
    }
    sprite->texture = bytes_misread;
    frame();
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
      EXPECT_NE(pixel(100, 150), blue) << "bytes read as values";
    }
    engine_toggle_vsync();
  }
  sprite_destroy(sprite);
}

TEST_F(TextureTest, ZeroSizedOrMissingPixelsGiveNoTexture) {
  const uint8_t pixel[4] = {};
  EXPECT_EQ(texture_from_pixels(0, 1, pixel, 1), nullptr);
  EXPECT_EQ(texture_from_pixels(1, 0, pixel, 1), nullptr);
  EXPECT_EQ(texture_from_pixels(1, 1, nullptr, 1), nullptr);
  // Sizes SDL cannot take are refused before anything is copied.
  EXPECT_EQ(texture_from_pixels(uint64_t(1) << 40, 1, pixel, 1), nullptr);
  EXPECT_EQ(texture_from_pixels(uint64_t(1) << 31, uint64_t(1) << 31, pixel, 1), nullptr);
  EXPECT_EQ(registered(), 0u);
}

// Each kind is sampled its own way: images and pixels nearest, text best.
TEST_F(TextureTest, SamplingPerKindSurvivesTheVsyncSwitch) {
  write_png("wide.png", 4, 2);
  const uint8_t pixel[3] = {};
  Texture* image = texture_from_image("wide.png");
  Texture* text = texture_from_text("A", kWhite);
  Texture* pixels = texture_from_pixels(1, 1, pixel, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as made" : "after the switch");
    SDL_ScaleMode mode;
    ASSERT_EQ(SDL_GetTextureScaleMode(image->handle, &mode), 0);
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
    ASSERT_EQ(SDL_GetTextureScaleMode(text->handle, &mode), 0);
    EXPECT_EQ(mode, SDL_ScaleModeBest);
    ASSERT_EQ(SDL_GetTextureScaleMode(pixels->handle, &mode), 0);
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
    engine_toggle_vsync();
  }
}

// Switching v-sync re-creates the renderer; every texture keeps its record and shows
// exactly what it showed before, so sprites need no change.
TEST_F(TextureTest, VsyncSwitchKeepsEveryTextureRecordAndContent) {
  write_png("wide.png", 4, 2);
  const uint8_t rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255,
                               0, 0, 255, 255, 255, 255, 0, 128};
  const uint8_t rgb[2 * 3] = {200, 100, 50, 10, 20, 30};
  Texture* textures[] = {
      texture_from_image("wide.png"),
      texture_from_text("Vorlath", kWhite),
      texture_from_text("Vorlath", 0xFF00C0FF),
      texture_from_pixels(2, 2, rgba, 1),
      texture_from_pixels(2, 1, rgb, 0),
  };
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(textures[i], nullptr) << i;
    Sprite* s = sprite_create(textures[i], nullptr);
    sprite_set_rect(s, 0.2 * i, 0.0, 0.2, 1.0);
    s->keep_aspect = false;
  }
  frame();
  const std::vector<Rgba> before = pixels();
  std::vector<Texture*> list_before;
  for (uint64_t i = 0; i < engine.textures.count; ++i)
    list_before.push_back(ptrlist_at<Texture>(engine.textures, i));

  const bool vsync = engine_is_vsync();
  engine_toggle_vsync();
  EXPECT_NE(engine_is_vsync(), vsync);
  frame();
  EXPECT_TRUE(pixels() == before) << "the picture changed over the switch";
  engine_toggle_vsync();
  frame();
  EXPECT_TRUE(pixels() == before) << "the picture changed over the second switch";

  std::vector<Texture*> list_after;
  for (uint64_t i = 0; i < engine.textures.count; ++i)
    list_after.push_back(ptrlist_at<Texture>(engine.textures, i));
  EXPECT_EQ(list_after, list_before);
  // The caches still answer with the same records.
  EXPECT_EQ(texture_from_image("wide.png"), textures[0]);
  EXPECT_EQ(texture_from_text("Vorlath", kWhite), textures[1]);
  EXPECT_EQ(textures[1]->source, nullptr);

  // The picture is not empty: the texts and both pixel textures show.
  int lit = 0;
  for (const Rgba& p : before) lit += p.r + p.g + p.b != 0;
  EXPECT_GT(lit, 400 * 300 / 2);
}

}  // namespace
