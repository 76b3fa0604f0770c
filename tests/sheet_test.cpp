// Sheets: the grid cut with its margin and spacing, the named regions of a description
// file, every refusal with its one message, and the keep a sheet holds on its texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

namespace {

// A pixel texture of w by h texels, all white.
Texture* blank_texture(int w, int h) {
  // The count is multiplied in size_t, so a large w times h is not first computed as an int; each
  // texel is 0xFFFFFFFF, which is white whatever the channel order.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFFFFFFFF);
  return texture_from_pixels(w, h, pixels.data(), 1);
}

// Two regions count as the same here when their corner and size match; the tests compare only
// these four fields.
bool same(const TextureRegion& a, const TextureRegion& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

class SheetTest : public vt::EngineTest {};

TEST_F(SheetTest, AGridCutsWholeCellsAfterTheMarginWithSpacingBetween) {
  // 36 by 30: after a margin of 2, cells of 10 by 8 one texel apart fit 3 across, 2 down
  // (the third row would end at 2 + 3 * 8 + 2 = 28, past the 26 left inside the margin).
  Texture* texture = blank_texture(36, 28);
  Sheet* sheet = sheet_create_grid(texture, 10, 8, 2, 1);
  // On failure the reason comes from sheet_error, so a refused grid prints why in the assertion
  // message.
  ASSERT_NE(sheet, nullptr) << sheet_error();
  // A grid that is cut leaves sheet_error empty, and the refusal tests below rely on each call
  // setting its own message.
  EXPECT_STREQ(sheet_error(), "");
  // Frames are numbered row by row: 3 across and 2 down give 6, with the second row starting at
  // index 3.
  ASSERT_EQ(sheet->frame_count, 6u);
  EXPECT_TRUE(same(sheet->frames[0], TextureRegion{2, 2, 10, 8}));
  // The third column starts at the margin plus two steps of a cell and the spacing: 2 + 2 * (10 +
  // 1) = 24.
  EXPECT_TRUE(same(sheet->frames[2], TextureRegion{24, 2, 10, 8}));
  // The second row starts one cell and one spacing below the margin: 2 + 8 + 1 = 11.
  EXPECT_TRUE(same(sheet->frames[3], TextureRegion{2, 11, 10, 8}));
  // A grid has no names, so sheet_find finds nothing in it whatever it is asked.
  EXPECT_EQ(sheet->names, nullptr);
  EXPECT_EQ(sheet_find(sheet, "anything"), -1);
  // keep_count goes up by one for each sheet built on the texture, and sheet_destroy takes it back
  // down.
  EXPECT_EQ(texture->keep_count, 1u) << "the sheet keeps its texture";
  sheet_destroy(sheet);
  EXPECT_EQ(texture->keep_count, 0u);
}

TEST_F(SheetTest, AGridRefusesSizesThatCutNothingOrTooMuch) {
  Texture* texture = blank_texture(300, 300);
  struct Case {
    const char* name;
    Texture* texture;
    int32_t cell_w, cell_h, margin, spacing;
    const char* message;
  } cases[] = {
      {"no texture", nullptr, 8, 8, 0, 0, "sheet grid: no texture"},
      {"zero width", texture, 0, 8, 0, 0, "sheet grid: the cell size must be above 0"},
      {"negative height", texture, 8, -8, 0, 0, "sheet grid: the cell size must be above 0"},
      {"negative margin", texture, 8, 8, -1, 0,
       "sheet grid: the margin and the spacing cannot be negative"},
      {"negative spacing", texture, 8, 8, 0, -3,
       "sheet grid: the margin and the spacing cannot be negative"},
      {"cell larger than the image", texture, 301, 8, 0, 0,
       "sheet grid: no whole 301 by 8 cell fits in the 300 by 300 image"},
      {"margins eat the image", texture, 8, 8, 150, 0,
       "sheet grid: no whole 8 by 8 cell fits in the 300 by 300 image"},
      {"absurd count", texture, 1, 1, 0, 0, "sheet grid: 90000 cells; a sheet has at most 65536"},
  };
  // Each case must both return null and leave exactly its own message, so a refusal cannot pass
  // with the wrong reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sheet_create_grid(c.texture, c.cell_w, c.cell_h, c.margin, c.spacing), nullptr);
    EXPECT_STREQ(sheet_error(), c.message);
  }
  // None of the refused calls raised the count, including those that got past the texture check.
  EXPECT_EQ(texture->keep_count, 0u) << "a refused sheet keeps nothing";
}

// The step from one cell to the next is a cell and the spacing, which for the largest
// values does not fit in 32 bits: the cut stays exact (and the sanitizer quiet).
TEST_F(SheetTest, AGridOfTheLargestValuesCutsWhatFitsOrRefuses) {
  Texture* texture = blank_texture(64, 48);
  struct Case {
    const char* name;
    int32_t cell_w, cell_h, margin, spacing;
    uint32_t frames;    // 0: refused with the message
    TextureRegion last;
    const char* message;
  } cases[] = {
      {"the largest spacing: one cell", 16, 16, 0, INT32_MAX, 1, {0, 0, 16, 16}, ""},
      {"the largest spacing after a margin", 16, 16, 4, INT32_MAX, 1, {4, 4, 16, 16}, ""},
      {"a spacing that leaves room for two across, one down", 16, 16, 0, 32, 2,
       {48, 0, 16, 16}, ""},
      {"the largest cell", INT32_MAX, INT32_MAX, 0, INT32_MAX, 0, {},
       "sheet grid: no whole 2147483647 by 2147483647 cell fits in the 64 by 48 image"},
      {"the largest margin", 8, 8, INT32_MAX, INT32_MAX, 0, {},
       "sheet grid: no whole 8 by 8 cell fits in the 64 by 48 image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a 64 by 48 texture and a spacing of 32, the step is 16 + 32 = 48, so the cells start at
    // x 0 and 48; a second row would start at y 48, past the 48 rows there are, so there is only
    // one row.
    Sheet* sheet = sheet_create_grid(texture, c.cell_w, c.cell_h, c.margin, c.spacing);
    EXPECT_STREQ(sheet_error(), c.message);
    // A frames value of 0 marks a case that must be refused, with its message checked just above.
    if (c.frames == 0) {
      EXPECT_EQ(sheet, nullptr);
      continue;
    }
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->frame_count, c.frames);
    // The last frame is the last cell in row order, here the rightmost one in the only row.
    EXPECT_TRUE(same(sheet->frames[c.frames - 1], c.last));
    sheet_destroy(sheet);
  }
}

TEST_F(SheetTest, ADescriptionNamesRegionsInOrder) {
  Texture* texture = blank_texture(96, 48);
  // The text mixes CRLF and LF line ends, a comment line, a blank line, leading spaces and a tab,
  // and a last line with no line end, and all of them must be accepted.
  vt::write_file("walker.sheet",
                 "# the walking figure\r\n"
                 "sheet 3\r\n"
                 "\n"
                 "stand 0 0 32 48\n"
                 "  walk-1\t32 0 32 48\n"
                 "walk.2 64 0 32 48");  // no line end after the last line
  Sheet* sheet = sheet_load(texture, "walker.sheet");
  ASSERT_NE(sheet, nullptr) << sheet_error();
  ASSERT_EQ(sheet->frame_count, 3u);
  EXPECT_EQ(sheet_find(sheet, "stand"), 0);
  EXPECT_EQ(sheet_find(sheet, "walk-1"), 1);
  EXPECT_EQ(sheet_find(sheet, "walk.2"), 2);
  // Names are matched whole, so "walk" finds neither "walk-1" nor "walk.2".
  EXPECT_EQ(sheet_find(sheet, "walk"), -1);
  EXPECT_TRUE(same(sheet->frames[2], TextureRegion{64, 0, 32, 48}));
  sheet_destroy(sheet);
  // Destroying a null sheet is accepted and does nothing the test can see.
  sheet_destroy(nullptr);
}

TEST_F(SheetTest, ADescriptionIsRefusedWithOneMessage) {
  Texture* texture = blank_texture(64, 32);
  // 2 << 20 is 2,097,152 bytes, twice the limit; the text is all '#', so the expected message
  // shows that the size refusal comes before the "empty" one this text would otherwise get.
  const std::string big(2 << 20, '#');
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "sheet description: empty, the header \"sheet N\" is missing"},
      {"only comments", "# nothing\n\n", "sheet description: empty, the header \"sheet N\" is missing"},
      {"no header", "a 0 0 8 8\n", "sheet description line 1: expected the header \"sheet N\""},
      {"header not a number", "sheet two\n", "sheet description line 1: expected the header \"sheet N\""},
      {"no regions", "sheet 0\n", "sheet description line 1: 0 regions; a sheet has 1 to 4096"},
      {"absurd count", "sheet 999999999\n",
       "sheet description line 1: 999999999 regions; a sheet has 1 to 4096"},
      {"number too long", "sheet 1\na 0 0 8 99999999999\n",
       "sheet description line 2: expected \"name x y w h\" in whole texels"},
      {"missing field", "sheet 1\na 0 0 8\n",
       "sheet description line 2: expected \"name x y w h\" in whole texels"},
      {"extra field", "sheet 1\na 0 0 8 8 8\n",
       "sheet description line 2: expected \"name x y w h\" in whole texels"},
      {"bad name", "sheet 1\nmy/frame 0 0 8 8\n",
       "sheet description line 2: a name has 1 to 63 letters, digits, '_', '-' or '.'"},
      {"zero width", "sheet 1\na 0 0 0 8\n", "sheet description line 2: region \"a\" has no area"},
      {"negative height", "sheet 1\na 0 0 8 -8\n",
       "sheet description line 2: region \"a\" has no area"},
      {"outside to the right", "sheet 1\na 60 0 8 8\n",
       "sheet description line 2: region \"a\" reaches outside the 64 by 32 image"},
      {"negative corner", "sheet 1\na 0 -1 8 8\n",
       "sheet description line 2: region \"a\" reaches outside the 64 by 32 image"},
      {"duplicate name", "sheet 2\na 0 0 8 8\na 8 0 8 8\n",
       "sheet description line 3: the name \"a\" is used twice"},
      {"more than promised", "sheet 1\na 0 0 8 8\nb 8 0 8 8\n",
       "sheet description line 3: more regions than the 1 the header gives"},
      {"cut short", "sheet 3\na 0 0 8 8\nb 8 0 8 8\n",
       "sheet description: ends after 2 of the 3 regions the header gives"},
      {"binary", std::string("sheet 1\na 0 0 8 8\n\0\x01\xff", 22), "sheet description: not a text file"},
      {"larger than a MiB", big, "sheet description: walker.sheet is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vt::write_file("walker.sheet", c.text);
    EXPECT_EQ(sheet_load(texture, "walker.sheet"), nullptr);
    EXPECT_STREQ(sheet_error(), c.message);
  }
  // A file that cannot be opened and a null texture each have a message of their own, apart from
  // the parsing messages.
  EXPECT_EQ(sheet_load(texture, "missing.sheet"), nullptr);
  EXPECT_STREQ(sheet_error(), "sheet description: cannot open missing.sheet");
  EXPECT_EQ(sheet_load(nullptr, "walker.sheet"), nullptr);
  EXPECT_STREQ(sheet_error(), "sheet description: no texture");
  // After all these refusals, nothing holds the texture.
  EXPECT_EQ(texture->keep_count, 0u);
}

