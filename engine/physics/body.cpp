// Bodies: creation and destruction, their corners and point test, the segment crossing
// every edge test uses, and the gravity and physics switches.
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/base/angles.h"
#include "engine/base/memory.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/scene_internal.h"

namespace {

// Turns the point about the pivot by alpha radians, counter-clockwise with y up.
Point turned(Point c, Point pivot, double alpha) {
  const double dx = c.x - pivot.x, dy = c.y - pivot.y;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double phi = std::atan2(dy, dx);
  return Point{pivot.x + r * std::cos(phi + alpha), pivot.y + r * std::sin(phi + alpha)};
}

}  // namespace

Body* body_create(Texture* texture) {
  Body* body = static_cast<Body*>(mem_alloc(sizeof(Body)));
  new (body) Body();
  body->texture = texture;
  ptrlist_append(&engine.bodies, body);
  ray_grid_forget();
  return body;
}

void body_destroy(Body* body) {
  if (!body) return;
  animations_forget_body(body);
  collision_forget_body(body);
  contact_forget_body(body);
  ptrlist_remove(&engine.bodies, body);
  ray_grid_forget();
  free(body);
}

// Front to back, as destroying the first body until none is left would, without shifting
// the rest of the list down after every one.
void vorlath::bodies_destroy_all(void) {
  PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    animations_forget_body(body);
    collision_forget_body(body);
    free(body);
  }
  ptrlist_clear(&bodies, nullptr);
  ray_grid_forget();
  contact_forget_all();
}

void body_moved(const Body*) { ray_grid_forget(); }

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
double vorlath::vector_length(double x, double y) { return std::sqrt(x * x + y * y); }

bool vorlath::segment_intersect(double ax, double ay, double bx, double by, double cx, double cy,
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
