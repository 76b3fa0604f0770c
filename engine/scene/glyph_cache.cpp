// The glyph atlas of a font: one texture per font and size, each character's glyph rendered
// by SDL_ttf once, when first drawn, and packed in shelves; text is then drawn as quads of
// it. The quads of consecutive draws with one font are gathered and drawn together when the
// drawing hook returns (or another font draws, or text_flush_cached is called): one
// SDL_RenderGeometry call per atlas on SDL's OpenGL renderers, one copy per glyph
// elsewhere. The atlas is an engine pixel texture (kept from the collector), so a renderer
// re-creation makes it again with every glyph in place. Its size is bounded: when a glyph
// no longer fits it starts over, empty.
//
// Where glyphs stand: a glyph is rendered as SDL_ttf renders that character alone (its
// picture one line high, from its pen position, or from its left edge when that lies left
// of the pen). The pen moves in 64ths of a pixel, as SDL_ttf's shaped text does: by each
// glyph's hinted advance, and between two characters by HarfBuzz's kerning of the pair,
// read once per pair and script from HarfBuzz itself (linked directly: SDL_ttf does not
// hand out glyph positions) with the font file at the same size; a glyph stands at the
// whole pixel below its pen. For text whose characters are glyphs of their own (Latin,
// Greek, Cyrillic, digits) this is where the whole-string render puts them.
#include <SDL.h>
#include <SDL_ttf.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/base/colour.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/texture.h"

namespace vorlath {

// Where a glyph lies in the atlas and how it moves the pen, in font pixels.
struct GlyphSlot {
  int x = 0, y = 0, w = 0, h = 0;  // w 0: nothing to draw (a space)
  int offset_x = 0;                // the picture's left edge from the pen
  int offset_y = 0;                // its top edge from the line's top
  int advance = 0;
};

struct GlyphAtlas {
  Texture* texture = nullptr;  // kept; made on the first draw
  int side = 0;
  int shelf_x = 0, shelf_y = 0, shelf_h = 0;  // the shelf being filled
  std::unordered_map<char32_t, GlyphSlot> glyphs;
  // HarfBuzz's kerning between two characters in 64ths of a pixel, by script and pair.
  std::unordered_map<uint32_t, std::unordered_map<uint64_t, int>> pair_adjust;
  hb_font_t* kerner = nullptr;  // the font file at the font's size; none when unreadable
  hb_buffer_t* pair = nullptr;
  ~GlyphAtlas() {
    if (pair) hb_buffer_destroy(pair);
    if (kerner) hb_font_destroy(kerner);
  }
  uint64_t resets = 0;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<SDL_FRect> copies_onto;
  std::vector<SDL_Rect> copies_from;
  std::vector<Colour> copies_colour;
  bool geometry = false;  // how the gathered quads are to be drawn
};

}  // namespace vorlath

using namespace vorlath;

namespace {

constexpr int kGutter = 1;  // clear texels between glyphs, so filtering never mixes two
GlyphDrawing drawing = GlyphDrawing::by_renderer;
int forced_side = 0;
GlyphAtlas* gathering = nullptr;  // the atlas whose quads wait to be drawn

int side_for(TTF_Font* ttf) {
  if (forced_side > 0) return forced_side;
  const int wanted = TTF_FontHeight(ttf) * 16;
  int side = 256;
  while (side < wanted && side < 2048) side *= 2;
  return side;
}

bool draws_geometry() {
  if (drawing != GlyphDrawing::by_renderer) return drawing == GlyphDrawing::geometry;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(engine.renderer, &info) != 0 || !info.name) return false;
  return SDL_strcmp(info.name, "opengl") == 0 || SDL_strcmp(info.name, "opengles2") == 0;
}

void open_kerner(Font* font);

// An empty atlas of the font's size; false when SDL cannot make the texture.
bool ensure_texture(Font* font) {
  if (!font->atlas) font->atlas.reset(new GlyphAtlas);
  GlyphAtlas& atlas = *font->atlas;
  if (atlas.texture) return true;
  atlas.side = side_for(font->ttf);
  const std::vector<uint8_t> clear(static_cast<size_t>(atlas.side) * atlas.side * 4, 0);
  atlas.texture = texture_from_text_pixels(static_cast<uint64_t>(atlas.side),
                                           static_cast<uint64_t>(atlas.side), clear.data());
  if (!atlas.texture) return false;
  texture_keep(atlas.texture);
  open_kerner(font);
  return true;
}

