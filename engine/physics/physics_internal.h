// Internals of the physics world shared by its files, the rest of the engine and the
// tests: the geometry of the edge tests, the contact buffer, the queued position
// corrections, the collision test, the pair passes and the broad phase, and the entry
// points only the engine calls. The state the world keeps is in physics_state.h.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/physics.h"

namespace vorlath {

// Capacity of the contact buffer, in points.
inline constexpr uint64_t kContactCapacity = 16;

// A position correction queued by the collision response, run at the end of the step.
struct Correction {
  Body* body;       // the dynamic body to move
  Quad body_quad;   // its corners as tested in this step
  Body* other;      // the static body it collided with
  Quad other_quad;  // that body's corners as tested in this step
};

// The four edges of a quad in edge order: c0-c1, c1-c3, c3-c2, c2-c0.
struct Edges {
  Point from[4], to[4];
};
inline Edges edges_of(const Quad* q) {
  return Edges{{q->c0, q->c1, q->c3, q->c2}, {q->c1, q->c3, q->c2, q->c0}};
}

// Whether the quotient n / den (both numbers, den not 0) certainly lies outside [0, 1]
// once rounded, told without dividing: its size exceeds 1 by more than rounding can take
// back, or it is negative and not so tiny that it would round to -0.
inline bool quotient_clearly_outside(double n, double den) {
  constexpr double kLargest = 1.7976931348623157e308;
  const double an = std::fabs(n), ad = std::fabs(den);
  if (!(an <= kLargest && ad <= kLargest)) return false;  // infinite or NaN: divide
  if (an > ad * 1.0000001) return true;
  return (n < 0) != (den < 0) && n != 0 && an > ad * 1e-300;
}

// segment_intersect, inline for the edge tests. Segments that clearly miss are told
// apart before the two divisions; every answer is the one the divisions give, including
// a crossing they make out of rounding for segments lying almost along one line.
inline bool segment_cross(double ax, double ay, double bx, double by, double cx, double cy,
                          double dx, double dy, double* x, double* y) {
  const double den = (dy - cy) * (bx - ax) - (dx - cx) * (by - ay);
  if (den == 0) return false;  // parallel: the quotients are infinite or not numbers
  const double ns = (dx - cx) * (ay - cy) - (dy - cy) * (ax - cx);
  const double nu = (bx - ax) * (ay - cy) - (by - ay) * (ax - cx);
  if (quotient_clearly_outside(ns, den) || quotient_clearly_outside(nu, den)) return false;
  const double s = ns / den;
  const double u = nu / den;
  if (!(s >= 0 && s <= 1 && u >= 0 && u <= 1)) return false;
  *x = ax + s * (bx - ax);
  *y = ay + s * (by - ay);
  return true;
}

// An upright box (sides along the axes), world units.
struct Bounds {
  double min_x, min_y, max_x, max_y;
};
// Bounds of a quad's corners (for corners that are numbers).
inline Bounds bounds_of(const Quad* q) {
  return Bounds{std::min(std::min(q->c0.x, q->c1.x), std::min(q->c2.x, q->c3.x)),
                std::min(std::min(q->c0.y, q->c1.y), std::min(q->c2.y, q->c3.y)),
                std::max(std::max(q->c0.x, q->c1.x), std::max(q->c2.x, q->c3.x)),
                std::max(std::max(q->c0.y, q->c1.y), std::max(q->c2.y, q->c3.y))};
}
// The largest coordinate size in the box.
inline double reach(const Bounds& b) {
  return std::max(std::max(std::fabs(b.min_x), std::fabs(b.max_x)),
                  std::max(std::fabs(b.min_y), std::fabs(b.max_y)));
}
// True when the two boxes lie apart by more than a margin far above the rounding of the
// edge tests (relative to the coordinates' size): then no edge of one meets an edge of
// the other, though an edge test of two lying along one line may still report a crossing
// made by rounding, outside both boxes. Boxes that meet, and boxes with a coordinate that is not a finite number,
// are never apart.
inline bool bounds_clearly_apart(const Bounds& a, const Bounds& b) {
  if (b.min_x - a.max_x <= 0 && a.min_x - b.max_x <= 0 && b.min_y - a.max_y <= 0 &&
      a.min_y - b.max_y <= 0)
    return false;
  const double margin = (reach(a) + reach(b)) * 1e-9;
  return b.min_x - a.max_x > margin || a.min_x - b.max_x > margin ||
         b.min_y - a.max_y > margin || a.min_y - b.max_y > margin;
}

// The corners of a body that is not rotated (body_corners gives the same).
inline Quad upright_corners(const Body* body) {
  const double a = body->w * 0.5, b = body->h * 0.5;
  return Quad{{body->x - a, body->y - b},
              {body->x + a, body->y - b},
              {body->x - a, body->y + b},
              {body->x + a, body->y + b}};
}

// The bounds of a body that is not rotated, for the pair test of two such bodies.
struct UprightBox {
  double left, bottom, right, top;  // world units, as its corners have them
  double reach;                     // the largest of their sizes
};
// The body's bounds; false when it is rotated, or a bound is not a number or beyond 1e100
// in size, or all are below 1e-100: then only the full test tells.
inline bool upright_box_from(double x, double y, double half_w, double half_h,
                             UprightBox* box) {
  const double left = x - half_w, right = x + half_w, bottom = y - half_h, top = y + half_h;
  const double reach = std::max(std::max(std::fabs(left), std::fabs(right)),
                                std::max(std::fabs(bottom), std::fabs(top)));
  *box = UprightBox{left, bottom, right, top, reach};
  return (std::fabs(left) <= 1e100) & (std::fabs(right) <= 1e100) &
         (std::fabs(bottom) <= 1e100) & (std::fabs(top) <= 1e100) & (reach >= 1e-100);
}
inline bool upright_box_of(const Body* body, UprightBox* box) {
  return !body->rotated && upright_box_from(body->x, body->y, body->w * 0.5, body->h * 0.5, box);
}
// What the exact test of two upright boxes comes to, told from their bounds.
enum class UprightMeeting { kApart, kMeet, kUndecided };
// For two upright boxes the corner and edge tests come to this: they collide exactly when
// their closed boxes share a point. That holds while every comparison the tests make
// between the two boxes' edges is an exact tie or clear of rounding, and every size and
// product they form is far from the limits of the arithmetic. Otherwise (edges a
// rounding's width apart, or a body thin beside the size of its coordinates) the answer
// is kUndecided and the full test must run.
inline UprightMeeting upright_boxes_meet(const UprightBox& a, const UprightBox& b) {
  const double margin = (a.reach + b.reach) * 1e-9;
  const bool sized = (a.right - a.left > margin) & (a.top - a.bottom > margin) &
                     (b.right - b.left > margin) & (b.top - b.bottom > margin);
  if (!sized) return UprightMeeting::kUndecided;
  const double left_right = a.left - b.right, right_left = a.right - b.left;
  const double bottom_top = a.bottom - b.top, top_bottom = a.top - b.bottom;
  // Boxes apart by more than the margin: the full test's own first shortcut.
  if ((left_right > margin) | (-right_left > margin) | (bottom_top > margin) |
      (-top_bottom > margin))
    return UprightMeeting::kApart;
  auto settled = [margin](double d) { return (d == 0) | (std::fabs(d) > margin); };
  const bool clear = settled(a.left - b.left) & settled(a.right - b.right) &
                     settled(left_right) & settled(right_left) &
                     settled(a.bottom - b.bottom) & settled(a.top - b.top) &
                     settled(bottom_top) & settled(top_bottom);
  if (!clear) return UprightMeeting::kUndecided;
  const bool meet =
      (left_right <= 0) & (right_left >= 0) & (bottom_top <= 0) & (top_bottom >= 0);
  return meet ? UprightMeeting::kMeet : UprightMeeting::kApart;
}

// The crossing points of the last pair tested (engine.contact_points).
Point* contact_points(void);
// Appends a point to the contact buffer.
void contact_add(double x, double y);

// The exact test of one pair (A before B in the body list), then the response and the
// queued callbacks. The crossing points found stay in the contact buffer.
void collision_test_pair(Body* a, const Quad* qa, Body* b, const Quad* qb);
// The same test with the same outcome, which may leave the contact buffer as it was or
// part filled; a pass that uses it refills the buffer for its last pair afterwards.
void collision_test_pair_unrecorded(Body* a, const Quad* qa, Body* b, const Quad* qb);
// Whether the exact test finds the two quads colliding: a crossing of their edges or a
// corner of one strictly inside the other. May leave the contact buffer part filled.
bool quads_collide(const Quad* qa, const Quad* qb);
// What a colliding pair brings about (A before B in the body list): the velocity
// exchange and the queued correction, unless neither body moves or one is a sensor, and
// the callbacks queued for the end of the frame.
void collision_collide(Body* a, const Quad* qa, Body* b, const Quad* qb);
// The exact test of two upright bodies from their boxes, then what collision_test_pair
// does on a collision; false (and nothing done) when the boxes cannot tell.
inline bool collision_test_upright_pair(Body* a, const UprightBox& box_a, Body* b,
                                        const UprightBox& box_b) {
  const UprightMeeting meeting = upright_boxes_meet(box_a, box_b);
  if (meeting == UprightMeeting::kUndecided) return false;
  if (meeting == UprightMeeting::kMeet) {
    const Quad qa = upright_corners(a), qb = upright_corners(b);
    collision_collide(a, &qa, b, &qb);
  }
  return true;
}
// Empties the contact buffer and fills it with the crossings of the two quads' edges, as
// collision_test_pair does.
void collision_find_contacts(const Quad* qa, const Quad* qb);
// Whether the point lies strictly inside the quad.
bool quad_contains_point(const Quad* q, double x, double y);
// Whether any of r's corners (c0, c1, c3, c2) lies strictly inside q.
bool quad_contains_any_corner(const Quad* q, const Quad* r);
bool quads_contain_corner(const Quad* qa, const Quad* qb);
// The velocity exchange along the line of centres, then the restitution.
void collision_exchange_velocities(double m1, double m2, double p1x, double p1y, double p2x,
                                   double p2y, double* v1x, double* v1y, double* v2x,
                                   double* v2y, double restitution);
// Runs one queued correction: moves the dynamic body out of the static one.
void collision_correct_position(Body* a, const Quad* qa, Body* b, const Quad* qb);
// Runs the corrections queued by this step, oldest first, and empties the queue.
void collision_run_corrections(void);
// How many corrections wait (0 whenever no step is running).
uint64_t collision_corrections_queued(void);
// Queues a's collision callback with b as its argument.
void collision_queue_callback(CollisionCallback callback, Body* other);
// Forgets every queued callback that would be handed this body.
void collision_forget_body(const Body* body);
// Frees the records of queued callbacks (shutdown, before the deferred calls are dropped).
void collision_drop_queued_callbacks(void);

// Whether the pair pass of a step hands the pair (A before B) to the exact test.
bool pair_is_candidate(const Body* a, const Body* b);

// What the broad phase needs of one body, gathered while the step moves the bodies.
struct PairEntry {
  double x, y, hw, hh;  // centre and half sizes, computed as the distance filter computes them
  uint32_t index;       // position in the body list
  uint8_t mask;
  bool mover;           // dynamic, or has a collision callback
  bool rotated;
};
// The body's entry; false for a body that never passes the filter (mask 0, or a
// coordinate or size that is not a number).
inline bool pair_entry_of(const Body* b, uint32_t index, PairEntry* entry) {
  if (b->collision_mask == 0) return false;
  if (b->x != b->x || b->y != b->y || b->w != b->w || b->h != b->h) return false;
  *entry = PairEntry{b->x, b->y, b->w / 2, b->h / 2, index, b->collision_mask,
                     b->dynamic || b->on_collide != nullptr, b->rotated};
  return true;
}
// pair_is_candidate on two entries (A before B in the body list).
inline bool entries_are_candidates(const PairEntry& a, const PairEntry& b) {
  if (!(a.mover || b.mover)) return false;
  if ((a.mask & b.mask) == 0) return false;
  const double sw = a.hw + b.hw, sh = a.hh + b.hh;
  const double dx = b.x - a.x, dy = b.y - a.y;
  return sw * sw + sh * sh >= dx * dx + dy * dy;
}
// The box of the entry's body, as upright_box_of gives it (a half size is the same
// number whether halved or multiplied by 0.5).
inline bool upright_box_of(const PairEntry& e, UprightBox* box) {
  return !e.rotated && upright_box_from(e.x, e.y, e.hw, e.hh, box);
}

// Runs the pair pass over the bodies with their quads (one slot per body, list order).
void pair_pass_all(const std::vector<Quad>& quads);  // every pair, plainly

// The entries the broad phase's kept pairs were found for, for the world step to check
// each entry against as it makes it. None (entries null) when no pairs are kept.
struct KeptEntries {
  const PairEntry* entries = nullptr;  // valid until the next find
  size_t count = 0;
  uint64_t body_count = 0;             // the length of the body list they were found for
  double drift_sq = 0;                 // how far a body may have moved, squared
};
KeptEntries broad_phase_kept_entries(void);
// Whether the entry still matches the kept one: the same body place, sizes, mask and kind,
// and moved no further than the drift allows.
inline bool entry_still_holds(const PairEntry& e, const PairEntry& then, double drift_sq) {
  const double dx = e.x - then.x, dy = e.y - then.y;
  return (e.index == then.index) & (e.hw == then.hw) & (e.hh == then.hh) &
         (e.mask == then.mask) & (e.mover == then.mover) & (dx * dx + dy * dy <= drift_sq);
}

// The pairs the broad phase hands to the ordered pair pass: in list order, each once, the
// partners of entry e being the entry numbers seconds[first_start[e]] up to
// seconds[first_start[e + 1]] (excluded), all later than e. Kept pairs include some that
// are not near enough this step: the pass runs the filter on each.
struct FoundPairs {
  const uint32_t* first_start;  // one slot per entry and one more; valid until the next find
  const uint32_t* seconds;      // valid until the next find
};
// The pairs for the entries of the bodies that can pass the filter (list order, as the
// move stage made them): those kept from the step before while `kept_hold` tells that
// every entry matches the kept one (see broad_phase_kept_entries), else found anew.
FoundPairs broad_phase_pairs(std::span<const PairEntry> entries, bool kept_hold);

// How many times the broad phase has found its pairs anew rather than keeping those of
// the step before.
uint64_t pair_pass_finds(void);
// How many bodies the last broad-phase pass compared with every other body, for being far
// larger than the rest or out of the grid's reach.
uint64_t pair_pass_loose_bodies(void);

// Which pair pass world_step uses (the broad phase by default); tests compare the two.
void world_use_all_pairs(bool all_pairs);
// Pairs handed to the exact test since the counter was last reset.
uint64_t world_pairs_tested(void);
void world_reset_pairs_tested(void);
// Counts pairs handed to the exact test.
void world_count_pairs_tested(uint64_t pairs);

// One world step of the box contact model (world_step runs it when that model is chosen).
void contact_world_step(double dt);
// Forgets the last step's contacts of a body being destroyed, so that no query hands it out.
void contact_forget_body(const Body* body);
// Forgets every remembered contact (all bodies destroyed).
void contact_forget_all(void);

// Destroys every body, front of the list first (shutdown).
void bodies_destroy_all(void);

// The frame step's entry: as many fixed steps of 1/120 s as cover the frame's time.
void world_update(void);
// Adds dt seconds of gravity to every dynamic body. The ordered pair pass of world_step
// adds the same to each body as it goes rather than calling this.
void world_apply_gravity(double dt);

// Appends a new hit of the body at (hx, hy), measured from the start (sx, sy).
void ray_hit_add(PtrList* hits, Body* body, double sx, double sy, double hx, double hy);
// True when b is strictly farther from the start than a.
bool ray_hit_nearer(const RayHit* a, const RayHit* b);

// The ray query as a plain scan that tests every body's edges (the tests and the benchmark
// compare the query with it).
PtrList ray_cast_segment_plain(double sx, double sy, double ex, double ey, uint8_t mask);
// The ray query as a scan of every body that passes over the bodies lying clearly away from
// the segment (ray_segment_clearly_misses): the reference the grid walk of ray_cast_segment
// must match hit for hit, to the bit and in order. It also serves segments the walk cannot
// take (coordinates that are not finite numbers, or too far from the grid for its margins).
PtrList ray_cast_segment_scan(double sx, double sy, double ex, double ey, uint8_t mask);

// A box holding every corner of the body, told from its fields without turning corners.
Bounds ray_outline_bounds(const Body* body);
// True when the outline box `box` lies clearly away from the segment s-e, whose own box is
// `segment`: apart from the segment's box, or wholly on one side of its line, by a margin
// far above the rounding of the edge tests. No edge inside such a box meets the segment.
inline bool ray_segment_clearly_misses(double sx, double sy, double ex, double ey,
                                       const Bounds& segment, const Bounds& box) {
  if (bounds_clearly_apart(segment, box)) return true;
  // Which side of the segment's line each corner of the box lies on, n . (corner - s) with
  // n across the segment; the rounding of each is far below the margin.
  const double nx = sy - ey, ny = ex - sx;
  const double margin = (std::fabs(nx) + std::fabs(ny)) * (reach(segment) + reach(box)) * 1e-9;
  const double left = box.min_x - sx, right = box.max_x - sx;
  const double below = box.min_y - sy, above = box.max_y - sy;
  const double d0 = nx * left + ny * below, d1 = nx * right + ny * below;
  const double d2 = nx * left + ny * above, d3 = nx * right + ny * above;
  return (d0 > margin && d1 > margin && d2 > margin && d3 > margin) ||
         (d0 < -margin && d1 < -margin && d2 < -margin && d3 < -margin);
}

// The ray queries' grid: every body by the cells its outline box covers, built from the
// body list at the first query after it was forgotten. It is forgotten whenever bodies may
// have moved behind its back: a body created or destroyed, a world step, the start of a
// frame, body_moved.
void ray_grid_forget(void);
// A body a ray query must test, and its list position.
struct RayCandidate {
  Body* body;
  uint32_t position;
};
// Called by the walk after each line of cells but the last, with the candidates so far and
// a distance from the segment's start below every point of the bodies met only later (it
// may be negative); true ends the walk there.
typedef bool (*RayWalkLineDone)(std::vector<RayCandidate>* out, double nearest_later, void* context);
// The bodies a query along s-e must test, into `out`, each once: those kept out of the
// grid in list order, then those in the cells the segment passes, walked from its start
// toward its end (one line of cells across the segment's longer axis at a time); of these
// only the ones whose outline box (as the body's fields give it while the grid is current)
// does not lie clearly away from the segment. False (and `out` left alone) when the walk
// cannot take the segment: the query then scans every body.
bool ray_grid_candidates(double sx, double sy, double ex, double ey, std::vector<RayCandidate>* out,
                         RayWalkLineDone line_done = nullptr, void* context = nullptr);
// How many times the grid has been built (the tests watch it being kept and forgotten).
uint64_t ray_grid_builds(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
