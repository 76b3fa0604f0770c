// The camera state, the per-frame view extents and mouse position, the conversions
// between sprites and world boxes, and the immediate debug drawing calls.
#include "engine/core/camera.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/sprite.h"

namespace {

double world_to_fraction_x(double wx) { return (wx - engine.camera_centre_x) / engine.view_w + 0.5; }
double world_to_fraction_y(double wy) {
  return 1 - ((wy - engine.camera_centre_y) / engine.view_h + 0.5);
}
double fraction_to_world_x(double fx) { return engine.camera_centre_x + engine.view_w * (fx - 0.5); }
double fraction_to_world_y(double fy) {
  return engine.camera_centre_y + engine.view_h * ((1 - fy) - 0.5);
}

// A window fraction as a pixel of the frame (the window's pixels, or the logical
// picture's): the fraction times the size plus one half, truncated. False (and nothing
// written) when it cannot be placed.
bool to_pixel(double fx, double fy, int* px, int* py) {
  const int w = engine.frame_w, h = engine.frame_h;
  const double x = fx * w + 0.5, y = fy * h + 0.5;
  if (!drawable(x) || !drawable(y)) return false;
  *px = static_cast<int>(x);
  *py = static_cast<int>(y);
  return true;
}

}  // namespace

void camera_set_x(double x) { engine.camera_centre_x = x; }
void camera_set_y(double y) { engine.camera_centre_y = y; }
void camera_set_size(double size) { engine.view_size = size; }
void camera_set_fit(uint8_t mode) { engine.fit_mode = mode; }
double camera_get_x(void) { return engine.camera_centre_x; }
double camera_get_y(void) { return engine.camera_centre_y; }
double camera_get_size(void) { return engine.view_size; }

void camera_mouse_world(double* x, double* y) {
  if (x) *x = engine.mouse_world_x;
  if (y) *y = engine.mouse_world_y;
}

void camera_view_extents(double* w, double* h) {
  if (w) *w = engine.view_w;
  if (h) *h = engine.view_h;
}

// The view size spans the side the fit mode picks; the other side follows the window's
// shape so that world units are square in pixels.
void vorlath::camera_update(void) {
  const double a = engine.height_per_width, s = engine.view_size;
  bool size_is_width;
  switch (engine.fit_mode) {
    case 0: size_is_width = true; break;
    case 1: size_is_width = false; break;
    case 2: size_is_width = a <= 1; break;
    default: size_is_width = a > 1; break;
  }
  engine.view_w = size_is_width ? s : s / a;
  engine.view_h = size_is_width ? s * a : s;
  engine.mouse_world_x = fraction_to_world_x(engine.mouse_x);
  engine.mouse_world_y = fraction_to_world_y(engine.mouse_y);
}

void camera_sprite_to_world(const Sprite* sprite, Body* box) {
  box->w = engine.view_w * sprite->w;
  box->h = engine.view_h * sprite->h;
  box->x = fraction_to_world_x(sprite->x) + box->w * 0.5;
  box->y = fraction_to_world_y(sprite->y) - box->h * 0.5;
  box->rotated = sprite->rotated;
  box->angle = sprite->angle;
  box->pivot_at_centre = sprite->pivot_at_centre;
  box->pivot_x = fraction_to_world_x(sprite->pivot_x);
  box->pivot_y = fraction_to_world_y(sprite->pivot_y);
  body_moved(box);  // the ray queries find it at its new place
}

void camera_world_to_sprite(const Body* box, Sprite* sprite) {
  sprite->w = box->w / engine.view_w;
  sprite->h = box->h / engine.view_h;
  sprite->x = world_to_fraction_x(box->x - box->w * 0.5);
  sprite->y = 1 - ((box->h * 0.5 + box->y - engine.camera_centre_y) / engine.view_h + 0.5);
  sprite->rotated = box->rotated;
  sprite->angle = box->angle;
  sprite->pivot_at_centre = box->pivot_at_centre;
  sprite->pivot_x = world_to_fraction_x(box->pivot_x);
  sprite->pivot_y = world_to_fraction_y(box->pivot_y);
}

void debug_set_colour(uint32_t colour) {
  SDL_SetRenderDrawColor(engine.renderer, colour & 0xFF, (colour >> 8) & 0xFF,
                         (colour >> 16) & 0xFF, colour >> 24);
}

void debug_point(double fx, double fy) {
  int x, y;
  if (to_pixel(fx, fy, &x, &y)) SDL_RenderDrawPoint(engine.renderer, x, y);
}

void debug_point_world(double wx, double wy) {
  debug_point(world_to_fraction_x(wx), world_to_fraction_y(wy));
}

void debug_line(double fx1, double fy1, double fx2, double fy2) {
  const int w = engine.frame_w, h = engine.frame_h;
  double x1 = fx1 * w + 0.5, y1 = fy1 * h + 0.5, x2 = fx2 * w + 0.5, y2 = fy2 * h + 0.5;
  if (!placeable(x1) || !placeable(y1) || !placeable(x2) || !placeable(y2)) return;
  // A line reaching far past the window is cut to the part inside it (with a margin)
  // first: SDL's integers could not hold its ends.
  constexpr double kSlack = 2048.0, kMargin = 4.0;
  auto near = [&](double x, double y) {
    return x >= -kSlack && x <= w + kSlack && y >= -kSlack && y <= h + kSlack;
  };
  if (!near(x1, y1) || !near(x2, y2)) {
    // Liang-Barsky: the parameters along the line where it is inside each edge.
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    auto keep = [&](double p, double q) {  // inside where p * t <= q
      if (p == 0) return q >= 0;
      const double t = q / p;
      if (p < 0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
      return t0 <= t1;
    };
    if (!keep(-dx, x1 + kMargin) || !keep(dx, w + kMargin - x1) || !keep(-dy, y1 + kMargin) ||
        !keep(dy, h + kMargin - y1)) {
      return;
    }
    const double cx1 = x1 + t0 * dx, cy1 = y1 + t0 * dy, cx2 = x1 + t1 * dx, cy2 = y1 + t1 * dy;
    x1 = cx1, y1 = cy1, x2 = cx2, y2 = cy2;
    if (!near(x1, y1) || !near(x2, y2)) return;  // rounding beyond all reason
  }
  SDL_RenderDrawLine(engine.renderer, static_cast<int>(x1), static_cast<int>(y1),
                     static_cast<int>(x2), static_cast<int>(y2));
}

void debug_line_world(double wx1, double wy1, double wx2, double wy2) {
  debug_line(world_to_fraction_x(wx1), world_to_fraction_y(wy1), world_to_fraction_x(wx2),
             world_to_fraction_y(wy2));
}

uint8_t fraction_to_byte(double value) {
  if (value > 1) return 255;
  if (!(value >= 0)) return 0;  // below 0, or not a number
  return static_cast<uint8_t>(value * 255);
}
