// Ray queries: every crossing of a segment with the outline edges of the bodies whose
// mask matches, sorted nearest first. A body whose outline lies clearly away from the
// segment is passed over without turning its corners or testing its edges.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/scene.h"

namespace {

bool hits_in_order(const void* earlier, const void* later) {
  return ray_hit_nearer(static_cast<const RayHit*>(earlier), static_cast<const RayHit*>(later));
}

// A box holding every corner of the body, told from its fields without turning corners.
// A rotated body's corners stay within its pivot's reach of the pivot; the L1 distance is
// never shorter than the true one, and the extra share covers the rounding of the turn.
Bounds outline_bounds(const Body* body) {
  const double a = body->w * 0.5, b = body->h * 0.5;
  if (!body->rotated) {
    return Bounds{std::min(body->x - a, body->x + a), std::min(body->y - b, body->y + b),
                  std::max(body->x - a, body->x + a), std::max(body->y - b, body->y + b)};
  }
  const double px = body->pivot_at_centre ? body->x : body->pivot_x;
  const double py = body->pivot_at_centre ? body->y : body->pivot_y;
  const double r = (std::fabs(body->x - px) + std::fabs(body->y - py) + std::fabs(a) +
                    std::fabs(b)) * (1 + 1e-9);
  return Bounds{px - r, py - r, px + r, py + r};
}

// Tests the body's four edges in edge order and adds every crossing.
void add_crossings(PtrList* hits, Body* body, double sx, double sy, double ex, double ey) {
  const Quad q = body_corners(body);
  const Edges edges = edges_of(&q);
  for (int e = 0; e < 4; ++e) {
    const Point from = edges.from[e], to = edges.to[e];
    double x, y;
    if (segment_cross(sx, sy, ex, ey, from.x, from.y, to.x, to.y, &x, &y))
      ray_hit_add(hits, body, sx, sy, x, y);
  }
}

}  // namespace

PtrList ray_cast_segment(double sx, double sy, double ex, double ey, uint8_t mask) {
  PtrList hits;
  const PtrList& bodies = engine.bodies;
  const Bounds segment{std::min(sx, ex), std::min(sy, ey), std::max(sx, ex), std::max(sy, ey)};
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    if ((body->collision_mask & mask) == 0) continue;
    // Bodies clearly away from the segment: no edge of theirs meets it. An edge test could
    // still report a crossing made by rounding (the segment lying along the line of a
    // rotated body's edge), far outside the body; passing over drops it, rightly.
    if (bounds_clearly_apart(segment, outline_bounds(body))) continue;
    add_crossings(&hits, body, sx, sy, ex, ey);
  }
  ptrlist_sort(hits.items, hits.count, hits_in_order);
  return hits;
}

PtrList vorlath::ray_cast_segment_plain(double sx, double sy, double ex, double ey, uint8_t mask) {
  PtrList hits;
  const PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    if ((body->collision_mask & mask) != 0) add_crossings(&hits, body, sx, sy, ex, ey);
  }
  ptrlist_sort(hits.items, hits.count, hits_in_order);
  return hits;
}

PtrList ray_cast(double sx, double sy, double dir_x, double dir_y, double length, uint8_t mask) {
  return ray_cast_segment(sx, sy, sx + length * dir_x, sy + length * dir_y, mask);
}

void ray_hits_free(PtrList hits) {
  if (hits.count != 0) ptrlist_clear(&hits, free);
}

void vorlath::ray_hit_add(PtrList* hits, Body* body, double sx, double sy, double hx, double hy) {
  RayHit* hit = static_cast<RayHit*>(mem_alloc(sizeof(RayHit)));
  *hit = RayHit{body, (hx - sx) * (hx - sx) + (hy - sy) * (hy - sy), hx, hy};
  ptrlist_append(hits, hit);
}

bool vorlath::ray_hit_nearer(const RayHit* a, const RayHit* b) { return b->distance_sq > a->distance_sq; }
