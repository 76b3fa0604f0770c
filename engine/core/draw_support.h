// Internal to the drawing passes: the limit beyond which window pixels are not drawn, the
// rounding to SDL's integer pixels, and the back-to-front layer order of a list.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/ptrlist.h"
#include "engine/scene/strings.h"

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
