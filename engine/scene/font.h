// Fonts of a game's own and the text drawn with them: TrueType or OpenType files opened at
// a size, paragraphs laid out (wrapped, aligned, outlined, shadowed, shaped for every
// script and put in display order) into a texture a sprite shows, and text that changes
// every frame drawn from a glyph atlas without a texture of its own.
//
// Sizes: a font's size is in points (SDL_ttf's 72 dots per inch, so about one picture
// pixel per point). Widths, offsets and measurements are in picture pixels: logical
// pixels when the game set a logical size, else the renderer's output pixels. On a
// high-density screen a font renders at its size times the density, as the engine's own
// font does, so its text stays sharp while its measurements in picture pixels do not move.
#pragma once
#include <cstdint>

struct Font;
struct Texture;

// How the lines of a paragraph stand against each other.
enum TextAlign : uint8_t {
  TEXT_ALIGN_AUTO = 0,    // by the paragraph's direction: left for left-to-right, right for
                          // a paragraph whose first strong letter is right-to-left
  TEXT_ALIGN_LEFT = 1,    // each line from the left edge
  TEXT_ALIGN_CENTRE = 2,  // each line centred
  TEXT_ALIGN_RIGHT = 3,   // each line to the right edge
};

// How a text is laid out; fill it with designated initialisers, the rest keeps these
// defaults: `TextLayout{.wrap_width = 300, .align = TEXT_ALIGN_CENTRE}`.
struct TextLayout {
  double wrap_width = 0;            // picture pixels; 0 (or less) never wraps. Lines break at
                                    // spaces and where Unicode allows; a word longer than
                                    // the width is broken inside
  uint8_t align = TEXT_ALIGN_AUTO;  // TextAlign, within the widest line
  double line_spacing = 1;          // times the font's line height
  double outline_width = 0;         // picture pixels, up to 16; 0: no outline
  uint32_t outline_colour = 0xFF000000;  // red in the lowest byte, as every colour here
  double shadow_x = 0, shadow_y = 0;     // drop shadow offset, picture pixels (y down), up
                                         // to 64 each way; both 0: no shadow
  uint32_t shadow_colour = 0x80000000;   // red in the lowest byte
};

// The measurements of a laid-out text, as its texture will be.
struct TextSize {
  double width = 0;     // picture pixels, the outline and shadow included
  double height = 0;    // picture pixels
  uint32_t lines = 0;   // lines after wrapping; 0 for an empty text
  double fraction_w = 0, fraction_h = 0;  // width and height as fractions of the picture as
                                          // it is now: the rectangle a sprite shows it at
                                          // its own size (sprite_set_rect)
};

// Opens a font file at a size in points, looked for in the working directory, then beside
// the program. None when the file is missing or not a font (one line on stderr names the
// file) or the size is not positive. Valid until font_destroy or engine_shutdown.
Font* font_load(const char* path, double points);
// Closes the font and its glyph atlas; textures already made from it stay. None: nothing.
void font_destroy(Font* font);
// The font's height of one line (the distance between two lines at line_spacing 1), in
// picture pixels; 0 for none.
double font_line_height(const Font* font);

// Measures a UTF-8 text laid out in the font (layout none: the defaults) without drawing
// it. Bytes that are not UTF-8 count as U+FFFD. All zero for no font or no text.
TextSize text_measure(Font* font, const char* text, const TextLayout* layout);
// A new texture of the UTF-8 text laid out in the font and colour (layout none: the
// defaults), for any sprite to show; invalid UTF-8 is shown as U+FFFD. None for no font,
// a text with nothing to show, or one larger than 16384 pixels a side. Never cached: it
// stays valid as any texture does (while a sprite shows it, or kept with texture_keep). It
// survives a renderer re-creation, and is rendered again, the same record, when the pixel
// density changes (until its font is destroyed).
Texture* texture_from_layout(Font* font, const char* text, uint32_t colour,
                             const TextLayout* layout);

// Draws a UTF-8 text in the font and colour with its top-left corner at (x, y) in window
// fractions, from the font's glyph atlas: each character's glyph is rendered once, when
// first needed, and every draw after is a few quads. Meant for text that changes often (a
// score, a timer); a '\n' starts a new line. Call it inside a drawing hook
// (engine_set_hook_after_sprites). The quads of consecutive draws in one font are drawn
// together, when the hook returns or another font draws: over whatever the hook itself
// draws with SDL meanwhile, unless text_flush_cached comes first. Each character is drawn
// as its own glyph, so joined scripts (Arabic) belong in texture_from_layout. Returns the
// width drawn, in picture pixels (the widest line); 0 for no font or no text.
double text_draw_cached(Font* font, const char* text, double x, double y, uint32_t colour);
// Draws the cached text gathered so far at once; the engine calls it after every drawing
// hook. A program that draws with SDL over its cached text, or outside the hooks, calls it.
void text_flush_cached(void);
