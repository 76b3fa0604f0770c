// Ray queries: every crossing of a segment with the outline edges of the bodies whose
// mask matches, sorted nearest first. The query tests only the bodies in the cells of the
// ray grid that the segment passes (ray_grid.cpp), and of those passes over a body whose
// outline lies clearly away from the segment without turning its corners or testing its
// edges: the same bodies a scan of every body tests. Each hit keeps where the scan would
// have found it, and the sort puts them in the scan's final order, so the hits are that
// scan's to the bit. The nearest-hit query keeps only the hit the full query lists first.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"
#include "engine/scene/scene.h"

namespace {

bool hits_in_order(const void* earlier, const void* later) {
  return ray_hit_nearer(static_cast<const RayHit*>(earlier), static_cast<const RayHit*>(later));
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

// A hit of the grid walk with where it stands in the order a scan of every body finds the
// hits (list position, then edge order): the walk meets the bodies in another order.
struct FoundHit {
  double distance_sq;
  uint64_t found;
  void* hit;
};
// Whether a comes before b in the order ptrlist_sort with ray_hit_nearer gives the hits
// when they are found in scan order: nearest first, equal distances later found first.
inline bool before(const FoundHit& a, const FoundHit& b) {
  return a.distance_sq < b.distance_sq || (a.distance_sq == b.distance_sq && a.found > b.found);
}
// Puts the walk's hits in the scan's final order. The walk goes from the segment's start
// to its end, so the hits come nearly in order and an insertion sort takes few steps; when
// it takes many (hits crowded in a few cells) a sort of n log n steps finishes. Distances
// that are not numbers have no such order: those hits go back to the scan's order and
// through ptrlist_sort itself.
void sort_walk_hits(PtrList* hits, std::vector<FoundHit>& found) {
  const size_t n = found.size();
  for (const FoundHit& f : found) {
    if (f.distance_sq != f.distance_sq) {
      std::sort(found.begin(), found.end(),
                [](const FoundHit& a, const FoundHit& b) { return a.found < b.found; });
      for (size_t i = 0; i < n; ++i) hits->items[i] = found[i].hit;
      ptrlist_sort(hits->items, hits->count, hits_in_order);
      return;
    }
  }
  size_t moves = 0;
  const size_t budget = 8 * n + 64;
  for (size_t k = 1; k < n && moves <= budget; ++k) {
    const FoundHit item = found[k];
    size_t j = k;
    for (; j > 0 && before(item, found[j - 1]); --j) found[j] = found[j - 1];
    found[j] = item;
    moves += k - j;
  }
  if (moves > budget) std::sort(found.begin(), found.end(), before);
  for (size_t i = 0; i < n; ++i) hits->items[i] = found[i].hit;
}

// The nearest-hit query's search: the hit found so far that ray_cast_segment would list
// first, and how many of the walk's candidates have been tested.
struct Nearest {
  double sx, sy, ex, ey;
  uint8_t mask;
  size_t tested = 0;
  bool found = false, not_a_number = false;
  RayHit best{};
  uint64_t best_found = 0;  // where it stands in the order a scan finds the hits
};

// Tests the candidates not yet tested, as add_crossings would, keeping the hit listed first.
void test_candidates(Nearest& n, const std::vector<RayCandidate>& candidates) {
  for (; n.tested < candidates.size(); ++n.tested) {
    const RayCandidate& c = candidates[n.tested];
    if ((c.body->collision_mask & n.mask) == 0) continue;
    const Quad q = body_corners(c.body);
    const Edges edges = edges_of(&q);
    uint64_t found = uint64_t{c.position} * 4;
    for (int e = 0; e < 4; ++e) {
      double x, y;
      if (!segment_cross(n.sx, n.sy, n.ex, n.ey, edges.from[e].x, edges.from[e].y, edges.to[e].x,
                         edges.to[e].y, &x, &y))
        continue;
      const double d = (x - n.sx) * (x - n.sx) + (y - n.sy) * (y - n.sy);  // as ray_hit_add
      if (d != d) n.not_a_number = true;
      if (!n.found || d < n.best.distance_sq || (d == n.best.distance_sq && found > n.best_found)) {
        n.found = true;
        n.best = RayHit{c.body, d, x, y};
        n.best_found = found;
      }
      ++found;
    }
  }
}

// After each line of cells: the walk ends once the nearest hit is nearer than anything the
// later lines can bring.
bool nearest_line_done(std::vector<RayCandidate>* candidates, double nearest_later, void* context) {
  Nearest& n = *static_cast<Nearest*>(context);
  test_candidates(n, *candidates);
  return n.found && !n.not_a_number && nearest_later > 0 &&
         n.best.distance_sq < nearest_later * nearest_later;
}

// The first hit of a full query, for the cases the walk leaves to it.
bool first_of_full_query(double sx, double sy, double ex, double ey, uint8_t mask, RayHit* hit) {
  PtrList hits = ray_cast_segment(sx, sy, ex, ey, mask);
  const bool any = hits.count != 0;
  if (any) *hit = *ptrlist_at<RayHit>(hits, 0);
  ray_hits_free(hits);
  return any;
}

}  // namespace

bool ray_cast_segment_nearest(double sx, double sy, double ex, double ey, uint8_t mask, RayHit* hit) {
  if (mask == 0) return false;
  Nearest n{sx, sy, ex, ey, mask};
  std::vector<RayCandidate>& candidates = physics.ray_candidates;
  if (!ray_grid_candidates(sx, sy, ex, ey, &candidates, nearest_line_done, &n))
    return first_of_full_query(sx, sy, ex, ey, mask, hit);
  test_candidates(n, candidates);
  // Distances that are not numbers: the full query's insertion sort decides the order.
  if (n.not_a_number) return first_of_full_query(sx, sy, ex, ey, mask, hit);
  if (n.found) *hit = n.best;
  return n.found;
}

bool ray_cast_nearest(double sx, double sy, double dir_x, double dir_y, double length, uint8_t mask,
                      RayHit* hit) {
  return ray_cast_segment_nearest(sx, sy, sx + length * dir_x, sy + length * dir_y, mask, hit);
}

Bounds vorlath::ray_outline_bounds(const Body* body) {
  // A rotated body's corners stay within its pivot's reach of the pivot; the L1 distance is
  // never shorter than the true one, and the extra share covers the rounding of the turn.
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

PtrList ray_cast_segment(double sx, double sy, double ex, double ey, uint8_t mask) {
  PtrList hits;
  if (mask == 0) return hits;
  std::vector<RayCandidate>& candidates = physics.ray_candidates;
  if (!ray_grid_candidates(sx, sy, ex, ey, &candidates))
    return ray_cast_segment_scan(sx, sy, ex, ey, mask);
  static std::vector<FoundHit> found;  // main thread only, like every query
  found.clear();
  for (const RayCandidate& c : candidates) {
    if ((c.body->collision_mask & mask) == 0) continue;
    const uint64_t before_body = hits.count;
    add_crossings(&hits, c.body, sx, sy, ex, ey);
    for (uint64_t h = before_body; h < hits.count; ++h) {
      found.push_back(FoundHit{static_cast<const RayHit*>(hits.items[h])->distance_sq,
                               uint64_t{c.position} * 4 + (h - before_body), hits.items[h]});
    }
  }
  sort_walk_hits(&hits, found);
  return hits;
}

PtrList vorlath::ray_cast_segment_scan(double sx, double sy, double ex, double ey, uint8_t mask) {
  PtrList hits;
  const PtrList& bodies = engine.bodies;
  const Bounds segment{std::min(sx, ex), std::min(sy, ey), std::max(sx, ex), std::max(sy, ey)};
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    if ((body->collision_mask & mask) == 0) continue;
    // Bodies clearly away from the segment: no edge of theirs meets it. An edge test could
    // still report a crossing made by rounding (the segment lying along the line of a
    // rotated body's edge), far outside the body; passing over drops it, rightly.
    if (ray_segment_clearly_misses(sx, sy, ex, ey, segment, ray_outline_bounds(body))) continue;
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
