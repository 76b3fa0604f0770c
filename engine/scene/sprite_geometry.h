// Sprite geometry shared by the hit test and the render pass: the rectangle after
// aspect correction and the turned corners of a rotated sprite, in frame pixels.
#pragma once
#include <cmath>

#include "engine/base/angles.h"
#include "engine/scene/sprite.h"

namespace vorlath {

// A sprite's rectangle in window fractions as it is drawn and hit.
struct SpriteRect {
  double x, y, w, h;
};

// The rectangle with aspect_correct applied: x and w scaled by height_per_width about
// the window's vertical centre line; y and h unchanged.
inline SpriteRect sprite_effective_rect(const Sprite* s, double height_per_width) {
  if (!s->aspect_correct) return SpriteRect{s->x, s->y, s->w, s->h};
  return SpriteRect{0.5 + height_per_width * (s->x - 0.5), s->y, s->w * height_per_width, s->h};
}

// The four corners of a rotated sprite in frame pixels, not rounded.
struct SpriteCorners {
  double x[4], y[4];  // top-left, top-right, bottom-left, bottom-right
};
inline constexpr int kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3;

// The box of the rectangle (frame_w by frame_h pixels) turned by the sprite's angle,
// clockwise on screen, about its centre or about (pivot_x, pivot_y).
inline SpriteCorners sprite_turned_corners(const Sprite* s, const SpriteRect& r, double frame_w,
                                           double frame_h) {
  const double cx = (r.x + r.w / 2) * frame_w, cy = (r.y + r.h / 2) * frame_h;
  const double half_w = r.w * frame_w / 2, half_h = r.h * frame_h / 2;
  const double px = s->pivot_at_centre ? cx : s->pivot_x * frame_w;
  const double py = s->pivot_at_centre ? cy : s->pivot_y * frame_h;
  const double theta = s->angle / kDegreesPerRadian;
  const double c = std::cos(theta), sn = std::sin(theta);
  const double left = cx - half_w, right = cx + half_w, top = cy - half_h, bottom = cy + half_h;
  const double xs[4] = {left, right, left, right};
  const double ys[4] = {top, top, bottom, bottom};
  SpriteCorners out;
  for (int i = 0; i < 4; ++i) {
    const double dx = xs[i] - px, dy = ys[i] - py;
    out.x[i] = px + (dx * c - dy * sn);
    out.y[i] = py + (dx * sn + dy * c);
  }
  return out;
}

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