// Empties a full atlas: its glyphs go, its texels are cleared.
void start_over(GlyphAtlas& atlas) {
  atlas.glyphs.clear();
  atlas.shelf_x = atlas.shelf_y = atlas.shelf_h = 0;
  ++atlas.resets;
  const std::vector<uint8_t> clear(static_cast<size_t>(atlas.side) * atlas.side * 4, 0);
  texture_update_pixels(atlas.texture, 0, 0, atlas.side, atlas.side, clear.data(), atlas.side * 4);
}

// A glyph's picture in white, its alpha from SDL_ttf's rendering of the character alone,
// cut down to the texels that hold ink (a clear texel drawn changes nothing). False when
// the atlas has no room for it (nothing changes then).
bool add_glyph(Font* font, char32_t c, GlyphSlot* slot) {
  GlyphAtlas& atlas = *font->atlas;
  *slot = GlyphSlot{};
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font->ttf, c, &minx, &maxx, &miny, &maxy, &advance) != 0) {
    atlas.glyphs.emplace(c, *slot);  // a character the font cannot measure moves nothing
    return true;
  }
  slot->advance = advance;
  slot->offset_x = std::min(0, minx);
  SDL_Surface* surface = TTF_RenderGlyph32_Blended(font->ttf, c, SDL_Color{255, 255, 255, 255});
  if (!surface) {
    atlas.glyphs.emplace(c, *slot);
    return true;
  }
  // Blended text is ARGB8888: the alpha is the top byte.
  auto alpha = [surface](int col, int row) {
    const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                        static_cast<ptrdiff_t>(row) * surface->pitch);
    return static_cast<uint8_t>(src[col] >> 24);
  };
  int left = surface->w, right = -1, top = surface->h, bottom = -1;
  for (int row = 0; row < surface->h; ++row)
    for (int col = 0; col < surface->w; ++col)
      if (alpha(col, row) != 0) {
        left = std::min(left, col);
        right = std::max(right, col);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
  const bool inked = right >= 0;
  const int w = inked ? right - left + 1 : 0, h = inked ? bottom - top + 1 : 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      uint8_t* out = &bytes[(static_cast<size_t>(row) * w + col) * 4];
      out[0] = out[1] = out[2] = 255;
      out[3] = alpha(left + col, top + row);
    }
  SDL_FreeSurface(surface);
  slot->offset_x += inked ? left : 0;
  slot->offset_y = inked ? top : 0;
  if (!inked) {
    atlas.glyphs.emplace(c, *slot);
    return true;
  }
  if (w + kGutter > atlas.side || h + kGutter > atlas.side) {  // never fits: drawn as nothing
    atlas.glyphs.emplace(c, *slot);
    return true;
  }
  if (atlas.shelf_x + w + kGutter > atlas.side) {  // the next shelf
    atlas.shelf_y += atlas.shelf_h + kGutter;
    atlas.shelf_x = 0;
    atlas.shelf_h = 0;
  }
  if (atlas.shelf_y + h + kGutter > atlas.side) return false;
  slot->x = atlas.shelf_x;
  slot->y = atlas.shelf_y;
  slot->w = w;
  slot->h = h;
  texture_update_pixels(atlas.texture, slot->x, slot->y, w, h, bytes.data(), w * 4);
  atlas.shelf_x += w + kGutter;
  atlas.shelf_h = std::max(atlas.shelf_h, h);
  atlas.glyphs.emplace(c, *slot);
  return true;
}

// HarfBuzz's font of the file at the font's size, in 64ths of a pixel as SDL_ttf's own.
void open_kerner(Font* font) {
  GlyphAtlas& atlas = *font->atlas;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(font->path.c_str());
  if (!blob) return;
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  atlas.kerner = hb_font_create(face);
  hb_face_destroy(face);
  hb_font_set_scale(atlas.kerner, font->size * 64, font->size * 64);
  atlas.pair = hb_buffer_create();
}

