// Bodies: creation and destruction, their corners and point test, the segment crossing
// every edge test uses, and how a body and the whole body list are drawn.
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/scene.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Turns the point about the pivot by alpha radians, counter-clockwise with y up.
Point turned(Point c, Point pivot, double alpha) {
  const double dx = c.x - pivot.x, dy = c.y - pivot.y;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double phi = std::atan2(dy, dx);
  return Point{pivot.x + r * std::cos(phi + alpha), pivot.y + r * std::sin(phi + alpha)};
}

// The layer order of the bodies, kept between passes only to reuse its memory.
struct LayerOrder {
  std::vector<uint16_t> keys;
  std::vector<const Body*> order;
};
LayerOrder layer_order;

}  // namespace

Body* body_create(Texture* texture) {
  Body* body = static_cast<Body*>(mem_alloc(sizeof(Body)));
  new (body) Body();
  body->texture = texture;
  ptrlist_append(&engine.bodies, body);
  return body;
}

void body_destroy(Body* body) {
  if (!body) return;
  collision_forget_body(body);
  ptrlist_remove(&engine.bodies, body);
  free(body);
}

// Front to back, as destroying the first body until none is left would, without shifting
// the rest of the list down after every one.
void bodies_destroy_all(void) {
  PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    collision_forget_body(body);
    free(body);
  }
  ptrlist_clear(&bodies, nullptr);
}

Quad body_corners(const Body* body) {
  const Quad q = upright_corners(body);
  if (!body->rotated) return q;
  const Point pivot =
      body->pivot_at_centre ? Point{body->x, body->y} : Point{body->pivot_x, body->pivot_y};
  const double alpha = body->angle / kDegreesPerRadian;
  return Quad{turned(q.c0, pivot, alpha), turned(q.c1, pivot, alpha), turned(q.c2, pivot, alpha),
              turned(q.c3, pivot, alpha)};
}

bool body_contains_point(const Body* body, double px, double py) {
  if (!body->rotated) {
    return body->x - body->w / 2 <= px && px <= body->x + body->w / 2 &&
           body->y - body->h / 2 <= py && py <= body->y + body->h / 2;
  }
  const Quad q = body_corners(body);
  auto dot_along = [px, py](Point from, Point to) {
    return (px - from.x) * (to.x - from.x) + (py - from.y) * (to.y - from.y);
  };
  const bool t1 = dot_along(q.c0, q.c1) > 0, t2 = dot_along(q.c1, q.c3) > 0,
             t3 = dot_along(q.c3, q.c2) > 0, t4 = dot_along(q.c2, q.c0) > 0;
  return t1 == t2 && t2 == t3 && t3 == t4;
}

// The square root is correctly rounded: the nearest double to the true length of
// (x, y) once x * x + y * y is formed.
double vector_length(double x, double y) { return std::sqrt(x * x + y * y); }

bool segment_intersect(double ax, double ay, double bx, double by, double cx, double cy,
                       double dx, double dy, double* x, double* y) {
  return segment_cross(ax, ay, bx, by, cx, cy, dx, dy, x, y);
}

void physics_get_gravity(uint8_t* mode, double* strength, double* angle) {
  if (mode) *mode = engine.gravity_mode;
  if (strength) *strength = engine.gravity_strength;
  if (angle) *angle = engine.gravity_angle;
}

void physics_set_gravity(uint8_t mode, double strength, double angle) {
  engine.gravity_mode = mode;
  engine.gravity_strength = strength;
  engine.gravity_angle = angle;
}

bool engine_physics_enabled(void) { return engine.physics_enabled; }
void engine_set_physics_enabled(bool enabled) { engine.physics_enabled = enabled; }

void body_draw(const Body* body) {
  const Texture* texture = body->texture;
  if (!texture) return;
  SDL_Texture* handle = texture->handle;
  if (handle) {
    SDL_SetTextureAlphaMod(handle, body->tint.a);
    SDL_SetTextureColorMod(handle, body->tint.r, body->tint.g, body->tint.b);
  }
  const double cx = engine.camera_centre_x, cy = engine.camera_centre_y;
  const double vw = engine.view_w, vh = engine.view_h;
  const double fw = engine.frame_w, fh = engine.frame_h;
  double left = ((body->x - body->w / 2 - cx) / vw + 0.5) * fw;
  double top = (1 - ((body->y + body->h / 2 - cy) / vh + 0.5)) * fh;
  double pw = body->w / vw * fw;
  double ph = body->h / vh * fh;
  // A body that cannot be placed (NaN, infinite or astronomically far) draws nothing.
  if (!drawable(left) || !drawable(top) || !drawable(pw) || !drawable(ph)) return;

  if (body->keep_aspect) {
    const double ratio = texture->aspect_ratio;
    const int32_t nw = round_clamped(ph * ratio);
    if (pw > nw) {
      left += (pw - nw) * 0.5;
      pw = nw;
    } else if (const int32_t nh = round_clamped(pw / ratio); ph > nh) {
      top += (ph - nh) * 0.5;
      ph = nh;
    }
  }
  const SDL_Rect rect{static_cast<int>(left), static_cast<int>(top), round_clamped(pw) + 1,
                      round_clamped(ph) + 1};
  if (!handle) return;
  if (!body->rotated) {
    SDL_RenderCopy(engine.renderer, handle, nullptr, &rect);
    return;
  }
  if (!std::isfinite(body->angle)) return;
  if (body->pivot_at_centre) {
    SDL_RenderCopyEx(engine.renderer, handle, nullptr, &rect, body->angle, nullptr, SDL_FLIP_NONE);
    return;
  }
  const double px = ((body->pivot_x - cx) / vw + 0.5) * fw;
  const double py = (1 - ((body->pivot_y - cy) / vh + 0.5)) * fh;
  if (!drawable(px) || !drawable(py)) return;
  const SDL_Point centre{static_cast<int>(px) - rect.x, static_cast<int>(py) - rect.y};
  SDL_RenderCopyEx(engine.renderer, handle, nullptr, &rect, body->angle, &centre, SDL_FLIP_NONE);
}

// One counting sort of the bodies by layer, back layer first; a stable scatter keeps
// list order within a layer. The same order as one scan per layer.
void engine_draw_bodies(void) {
  const PtrList& bodies = engine.bodies;
  if (bodies.count == 0) return;
  LayerOrder pass = std::exchange(layer_order, {});
  order_by_layer<const Body>(
      bodies, [](const Body* body) { return uint16_t{body->layer}; }, pass.keys, pass.order);
  for (const Body* body : pass.order) body_draw(body);
  layer_order = std::move(pass);
}
