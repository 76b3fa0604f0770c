// The exact collision test of one pair, the velocity exchange, the queued position
// corrections and the collision callbacks handed to the end of the frame.
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"
#include "engine/scene/scene.h"

// A collision callback waiting in the deferred-call queue with its argument. `other`
// is cleared when that body is destroyed before the call runs. Every queued callback is
// also listed by the body it will be handed (physics.queued_by_body), so that destroying a
// body can disarm its calls wherever they wait (a batch of deferred calls may already be
// running).
struct vorlath::QueuedCallback {
  CollisionCallback callback;
  Body* other;
};

namespace {

constexpr double kRestitution = 0.3;
constexpr double kTinySlope = 1e-8;   // keeps the exchange from dividing by a zero x distance
constexpr double kProbeLength = 1.5;  // probes are this many diagonals long

void run_queued_callback(void* argument) {
  QueuedCallback* queued = static_cast<QueuedCallback*>(argument);
  Body* other = queued->other;
  if (other) {
    auto [first, last] = physics.queued_by_body.equal_range(other);
    for (auto it = first; it != last; ++it) {
      if (it->second == queued) {
        physics.queued_by_body.erase(it);
        break;
      }
    }
  }
  CollisionCallback callback = queued->callback;
  free(queued);
  if (other) callback(other);
}

// The first edge of q, in edge order, that the probe a-b crosses; false when none.
bool probe_exit(const Quad* q, Point a, Point b, Point* exit) {
  auto crosses = [&](Point from, Point to) {
    return segment_cross(a.x, a.y, b.x, b.y, from.x, from.y, to.x, to.y, &exit->x, &exit->y);
  };
  return crosses(q->c0, q->c1) || crosses(q->c1, q->c3) || crosses(q->c3, q->c2) ||
         crosses(q->c2, q->c0);
}

// Twice the signed area of the triangle c0, c1, c2: 0 (or NaN) for a quad of no area.
double area_cross(const Quad* q) {
  return (q->c1.x - q->c0.x) * (q->c2.y - q->c0.y) - (q->c1.y - q->c0.y) * (q->c2.x - q->c0.x);
}

// True when the two quads' bounds lie clearly apart: then no edge can cross and no
// corner can lie inside the other quad. The gap must exceed a margin far above the
// rounding of the edge tests, so that this shortcut never changes their outcome. It is
// not taken for a quad of no area (its point test holds for points beyond its bounds)
// nor for corners that are not numbers (their tests follow the arithmetic of NaN).
bool clearly_apart(const Quad* qa, const Quad* qb) {
  if (!bounds_clearly_apart(bounds_of(qa), bounds_of(qb))) return false;
  const double sum = qa->c0.x + qa->c0.y + qa->c1.x + qa->c1.y + qa->c2.x + qa->c2.y + qa->c3.x +
                     qa->c3.y + qb->c0.x + qb->c0.y + qb->c1.x + qb->c1.y + qb->c2.x + qb->c2.y +
                     qb->c3.x + qb->c3.y;
  if (std::isnan(sum)) return false;
  const double area_a = area_cross(qa), area_b = area_cross(qb);
  return area_a != 0 && area_b != 0;
}

// Whether the quad is upright: its edges run along the axes (c0-c1 and c3-c2 level,
// c1-c3 and c2-c0 upright), as for every body that is not rotated. Two such edges that run the same way
// never cross: the crossing test's denominator is 0, or not a number when a coordinate
// is infinite.
inline bool quad_is_upright(const Quad* q) {
  return q->c0.y == q->c1.y && q->c3.y == q->c2.y && q->c1.x == q->c3.x && q->c2.x == q->c0.x;
}

// Queues the correction in physics.corrections, which is empty between steps. The
// records are kept by value and the memory is reused from step to step.
void collision_queue_correction(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  physics.corrections.push_back(Correction{a, *qa, b, *qb});
}

// Velocity exchange, then the static body's share taken back out of the dynamic one.
void collision_respond(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  collision_exchange_velocities(a->mass, b->mass, a->x, a->y, b->x, b->y, &a->vx, &a->vy, &b->vx,
                                &b->vy, kRestitution);
  if (a->dynamic && b->dynamic) return;
  if (b->dynamic) {
    b->vx -= a->vx;
    b->vy -= a->vy;
    a->vx = 0;
    a->vy = 0;
    collision_queue_correction(b, qb, a, qa);
  } else {
    a->vx -= b->vx;
    a->vy -= b->vy;
    b->vx = 0;
    b->vy = 0;
    collision_queue_correction(a, qa, b, qb);
  }
}

// Every crossing of one quad's edges with the other's, added to the contact buffer.
void add_crossings(const Quad* qa, const Quad* qb) {
  const Edges ea = edges_of(qa), eb = edges_of(qb);
  // Edges alternate level and upright in edge order: i and j of the same parity run the
  // same way, and for two upright quads such a test can be left out.
  const bool upright = quad_is_upright(qa) && quad_is_upright(qb);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (upright && ((i ^ j) & 1) == 0) continue;
      double x, y;
      if (segment_cross(ea.from[i].x, ea.from[i].y, ea.to[i].x, ea.to[i].y, eb.from[j].x,
                        eb.from[j].y, eb.to[j].x, eb.to[j].y, &x, &y))
        contact_add(x, y);
    }
  }
}

}  // namespace