// The walking figure the build draws for the examples: eight named 32 by 48 frames.
TEST_F(SheetTest, TheBuildsWalkerSheetReads) {
  // VORLATH_RUN_DIR is given by the build, so this reads the files shipped for the examples rather
  // than ones written by the test.
  Texture* picture = texture_from_image(VORLATH_RUN_DIR "/walker.png");
  ASSERT_NE(picture, nullptr);
  Sheet* sheet = sheet_load(picture, VORLATH_RUN_DIR "/walker.sheet");
  ASSERT_NE(sheet, nullptr) << sheet_error();
  ASSERT_EQ(sheet->frame_count, 8u);
  EXPECT_EQ(sheet_find(sheet, "walk7"), 7);
  // Frame 7 starts at 7 * 32 = 224, so the eight frames run side by side along the top row.
  EXPECT_TRUE(same(sheet->frames[7], TextureRegion{224, 0, 32, 48}));
}

// A sheet left at shutdown goes with it, before its texture does (no leak, no late use).
TEST_F(SheetTest, ASheetLeftAtShutdownIsReleased) {
  // Neither the sheet, four 4 by 4 cells of an 8 by 8 texture, nor the texture is destroyed here,
  // so the fixture's teardown must release both.
  ASSERT_NE(sheet_create_grid(blank_texture(8, 8), 4, 4, 0, 0), nullptr);
}

}  // namespace