// How far the shaper moves the second character of a pair beyond the first one's advance,
// in 64ths of a pixel: the first glyph's shaped advance less its own.
int pair_adjust(Font* font, char32_t first, char32_t second, const char* script) {
  GlyphAtlas& atlas = *font->atlas;
  if (!atlas.kerner) return 0;
  uint32_t tag = 0;
  memcpy(&tag, script, 4);
  auto& pairs = atlas.pair_adjust[tag];
  const uint64_t key = (static_cast<uint64_t>(first) << 32) | second;
  if (auto found = pairs.find(key); found != pairs.end()) return found->second;
  int adjust = 0;
  hb_buffer_t* buffer = atlas.pair;
  hb_buffer_clear_contents(buffer);
  const uint32_t both[2] = {first, second};
  hb_buffer_add_utf32(buffer, both, 2, 0, 2);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, hb_script_from_string(script, 4));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(atlas.kerner, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
  // Two glyphs, one a character: anything else (a ligature, a mark) is not a plain pair.
  if (count == 2 && info[0].cluster == 0 && info[1].cluster == 1) {
    adjust = position[0].x_advance - hb_font_get_glyph_h_advance(atlas.kerner, info[0].codepoint);
    const int bound = 64 * std::max(1, font->size / 2);
    if (adjust < -bound || adjust > bound) adjust = 0;
  }
  pairs.emplace(key, adjust);
  return adjust;
}