void vorlath::collision_collide(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  if ((a->dynamic || b->dynamic) && !a->sensor && !b->sensor) collision_respond(a, qa, b, qb);
  if (a->on_collide) collision_queue_callback(a->on_collide, b);
  if (b->on_collide) collision_queue_callback(b->on_collide, a);
}

Point* vorlath::contact_points(void) { return static_cast<Point*>(engine.contact_points); }

void vorlath::contact_add(double x, double y) {
  contact_points()[engine.contact_count++] = Point{x, y};
}

bool vorlath::quad_contains_point(const Quad* q, double x, double y) {
  auto cross = [x, y](Point from, Point to) {  // (p - to) x (from - to)
    return (x - to.x) * (from.y - to.y) - (y - to.y) * (from.x - to.x);
  };
  const bool d1 = cross(q->c0, q->c1) > 0, d2 = cross(q->c1, q->c3) > 0,
             d3 = cross(q->c3, q->c2) > 0, d4 = cross(q->c2, q->c0) > 0;
  return d1 == d2 && d2 == d3 && d3 == d4;
}

bool vorlath::quad_contains_any_corner(const Quad* q, const Quad* r) {
  return quad_contains_point(q, r->c0.x, r->c0.y) || quad_contains_point(q, r->c1.x, r->c1.y) ||
         quad_contains_point(q, r->c3.x, r->c3.y) || quad_contains_point(q, r->c2.x, r->c2.y);
}

bool vorlath::quads_contain_corner(const Quad* qa, const Quad* qb) {
  return quad_contains_any_corner(qa, qb) || quad_contains_any_corner(qb, qa);
}

void vorlath::collision_find_contacts(const Quad* qa, const Quad* qb) {
  engine.contact_count = 0;
  if (clearly_apart(qa, qb)) return;
  add_crossings(qa, qb);
}

void vorlath::collision_test_pair(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  collision_find_contacts(qa, qb);
  if (engine.contact_count == 0 && !quads_contain_corner(qa, qb)) return;
  collision_collide(a, qa, b, qb);
}

// A corner inside the other quad settles the question without the edge tests, which
// are only needed when there is none.
bool vorlath::quads_collide(const Quad* qa, const Quad* qb) {
  if (clearly_apart(qa, qb)) return false;
  if (quads_contain_corner(qa, qb)) return true;
  engine.contact_count = 0;
  add_crossings(qa, qb);
  return engine.contact_count != 0;
}

void vorlath::collision_test_pair_unrecorded(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  if (quads_collide(qa, qb)) collision_collide(a, qa, b, qb);
}

