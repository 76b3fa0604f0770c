// Fonts and laid-out text: opening (found, missing, bad), strict UTF-8, wrapping and
// breaking inside long words, alignment, spacing, outline and shadow, measurement against
// the texture made, shaping of Arabic, reader order of Hebrew with digits, wrapped Arabic
// paragraphs, high-density screens and logical sizes, renderer re-creation; pixels read
// back from the drawn frame.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport.h"
#include "engine/core/viewport_internal.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

using namespace vorlath;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

class FontTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 400 300 0 1 1.0"); }
  void TearDown() override {
    engine_set_logical_size(0, 0, SCALE_STRETCH, 0);
    vt::EngineTest::TearDown();
  }
  Font* font(double points = 20) {
    Font* f = font_load("seguisym.ttf", points);
    EXPECT_NE(f, nullptr);
    return f;
  }
  static RgbaImage render(Font* f, const std::string& text, const TextLayout& layout = {},
                          uint32_t colour = kWhite) {
    RgbaImage image;
    text_render_rgba(f, text.data(), text.size(), colour, layout, &image);
    return image;
  }
};

uint8_t alpha_at(const RgbaImage& image, int x, int y) {
  return image.bytes[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
}

// The first and last columns holding ink in rows [top, bottom); -1, -1 when none.
std::pair<int, int> ink_columns(const RgbaImage& image, int top, int bottom) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width; ++x)
    for (int y = top; y < bottom; ++y)
      if (alpha_at(image, x, y) > 64) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// How many pixels of two pictures of the same size differ in alpha by more than `by`.
int differing(const RgbaImage& a, const RgbaImage& b, int by = 0) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (std::abs(alpha_at(a, x, y) - alpha_at(b, x, y)) > by) ++count;
  return count;
}

// ---- fonts ------------------------------------------------------------------------------

TEST_F(FontTest, FontsOpenFromTheWorkingFolderAndRefuseWhatIsNoFont) {
  Font* f = font(24);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(font_line_height(f), 20);
  Font* small = font(10);
  EXPECT_LT(font_line_height(small), font_line_height(f));
  font_destroy(small);

  vt::write_file("not a font.ttf", "this is text, not a font");
  struct Case {
    const char* path;
    double points;
  } cases[] = {{"no such font.ttf", 20}, {"not a font.ttf", 20}, {"seguisym.ttf", 0},
               {"seguisym.ttf", -3}, {"seguisym.ttf", 0.0 / 0.0}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(font_load(c.path, c.points), nullptr) << c.path << " at " << c.points;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.path), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // No font: nothing is measured or made, and nothing breaks.
  EXPECT_EQ(text_measure(nullptr, "x", nullptr).lines, 0u);
  EXPECT_EQ(texture_from_layout(nullptr, "x", kWhite, nullptr), nullptr);
  EXPECT_EQ(text_draw_cached(nullptr, "x", 0, 0, kWhite), 0);
  font_destroy(nullptr);
  font_destroy(f);
}

// ---- UTF-8 ------------------------------------------------------------------------------

