// Internal to the drawing passes: the limit beyond which window pixels are not drawn, the
// rounding to SDL's integer pixels, the back-to-front layer order of a list, and the steps
// sprites and bodies share: tinting a texture, fitting what is shown of it at its own
// proportions, and copying it (all of it or a part, mirrored or not) upright or turned.
#pragma once
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/base/colour.h"
#include "engine/base/ptrlist.h"
#include "engine/base/rounding.h"
#include "engine/scene/texture.h"

namespace vorlath {

// Pixel values beyond this size are not drawn: they could not be stored in SDL's 32-bit
// rectangles once offsets are added, and converting them would be undefined.
constexpr double kPixelLimit = 268435456.0;  // 2^28

// Whether a pixel value can be drawn; false for NaN and infinities too.
inline bool drawable(double v) { return std::fabs(v) < kPixelLimit; }

// Pixel values beyond this size cannot be placed at all: past 2^52 a double no longer
// tells neighbouring pixels apart. Bodies and debug lines up to it are cut down to the
// window before anything is converted to SDL's integers.
constexpr double kPlaceLimit = 4503599627370496.0;  // 2^52

// Whether a pixel value can be placed; false for NaN and infinities too.
inline bool placeable(double v) { return std::fabs(v) < kPlaceLimit; }

// The corners of a copy's two triangles, in the order SDL's OpenGL renderers make them.
constexpr int kQuadCorners[6] = {0, 1, 2, 1, 2, 3};

// Grows an index list of quads (four vertices each, two triangles) to hold `quads`; the
// indices already there never change, so the list is kept between draws.
inline void quad_indices_grow(std::vector<int>& indices, size_t quads) {
  const size_t have = indices.size() / 6;
  if (have >= quads) return;
  indices.resize(quads * 6);
  for (size_t q = have; q < quads; ++q) {
    const int first = static_cast<int>(q * 4);
    for (int k = 0; k < 6; ++k) indices[q * 6 + k] = first + kQuadCorners[k];
  }
}

// round(v) of the drawing rules for any value that can be placed, as a double.
inline double round_whole(double v) { return static_cast<double>(round_half_away(v)); }

// round(v) of the drawing rules for a value already known to be within the limit.
inline int32_t round_px(double v) { return static_cast<int32_t>(round_half_away(v)); }

// round(v) for derived sizes that may be huge; clamped well inside 32 bits, 0 for NaN.
inline int32_t round_clamped(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kClamp = 1073741824.0;  // 2^30
  return round_px(v < -kClamp ? -kClamp : v > kClamp ? kClamp : v);
}

// The layer key of an element that is not drawn.
constexpr uint16_t kLayerHidden = 256;

// One counting sort of a list by layer, back layer (255) first; a stable scatter keeps
// list order within a layer, the same order as one scan per layer. `key_of` gives an
// element's layer, or kLayerHidden to leave it out. `order` receives the drawn elements
// first and the hidden ones after them; returns how many are drawn. `keys` is scratch.
template <typename T, typename KeyOf>
uint64_t order_by_layer(const PtrList& list, KeyOf key_of, std::vector<uint16_t>& keys,
                        std::vector<T*>& order) {
  keys.resize(list.count);
  uint64_t start[kLayerHidden + 1] = {};
  for (uint64_t i = 0; i < list.count; ++i) {
    keys[i] = key_of(ptrlist_at<T>(list, i));
    ++start[keys[i]];
  }
  uint64_t total = 0;
  for (int layer = 255; layer >= 0; --layer) {
    const uint64_t in_layer = start[layer];
    start[layer] = total;
    total += in_layer;
  }
  start[kLayerHidden] = total;  // hidden elements go past the end
  order.resize(list.count);
  for (uint64_t i = 0; i < list.count; ++i) order[start[keys[i]]++] = ptrlist_at<T>(list, i);
  return total;
}

// Sets the colour and alpha modulation of a texture; none is left alone. Textures are
// shared, so whatever draws one sets its tint on every draw.
inline void tint_texture(SDL_Texture* handle, Colour tint) {
  if (!handle) return;
  SDL_SetTextureAlphaMod(handle, tint.a);
  SDL_SetTextureColorMod(handle, tint.r, tint.g, tint.b);
}

// Where a picture's spare room lies once it is fitted into a box at its own proportions.
enum class Spare : uint8_t {
  None,     // the picture fills the box
  Columns,  // it is narrower: spare columns beside it
  Rows,     // it is shorter: spare rows above and below it
};

// A picture fitted into a box: its width when the spare room is columns, its height when
// rows (unset for none).
template <typename N>
struct AspectFit {
  Spare spare;
  N size;
};

// Fits a picture of width-to-height `ratio` into a w by h box at its own proportions: the
// width that goes with the box's height when that is narrower than the box, else the height
// that goes with its width when that is shorter. `round` makes the fitted size a whole
// number of pixels of the caller's kind (N is int32_t or double).
template <typename N, typename Round>
inline AspectFit<N> fit_aspect(N w, N h, double ratio, Round round) {
  if (const N nw = round(h * ratio); nw < w) return AspectFit<N>{Spare::Columns, nw};
  if (const N nh = round(w / ratio); nh < h) return AspectFit<N>{Spare::Rows, nh};
  return AspectFit<N>{Spare::None, N{}};
}

// How a picture is turned as it is copied: not at all, or by `angle` degrees clockwise on
// the screen about the middle of the rectangle it is copied onto or about the point
// (pivot_x, pivot_y) in window pixels.
struct Turn {
  bool turned = false;
  bool about_middle = true;
  double angle = 0;
  int pivot_x = 0, pivot_y = 0;
};

// Whether a region stands for a part of its texture rather than all of it.
inline bool region_is_part(const TextureRegion& region) { return region.w > 0 && region.h > 0; }

// The SDL source rectangle of a region, in `out`: nullptr for the whole texture.
inline const SDL_Rect* region_rect(const TextureRegion& region, SDL_Rect& out) {
  if (!region_is_part(region)) return nullptr;
  out = SDL_Rect{region.x, region.y, region.w, region.h};
  return &out;
}

// The width-to-height ratio of what is shown of a texture: the region's, or the texture's.
inline double shown_aspect(const Texture* texture, const TextureRegion& region) {
  if (!region_is_part(region)) return texture->aspect_ratio;
  return static_cast<double>(region.w) / static_cast<double>(region.h);
}

// The SDL flip of a FLIP_* combination.
inline SDL_RendererFlip renderer_flip(uint8_t flip) {
  return static_cast<SDL_RendererFlip>(flip & (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL));
}

// Copies the `source` part of a texture (nullptr: all of it) onto a rectangle of the
// window, mirrored as `flip` says and then turned as `turn` says. Neither: SDL_RenderCopy.
inline void copy_picture(SDL_Renderer* renderer, SDL_Texture* handle, const SDL_Rect* source,
                         const SDL_Rect& onto, const Turn& turn,
                         SDL_RendererFlip flip = SDL_FLIP_NONE) {
  if (!turn.turned && flip == SDL_FLIP_NONE) {
    SDL_RenderCopy(renderer, handle, source, &onto);
  } else if (!turn.turned) {
    SDL_RenderCopyEx(renderer, handle, source, &onto, 0, nullptr, flip);
  } else if (turn.about_middle) {
    SDL_RenderCopyEx(renderer, handle, source, &onto, turn.angle, nullptr, flip);
  } else {
    const SDL_Point centre{turn.pivot_x - onto.x, turn.pivot_y - onto.y};
    SDL_RenderCopyEx(renderer, handle, source, &onto, turn.angle, &centre, flip);
  }
}

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