// Draws the gathered quads of an atlas.
void flush(GlyphAtlas& atlas) {
  SDL_Texture* handle = atlas.texture ? atlas.texture->handle : nullptr;
  if (handle && atlas.geometry && !atlas.indices.empty()) {
    SDL_SetTextureColorMod(handle, 255, 255, 255);  // the vertices carry the colour
    SDL_SetTextureAlphaMod(handle, 255);
    SDL_RenderGeometry(engine.renderer, handle, atlas.vertices.data(),
                       static_cast<int>(atlas.vertices.size()), atlas.indices.data(),
                       static_cast<int>(atlas.indices.size()));
  } else if (handle) {
    Colour tinted{255, 255, 255, 255};
    SDL_SetTextureColorMod(handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(handle, 255);
    for (size_t i = 0; i < atlas.copies_onto.size(); ++i) {
      const Colour c = atlas.copies_colour[i];
      if (!(c == tinted)) {
        SDL_SetTextureColorMod(handle, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(handle, c.a);
        tinted = c;
      }
      SDL_RenderCopyF(engine.renderer, handle, &atlas.copies_from[i], &atlas.copies_onto[i]);
    }
  }
  atlas.vertices.clear();
  atlas.indices.clear();
  atlas.copies_onto.clear();
  atlas.copies_from.clear();
  atlas.copies_colour.clear();
  if (gathering == &atlas) gathering = nullptr;
}

void queue(GlyphAtlas& atlas, const GlyphSlot& slot, float x, float y, float scale, Colour colour) {
  const float w = static_cast<float>(slot.w) * scale, h = static_cast<float>(slot.h) * scale;
  if (!atlas.geometry) {
    atlas.copies_from.push_back(SDL_Rect{slot.x, slot.y, slot.w, slot.h});
    atlas.copies_onto.push_back(SDL_FRect{x, y, w, h});
    atlas.copies_colour.push_back(colour);
    return;
  }
  const float side = static_cast<float>(atlas.side);
  const float u0 = static_cast<float>(slot.x) / side, u1 = static_cast<float>(slot.x + slot.w) / side;
  const float v0 = static_cast<float>(slot.y) / side, v1 = static_cast<float>(slot.y + slot.h) / side;
  const SDL_Color c{colour.r, colour.g, colour.b, colour.a};
  const int first = static_cast<int>(atlas.vertices.size());
  // The corners and triangles of a copy on SDL's OpenGL renderers, so the texels match.
  atlas.vertices.push_back(SDL_Vertex{{x, y}, c, {u0, v0}});
  atlas.vertices.push_back(SDL_Vertex{{x + w, y}, c, {u1, v0}});
  atlas.vertices.push_back(SDL_Vertex{{x, y + h}, c, {u0, v1}});
  atlas.vertices.push_back(SDL_Vertex{{x + w, y + h}, c, {u1, v1}});
  for (int corner : {0, 1, 2, 1, 2, 3}) atlas.indices.push_back(first + corner);
}

}  // namespace

void vorlath::GlyphAtlasDeleter::operator()(GlyphAtlas* atlas) const { delete atlas; }

void vorlath::glyph_atlas_release(Font* font) {
  if (!font || !font->atlas) return;
  if (gathering == font->atlas.get()) gathering = nullptr;  // its quads are dropped
  if (Texture* texture = font->atlas->texture) {
    texture_release(texture);
    texture_destroy(texture);
  }
  font->atlas.reset();
}

GlyphAtlasStats vorlath::glyph_atlas_stats(const Font* font) {
  GlyphAtlasStats stats;
  if (!font || !font->atlas) return stats;
  stats.glyphs = font->atlas->glyphs.size();
  stats.resets = font->atlas->resets;
  stats.side = font->atlas->side;
  stats.texture = font->atlas->texture;
  return stats;
}

void vorlath::glyph_atlas_set_drawing(GlyphDrawing how) { drawing = how; }

void text_flush_cached(void) {
  if (gathering) flush(*gathering);
}
void vorlath::glyph_atlas_set_side(int side) { forced_side = side > 0 ? side : 0; }

double text_draw_cached(Font* font, const char* text, double x, double y, uint32_t colour) {
  if (!font || !font->ttf || !text || !*text || !engine.renderer) return 0;
  if (!ensure_texture(font)) return 0;
  GlyphAtlas& atlas = *font->atlas;

  const double fpp = text_font_pixels_per_picture_pixel(font->density);
  const float scale = static_cast<float>(1 / fpp);
  double ox = x * engine.frame_w, oy = y * engine.frame_h;
  if (fpp == 1) {  // whole pixels: every glyph lands texel on pixel, as a text texture does
    ox = std::round(ox);
    oy = std::round(oy);
  }
  if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > 1e9 || std::fabs(oy) > 1e9)
    return 0;
  const Colour ink = colour_from_value(colour);
  const bool geometry = draws_geometry();
  // Another font's text, or another way of drawing, is drawn first: the order stays.
  if (gathering && (gathering != &atlas || atlas.geometry != geometry)) flush(*gathering);
  atlas.geometry = geometry;
  gathering = &atlas;
  const int line_skip = TTF_FontLineSkip(font->ttf);

  const std::u32string points = utf8_decode(text, std::strlen(text));
  const std::vector<const char*> scripts = text_scripts(points.data(), points.size());
  int64_t pen = 0, widest = 0, line = 0;  // pen in 64ths of a pixel
  char32_t previous = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    if (c == '\n') {
      ++line;
      pen = 0;
      previous = 0;
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    if (c == '\t') c = ' ';
    GlyphSlot slot;
    if (auto found = atlas.glyphs.find(c); found != atlas.glyphs.end()) {
      slot = found->second;
    } else if (!add_glyph(font, c, &slot)) {
      flush(atlas);  // what is gathered is drawn before its texels go
      gathering = &atlas;
      start_over(atlas);
      if (!add_glyph(font, c, &slot)) slot = GlyphSlot{};
    }
    if (previous) pen += pair_adjust(font, previous, c, scripts[i]);
    const int64_t whole = pen >= 0 ? pen / 64 : -((-pen + 63) / 64);  // the pixel below
    if (slot.w > 0) {
      const float gx = static_cast<float>(ox + static_cast<double>(whole + slot.offset_x) * scale);
      const float gy =
          static_cast<float>(oy + static_cast<double>(line * line_skip + slot.offset_y) * scale);
      queue(atlas, slot, gx, gy, scale, ink);
    }
    pen += int64_t{slot.advance} * 64;
    widest = std::max(widest, whole + slot.advance);
    previous = c;
  }
  return static_cast<double>(widest) * scale;
}
