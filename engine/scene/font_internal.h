// Inside fonts and text: the font record, the layout of a text into lines of shaped runs,
// its rendering into RGBA pixels, the glyph atlas, and the calls the engine makes at a
// density change and at shutdown. Engine, test and fuzz code only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/font.h"

typedef struct _TTF_Font TTF_Font;

namespace vorlath {

struct GlyphAtlas;
// Frees an atlas record (defined beside the atlas, where its type is complete).
struct GlyphAtlasDeleter {
  void operator()(GlyphAtlas* atlas) const;
};

}  // namespace vorlath

struct Font {
  TTF_Font* ttf = nullptr;
  std::string path;           // as opened (after the lookup beside the program)
  double points = 0;          // as asked for
  double density = 1;         // the pixel density the font renders at now
  int size = 0;               // SDL_ttf's whole-point size now: points times density
  std::unique_ptr<vorlath::GlyphAtlas, vorlath::GlyphAtlasDeleter> atlas;  // made on first use
  ~Font();
};

namespace vorlath {

// One shaped run of a line: text of one direction and one script, in logical order.
struct TextRun {
  std::string utf8;     // the run's text, ready for SDL_ttf
  bool rtl = false;     // shaped right to left
  char script[5] = {};  // ISO 15924 tag for HarfBuzz ("Latn", "Arab", ...)
  int width = 0;        // font pixels, as the shaper measures it
};

// One line: its runs in display order (left to right on screen), its width in font pixels.
struct TextLine {
  std::vector<TextRun> runs;
  int width = 0;
  bool rtl_paragraph = false;  // the paragraph it belongs to reads right to left
  uint32_t first = 0, end = 0;  // the line's code points in its paragraph, for tests
};

// A text laid out in font pixels (the font's own size, density included).
struct LaidText {
  std::vector<TextLine> lines;
  int widest = 0;         // font pixels
  int line_step = 0;      // font pixels from one line's top to the next
  int line_height = 0;    // font pixels of one line's picture
};

// The largest side of a text's picture, in pixels: the largest texture side renderers promise.
inline constexpr int kMaxTextPictureSide = 16384;

// RGBA bytes (R, G, B, A in memory order), rows top first.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

// UTF-8 bytes as code points: every byte sequence that is not well-formed UTF-8 (overlong,
// surrogate, beyond U+10FFFF, cut short) becomes U+FFFD, one per maximal bad part; never
// reads past `size`.
std::u32string utf8_decode(const char* bytes, size_t size);
// The ISO 15924 tag of each character's script as laid-out text shapes it: a letter's own;
// digits, spaces and punctuation take the script before them, else the one after them,
// else "Zyyy" (common).
std::vector<const char*> text_scripts(const char32_t* points, size_t count);
// Code points as UTF-8.
std::string utf8_encode(const char32_t* points, size_t count);

// Lays out `size` bytes of UTF-8 text (it may hold NULs) in the font.
LaidText text_lay_out(Font* font, const char* bytes, size_t size, const TextLayout& layout);
// Renders `size` bytes of UTF-8 text laid out in the font and colour; false (and no
// pixels) for nothing to show or a picture beyond 16384 pixels a side.
bool text_render_rgba(Font* font, const char* bytes, size_t size, uint32_t colour,
                      const TextLayout& layout, RgbaImage* image);
// Font pixels per picture pixel for fonts now (the density, or 1 without a logical size).
double text_font_pixels_per_picture_pixel(double density);

// Renders every laid-out text again whose font's density changed (the same records).
void text_layout_follow_density(void);
// Forgets how a laid-out text's texture was made (it is being destroyed).
void text_layout_forget(const Texture* texture);
// Forgets every laid-out text of a font (it is being closed); their pictures stay.
void text_layout_forget_font(const Font* font);

// Sets every font's size for a new pixel density; their atlases start over and their
// laid-out texts are rendered again.
void fonts_follow_density(double density);
// Closes every font (shutdown, before SDL_ttf is closed).
void fonts_destroy_all(void);
// Releases a font's atlas (font_destroy, density changes).
void glyph_atlas_release(Font* font);

// What a font's glyph atlas holds, for tests and benchmarks.
struct GlyphAtlasStats {
  uint64_t glyphs = 0;    // glyphs in the atlas now
  uint64_t resets = 0;    // times it was full and started over
  int side = 0;           // texels a side; 0 before the first draw
  Texture* texture = nullptr;
};
GlyphAtlasStats glyph_atlas_stats(const Font* font);
// How the atlas's quads are drawn: by the renderer's kind (one SDL_RenderGeometry call on
// SDL's OpenGL renderers, a copy per glyph elsewhere), or forced one way for tests.
enum class GlyphDrawing { by_renderer, geometry, copies };
void glyph_atlas_set_drawing(GlyphDrawing drawing);
// The atlas side new atlases get (0: chosen by the font's height); for tests of a full one.
void glyph_atlas_set_side(int side);

}  // namespace vorlath