TEST(Utf8Test, BadSequencesBecomeOneReplacementEachAndNothingIsReadPastTheEnd) {
  struct Case {
    std::string bytes;
    std::u32string points;
  } cases[] = {
      {"abc", U"abc"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a\xFF" "b", U"a\uFFFDb"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82", U"\uFFFD"},                    // cut short at the end
      {"\xE2\x82" "a", U"\uFFFDa"},               // cut short before a letter
      {"\x80\x80", U"\uFFFD\uFFFD"},              // lone continuation bytes
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const Case& c : cases) {
    // A copy on the heap of exactly its size: a read past the end shows under ASan.
    std::vector<char> exact(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(utf8_decode(exact.data(), exact.size()), c.points) << c.bytes;
  }
  EXPECT_EQ(utf8_encode(U"\u00E9\U0001F600", 2), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(FontTest, InvalidUtf8IsDrawnAsTheReplacementCharacter) {
  Font* f = font();
  const RgbaImage bad = render(f, "a\xFF" "b\xE2\x82");
  const RgbaImage replaced = render(f, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  ASSERT_GT(bad.width, 0);
  EXPECT_EQ(differing(bad, replaced), 0);
}

// ---- layout -----------------------------------------------------------------------------

TEST_F(FontTest, LinesWrapAtSpacesAndLongWordsBreakInside) {
  Font* f = font();
  const std::string text = "the quick brown fox jumps over the lazy dog";
  const TextLayout wide{};
  const TextLayout narrow{.wrap_width = 120};
  const LaidText one = text_lay_out(f, text.data(), text.size(), wide);
  const LaidText several = text_lay_out(f, text.data(), text.size(), narrow);
  ASSERT_EQ(one.lines.size(), 1u);
  ASSERT_GT(several.lines.size(), 2u);
  std::string joined;
  for (const TextLine& line : several.lines) {
    EXPECT_LE(line.width, 120);
    // Every break is after a space, between two words.
    if (line.first > 0) {
      EXPECT_EQ(text[line.first - 1], ' ');
    }
    for (const TextRun& run : line.runs) joined += run.utf8;
    joined += ' ';
  }
  joined.pop_back();
  EXPECT_EQ(joined, text) << "no character lost or doubled";

  // A word wider than the width is broken inside, every line fitting; a width of almost
  // nothing still takes one character a line.
  const std::string word = "incomprehensibilities";
  const LaidText broken = text_lay_out(f, word.data(), word.size(), TextLayout{.wrap_width = 50});
  ASSERT_GT(broken.lines.size(), 2u);
  for (const TextLine& line : broken.lines) EXPECT_LE(line.width, 50);
  const LaidText tiny = text_lay_out(f, word.data(), word.size(), TextLayout{.wrap_width = 0.01});
  EXPECT_EQ(tiny.lines.size(), word.size());

  // Line feeds start lines; an empty text has none.
  EXPECT_EQ(text_measure(f, "one\ntwo\n\nfour", nullptr).lines, 4u);
  EXPECT_EQ(text_measure(f, "", nullptr).lines, 0u);
  EXPECT_EQ(texture_from_layout(f, "", kWhite, nullptr), nullptr);
  EXPECT_EQ(texture_from_layout(f, "\n\n", kWhite, nullptr), nullptr) << "nothing to show";
}

TEST_F(FontTest, AlignmentSpacingOutlineAndShadowShapeThePicture) {
  Font* f = font();
  const std::string text = "a long first line\nshort";
  const RgbaImage left = render(f, text, TextLayout{.align = TEXT_ALIGN_LEFT});
  const RgbaImage centre = render(f, text, TextLayout{.align = TEXT_ALIGN_CENTRE});
  const RgbaImage right = render(f, text, TextLayout{.align = TEXT_ALIGN_RIGHT});
  ASSERT_GT(left.width, 0);
  const int step = TTF_FontLineSkip(f->ttf);
  const auto [left_first, left_last] = ink_columns(left, step, left.height);
  const auto [centre_first, centre_last] = ink_columns(centre, step, centre.height);
  const auto [right_first, right_last] = ink_columns(right, step, right.height);
  EXPECT_LE(left_first, 2);
  EXPECT_GE(right_last, right.width - 3);
  EXPECT_NEAR(centre_first, left.width - 1 - centre_last, 2) << "as much room either side";
  EXPECT_NEAR((right_first - left_first) / 2.0, centre_first - left_first, 1);

  // Spacing: lines further apart, the picture taller by the extra space.
  const RgbaImage spaced = render(f, text, TextLayout{.line_spacing = 2});
  EXPECT_NEAR(spaced.height - left.height, step, 1);

  // An outline of 2 pixels grows the picture on every side and paints its colour around
  // the letters; a shadow offset grows it by the offset and paints below and right.
  const TextLayout outlined{.outline_width = 2, .outline_colour = 0xFF0000FF};  // red
  const RgbaImage with_outline = render(f, "O", outlined);
  const RgbaImage plain = render(f, "O");
  EXPECT_GE(with_outline.width, plain.width + 4);
  EXPECT_GE(with_outline.height, plain.height + 4);
  int red = 0, white = 0;
  for (size_t i = 0; i < with_outline.bytes.size(); i += 4) {
    const uint8_t* p = &with_outline.bytes[i];
    if (p[3] > 200 && p[0] > 200 && p[1] < 60) ++red;
    if (p[3] > 200 && p[0] > 200 && p[1] > 200) ++white;
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(white, 20);

  const RgbaImage shadowed = render(f, "O", TextLayout{.shadow_x = 3, .shadow_y = 4});
  EXPECT_EQ(shadowed.width, plain.width + 3);
  EXPECT_EQ(shadowed.height, plain.height + 4);
  // The bottom-right corner's ink is the shadow, at its alpha (half of 255).
  const auto [s_first, s_last] = ink_columns(shadowed, 0, shadowed.height);
  EXPECT_GE(s_last, plain.width);  // ink beyond the plain picture: the shadow
  (void)s_first;
}

TEST_F(FontTest, MeasurementIsTheTexturesSizeAndSpritesShowIt) {
  Font* f = font(24);
  const TextLayout layout{.wrap_width = 150, .align = TEXT_ALIGN_CENTRE, .outline_width = 1.5,
                          .shadow_x = 2, .shadow_y = 2};
  const char* text = "Press any key to begin the game";
  const TextSize size = text_measure(f, text, &layout);
  Texture* texture = texture_from_layout(f, text, 0xFF00FF00, &layout);  // green
  ASSERT_NE(texture, nullptr);
  int32_t w = 0, h = 0;
  texture_get_size(texture, &w, &h);
  EXPECT_EQ(size.width, w);
  EXPECT_EQ(size.height, h);
  EXPECT_GE(size.lines, 2u);
  EXPECT_LE(size.width, 150 + 2 * 3 + 2);
  EXPECT_DOUBLE_EQ(size.fraction_w, size.width / 400);
  EXPECT_DOUBLE_EQ(size.fraction_h, size.height / 300);

  // Shown by a sprite at its own size in the window's top-left corner.
  Sprite* sprite = sprite_create(texture, nullptr);
  sprite_set_rect(sprite, 0, 0, size.width / engine.frame_w, size.height / engine.frame_h);
  frame();
  int green = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const vt::Rgba p = pixel(x, y);
      if (p.g > 200 && p.r < 60) ++green;
    }
  EXPECT_GT(green, 50);
  EXPECT_EQ(pixel(w + 5, h / 2).g, 0) << "nothing beyond the text";
}

// ---- scripts ----------------------------------------------------------------------------

TEST_F(FontTest, AnArabicWordIsDrawnInItsJoinedForms) {
  Font* f = font(32);
  const std::string word = "\u0633\u0644\u0627\u0645";  // salam: seen, lam, alef, meem
  const LaidText laid = text_lay_out(f, word.data(), word.size(), TextLayout{});
  ASSERT_EQ(laid.lines.size(), 1u);
  ASSERT_EQ(laid.lines[0].runs.size(), 1u);
  EXPECT_TRUE(laid.lines[0].runs[0].rtl);
  EXPECT_STREQ(laid.lines[0].runs[0].script, "Arab");

  // The letters one by one, in the order they stand on screen (right to left), each alone
  // in its isolated form, side by side.
  const RgbaImage joined = render(f, word);
  std::vector<RgbaImage> letters;
  int total = 0;
  for (size_t i = 0; i < word.size(); i += 2) {
    letters.push_back(render(f, word.substr(i, 2)));
    total += letters.back().width;
  }
  ASSERT_GT(joined.width, 0);
  RgbaImage apart;
  apart.width = total;
  apart.height = joined.height;
  apart.bytes.assign(static_cast<size_t>(total) * apart.height * 4, 0);
  int x = total;
  for (const RgbaImage& letter : letters) {  // first letter rightmost
    x -= letter.width;
    for (int y = 0; y < std::min(letter.height, apart.height); ++y)
      memcpy(&apart.bytes[(static_cast<size_t>(y) * total + x) * 4],
             &letter.bytes[static_cast<size_t>(y) * letter.width * 4],
             static_cast<size_t>(letter.width) * 4);
  }
  EXPECT_NE(joined.width, apart.width) << "joined forms are narrower or wider than isolated ones";
  // Compared over the narrower width, right-aligned as the text reads: many pixels differ.
  const int w = std::min(joined.width, apart.width);
  int differ = 0;
  for (int yy = 0; yy < joined.height; ++yy)
    for (int xx = 0; xx < w; ++xx)
      if (std::abs(alpha_at(joined, joined.width - 1 - xx, yy) -
                   alpha_at(apart, apart.width - 1 - xx, yy)) > 64)
        ++differ;
  EXPECT_GT(differ, 100);
}

TEST_F(FontTest, HebrewWithDigitsStandsInReaderOrder) {
  Font* f = font(24);
  // Each case: the text, and its characters as they stand on screen from left to right.
  struct Case {
    const char* text;
    std::u32string seen;
    bool rtl_paragraph;
  } cases[] = {
      // A right-to-left paragraph: the number stays left to right, on the left of the word.
      {"\u05E9\u05DC\u05D5\u05DD 123", U"123 \u05DD\u05D5\u05DC\u05E9", true},
      // A left-to-right paragraph with a Hebrew word inside: the word's letters reversed.
      {"abc \u05D0\u05D1\u05D2 def", U"abc \u05D2\u05D1\u05D0 def", false},
      // Hebrew, number, Hebrew: the number between the words, the words right to left.
      {"\u05D0 42 \u05D1", U"\u05D1 42 \u05D0", true},
      {"\u05D0 (1.5%) \u05D1", U"\u05D1 (1.5%) \u05D0", true},
  };
  for (const Case& c : cases) {
    const LaidText laid = text_lay_out(f, c.text, strlen(c.text), TextLayout{});
    ASSERT_EQ(laid.lines.size(), 1u) << c.text;
    EXPECT_EQ(laid.lines[0].rtl_paragraph, c.rtl_paragraph) << c.text;
    // A right-to-left run is shaped in logical order and drawn reversed.
    std::u32string seen;
    for (const TextRun& run : laid.lines[0].runs) {
      std::u32string points = utf8_decode(run.utf8.data(), run.utf8.size());
      if (run.rtl) {
        std::reverse(points.begin(), points.end());
        // Brackets in a right-to-left run are mirrored by the shaper.
        for (char32_t& p : points) p = p == '(' ? ')' : p == ')' ? '(' : p;
      }
      seen += points;
    }
    EXPECT_TRUE(seen == c.seen) << c.text;
  }

  // In pixels: the right-to-left line starts (on the left) with the picture of "123".
  const RgbaImage line = render(f, "\u05E9\u05DC\u05D5\u05DD 123");
  const RgbaImage digits = render(f, "123");
  ASSERT_GT(line.width, digits.width);
  int differ = 0;
  for (int y = 0; y < digits.height; ++y)
    for (int x = 0; x < digits.width; ++x)
      if (std::abs(alpha_at(line, x, y) - alpha_at(digits, x, y)) > 8) ++differ;
  EXPECT_EQ(differ, 0);
}

TEST_F(FontTest, AWrappedArabicParagraphBreaksBetweenWordsAndAlignsRight) {
  Font* f = font(24);
  const std::string text =
      "\u0643\u0627\u0646 \u064A\u0627 \u0645\u0627 \u0643\u0627\u0646 \u0641\u064A "
      "\u0642\u062F\u064A\u0645 \u0627\u0644\u0632\u0645\u0627\u0646 \u0648\u0633\u0627\u0644\u0641 "
      "\u0627\u0644\u0639\u0635\u0631 \u0648\u0627\u0644\u0623\u0648\u0627\u0646";
  const TextLayout layout{.wrap_width = 140};
  const LaidText laid = text_lay_out(f, text.data(), text.size(), layout);
  ASSERT_GE(laid.lines.size(), 3u);
  const std::u32string points = utf8_decode(text.data(), text.size());
  for (const TextLine& line : laid.lines) {
    EXPECT_TRUE(line.rtl_paragraph);
    EXPECT_LE(line.width, 140);
    if (line.first > 0) {
      EXPECT_EQ(points[line.first - 1], U' ') << "a break between words";
    }
    EXPECT_NE(points[line.first], U' ');
  }
  // Right-aligned by default: every line's ink ends at the right edge; not all start at
  // the left one.
  const RgbaImage image = render(f, text, layout);
  const int step = TTF_FontLineSkip(f->ttf);
  int ragged = 0;
  for (size_t i = 0; i < laid.lines.size(); ++i) {
    const int top = static_cast<int>(i) * step;
    const auto [first, last] = ink_columns(image, top, std::min(top + step, image.height));
    EXPECT_GE(last, image.width - 4) << "line " << i;
    if (first > 6) ++ragged;
  }
  EXPECT_GE(ragged, 1);
}

// ---- screens ----------------------------------------------------------------------------

void half_window(SDL_Window*, int* w, int* h) {
  *w = 200;
  *h = 150;
}
void doubled_screen(int* window_w, int* window_h, int* output_w, int* output_h) {
  half_window(nullptr, window_w, window_h);
  *output_w = 400;
  *output_h = 300;
}

TEST_F(FontTest, OnADenseScreenTextRendersAtTheDensityAndMeasuresInPicturePixels) {
  engine_set_logical_size(200, 150, SCALE_STRETCH, 0);
  frame();
  Font* f = font(20);
  const TextSize before = text_measure(f, "Density", nullptr);
  Texture* sharp_before = texture_from_layout(f, "Density", kWhite, nullptr);
  int32_t w1 = 0, h1 = 0;
  texture_get_size(sharp_before, &w1, &h1);

  engine_set_window_size_seam(half_window);
  viewport_set_screen_seam(doubled_screen);
  frame();
  ASSERT_DOUBLE_EQ(engine_pixel_density(), 2.0);
  // In the logical picture the text keeps its size; its texture has twice the pixels.
  const TextSize after = text_measure(f, "Density", nullptr);
  EXPECT_NEAR(after.width, before.width, 2);
  EXPECT_NEAR(after.height, before.height, 1);
  int32_t w2 = 0, h2 = 0;
  texture_get_size(texture_from_layout(f, "Density", kWhite, nullptr), &w2, &h2);
  EXPECT_NEAR(h2, 2 * h1, 2);
  EXPECT_NEAR(w2, 2 * w1, 4);
  // The texture made before is the same record, rendered again at the density.
  int32_t again_w = 0, again_h = 0;
  texture_get_size(sharp_before, &again_w, &again_h);
  EXPECT_EQ(again_w, w2);
  EXPECT_EQ(again_h, h2);
  EXPECT_DOUBLE_EQ(sharp_before->aspect_ratio, static_cast<double>(w2) / h2);
  // A font opened now opens at the density too.
  Font* later = font(20);
  EXPECT_NEAR(font_line_height(later), font_line_height(f), 0.5);

  viewport_set_screen_seam(nullptr);
  engine_set_window_size_seam(nullptr);
  frame();
  int32_t w3 = 0, h3 = 0;
  texture_get_size(texture_from_layout(f, "Density", kWhite, nullptr), &w3, &h3);
  EXPECT_EQ(w3, w1);
  EXPECT_EQ(h3, h1);
  texture_get_size(sharp_before, &w3, &h3);
  EXPECT_EQ(w3, w1);
  EXPECT_EQ(h3, h1);
  // A texture whose font is gone keeps its picture.
  Texture* orphan = texture_from_layout(later, "Orphan", kWhite, nullptr);
  font_destroy(later);
  engine_set_window_size_seam(half_window);
  viewport_set_screen_seam(doubled_screen);
  frame();
  EXPECT_NE(orphan->handle, nullptr);
}

TEST_F(FontTest, LaidOutTextSurvivesARendererRecreation) {
  Font* f = font(24);
  Texture* texture = texture_from_layout(f, "Survivor", 0xFF00FFFF, nullptr);  // yellow
  ASSERT_NE(texture, nullptr);
  Sprite* sprite = sprite_create(texture, nullptr);
  const TextSize size = text_measure(f, "Survivor", nullptr);
  sprite_set_rect(sprite, 0, 0, size.width / engine.frame_w, size.height / engine.frame_h);
  frame();
  const std::vector<vt::Rgba> before = pixels();
  engine_toggle_vsync();  // a new renderer: every texture made again
  frame();
  EXPECT_EQ(sprite->texture, texture);
  EXPECT_TRUE(pixels() == before);
}

}  // namespace