// A weightless body (mass 0) takes the whole exchange against a body with weight, as if
// bouncing off a wall; two weightless bodies share it as equal masses would. Other masses
// go through the formulas as they stand.
void vorlath::collision_exchange_velocities(double m1, double m2, double p1x, double p1y, double p2x,
                                   double p2y, double* v1x, double* v1y, double* v2x,
                                   double* v2y, double e) {
  double dx = p2x - p1x;
  const double dy = p2y - p1y;
  const double dvx = *v2x - *v1x, dvy = *v2y - *v1y;
  if (dvx * dx + dvy * dy >= 0) return;
  if (std::fabs(dy) * kTinySlope > std::fabs(dx)) {
    dx = dx < 0 ? -std::fabs(dy) * kTinySlope : std::fabs(dy) * kTinySlope;
  }
  if (m1 == 0 && m2 == 0) m1 = m2 = 1;
  const double a = dy / dx;
  const double o1x = *v1x, o1y = *v1y, o2x = *v2x, o2y = *v2y;
  double vcx, vcy;
  if (m1 == 0 || m2 == 0) {
    // The limit of the formulas below as one mass goes to zero: the weightless body gets
    // the whole change, the other keeps its velocity, which is also the common velocity.
    const double change = -2 * (dvx + a * dvy) / (1 + a * a);
    if (m1 == 0) {
      *v1x -= change;
      *v1y -= a * change;
      vcx = o2x;
      vcy = o2y;
    } else {
      *v2x += change;
      *v2y += a * change;
      vcx = o1x;
      vcy = o1y;
    }
  } else {
    const double k = m2 / m1;
    const double d = -2 * (dvx + a * dvy) / ((1 + a * a) * (1 + k));
    *v2x += d;
    *v2y += a * d;
    *v1x -= k * d;
    *v1y -= a * k * d;
    vcx = (m1 * o1x + m2 * o2x) / (m1 + m2);
    vcy = (m1 * o1y + m2 * o2y) / (m1 + m2);
  }
  *v1x = vcx + e * (*v1x - vcx);
  *v1y = vcy + e * (*v1y - vcy);
  *v2x = vcx + e * (*v2x - vcx);
  *v2y = vcy + e * (*v2y - vcy);
}

void vorlath::collision_correct_position(Body* a, const Quad* qa, Body* b, const Quad* qb) {
  const double d = vector_length(b->x - a->x, b->y - a->y);
  const Point n{(b->x - a->x) / d, (b->y - a->y) / d};
  const double ra = vector_length(a->w, a->h), rb = vector_length(b->w, b->h);
  Point ea, eb;
  if (!probe_exit(qa, Point{a->x, a->y},
                  Point{a->x + kProbeLength * ra * n.x, a->y + kProbeLength * ra * n.y}, &ea))
    return;
  if (!probe_exit(qb, Point{b->x, b->y},
                  Point{b->x - kProbeLength * rb * n.x, b->y - kProbeLength * rb * n.y}, &eb))
    return;
  const Point o{(eb.x - b->x) - (ea.x - a->x), (eb.y - b->y) - (ea.y - a->y)};
  if (!(vector_length(o.x, o.y) > d)) return;
  a->x = b->x + o.x;
  a->y = b->y + o.y;
  if ((a->vx < 0) == (n.x < 0)) a->vx = 0;
  if ((a->vy < 0) == (n.y < 0)) a->vy = 0;
}

void vorlath::collision_run_corrections(void) {
  // Corrections queue no corrections, so the list seen here is the whole queue.
  for (Correction& c : physics.corrections)
    collision_correct_position(c.body, &c.body_quad, c.other, &c.other_quad);
  physics.corrections.clear();
}

uint64_t vorlath::collision_corrections_queued(void) { return physics.corrections.size(); }

void vorlath::collision_queue_callback(CollisionCallback callback, Body* other) {
  QueuedCallback* queued = static_cast<QueuedCallback*>(mem_alloc(sizeof(QueuedCallback)));
  *queued = QueuedCallback{callback, other};
  physics.queued_by_body.emplace(other, queued);
  defer_call(run_queued_callback, queued);
}

void vorlath::collision_forget_body(const Body* body) {
  std::unordered_multimap<const Body*, QueuedCallback*>& queued = physics.queued_by_body;
  if (queued.empty()) return;
  auto [first, last] = queued.equal_range(body);
  for (auto it = first; it != last; ++it) it->second->other = nullptr;
  queued.erase(first, last);
}

void vorlath::collision_drop_queued_callbacks(void) {
  const PtrList& calls = engine.deferred_calls;
  for (uint64_t i = engine.deferred_taken; i < calls.count; ++i) {
    DeferredCall* call = ptrlist_at<DeferredCall>(calls, i);
    if (call && call->function == run_queued_callback) {
      free(call->argument);
      call->function = [](void*) {};
      call->argument = nullptr;
    }
  }
  physics.queued_by_body.clear();
}
