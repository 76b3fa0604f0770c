// Fonts a game opens: found where images are, opened at their size times the pixel density,
// resized when the density changes, and all closed at shutdown before SDL_ttf is.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/core/viewport.h"
#include "engine/scene/font_internal.h"

using namespace vorlath;

namespace {

// Every open font, in opening order. Main thread only.
std::vector<Font*> open_fonts;

// SDL_ttf's whole-point size of a font at a density; 0 when it cannot have one.
int pixel_points(double points, double density) {
  const double scaled = points * density;
  if (!(scaled > 0) || scaled > 4096) return 0;
  return std::max(1, static_cast<int>(std::lround(scaled)));
}

// The density text renders at now: 1 before the engine reads its screen.
double current_density() {
  const double density = engine_pixel_density();
  return density > 0 && std::isfinite(density) ? density : 1;
}

}  // namespace

Font::~Font() {
  glyph_atlas_release(this);
  if (ttf) TTF_CloseFont(ttf);
}

Font* font_load(const char* path, double points) {
  if (!path || !*path) {
    fprintf(stderr, "font_load: no font file named\n");
    return nullptr;
  }
  const double density = current_density();
  const int size = pixel_points(points, density);
  if (size == 0) {
    fprintf(stderr, "font_load: \"%s\": a size of %g points cannot be drawn\n", path, points);
    return nullptr;
  }
  if (!TTF_WasInit() && TTF_Init() != 0) {
    fprintf(stderr, "font_load: \"%s\": SDL_ttf is not available: %s\n", path, TTF_GetError());
    return nullptr;
  }
  std::string opened = path;
  TTF_Font* ttf = TTF_OpenFont(path, size);
  if (!ttf) {  // a relative path missing here may lie beside the program
    if (char* beside = engine_path_beside_program(path)) {
      ttf = TTF_OpenFont(beside, size);
      if (ttf) opened = beside;
      free(beside);
    }
  }
  if (!ttf) {
    fprintf(stderr, "font_load: could not open the font \"%s\" (looked in the working folder "
                    "and beside the program)\n", path);
    return nullptr;
  }
  Font* font = new Font;
  font->ttf = ttf;
  font->path = opened;
  font->points = points;
  font->density = density;
  font->size = size;
  open_fonts.push_back(font);
  return font;
}

void font_destroy(Font* font) {
  if (!font) return;
  text_layout_forget_font(font);
  std::erase(open_fonts, font);
  delete font;
}

double font_line_height(const Font* font) {
  if (!font || !font->ttf) return 0;
  return TTF_FontLineSkip(font->ttf) / text_font_pixels_per_picture_pixel(font->density);
}

void vorlath::fonts_follow_density(double density) {
  if (!(density > 0) || !std::isfinite(density)) return;
  bool changed = false;
  for (Font* font : open_fonts) {
    if (font->density == density) continue;
    const int size = pixel_points(font->points, density);
    if (size == 0 || TTF_SetFontSize(font->ttf, size) != 0) continue;
    font->density = density;
    font->size = size;
    glyph_atlas_release(font);  // its glyphs were of the old size
    changed = true;
  }
  if (changed) text_layout_follow_density();
}

void vorlath::fonts_destroy_all(void) {
  std::vector<Font*> fonts;
  fonts.swap(open_fonts);
  for (Font* font : fonts) {
    text_layout_forget_font(font);
    delete font;
  }
}

double vorlath::text_font_pixels_per_picture_pixel(double density) {
  int32_t logical_w = 0;
  engine_get_logical_size(&logical_w, nullptr, nullptr);
  // Without a logical size the picture is the output: a picture pixel is an output pixel.
  return logical_w > 0 ? density : 1;
}
