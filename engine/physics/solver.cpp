// The box contact model's world step: the pairs of the broad phase turned into contact
// manifolds, gravity, sequential impulses with warm starting (accumulated impulses clamped:
// the normal one never pulls, the friction one stays within the Coulomb cone), the move
// with fast bodies swept against static ones, then a few passes that push overlapping
// bodies apart by position alone (no speed is added, so nothing bounces or jitters). Also
// the model switch and the contact queries.
//
// Everything runs in list order, pair by pair, on one thread: the same world and inputs
// give the same results, bit for bit, run after run.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/base/angles.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/contact.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// The overlap left to rest in (and the gap within which a pair counts as touching), as a
// share of the smallest half size of the pair: a hair for boxes of any scale.
constexpr double kSlopShare = 0.01;
// Share of the overlap beyond the slop put right per position pass, and the most one point
// may move per pass, as a share of the pair's smallest half size.
constexpr double kPositionShare = 0.2;
constexpr double kMostCorrectionShare = 0.4;
// The position passes stop when no point lies deeper than this many slops.
constexpr double kSettledSlops = 3;
// A body is swept when its step would move it more than this share of its smaller size.
constexpr double kFastShare = 0.5;
// Below this many steps' worth of gravity, an approach does not bounce (resting contacts).
constexpr double kBounceSteps = 4;
// How far back from the first contact a swept body stops, as a share of the slop.
constexpr double kSweepBackOff = 0.5;

struct Gravity {
  double x = 0, y = 0;  // world units per second squared
};

Gravity gravity_now() {
  Gravity g;
  if (engine.gravity_mode == 0) return g;
  if (engine.gravity_mode == 2) {
    const double theta = engine.gravity_angle / kDegreesPerRadian;
    g.x = engine.gravity_strength * std::sin(theta);
    g.y = engine.gravity_strength * std::cos(theta);
  } else {
    g.y = engine.gravity_strength;
  }
  return g;
}

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The mass a dynamic body has in this model.
inline double mass_of(const Body* b) {
  return std::isfinite(b->mass) && b->mass > 0 ? b->mass : 1.0;
}

// The pair's slop: kSlopShare of its smallest half size.
inline double slop_of(const BoxShape& a, const BoxShape& b) {
  return kSlopShare * std::min(std::min(a.hw, a.hh), std::min(b.hw, b.hh));
}

// The step's shared numbers.
struct StepContext {
  double dt;
  Gravity gravity;
  double bounce_speed;  // approaches slower than this do not bounce
};

// Gathers every body: the solver's copy with gravity added to dynamic ones, its shape, and
// the broad phase's entry for those that can collide. Entries are sized to hold the whole
// shape (turned ones by their half diagonal) with the slop around it, and fast bodies' are
// widened by their move so that the static bodies in their way become pairs.
struct Gathered {
  std::span<const PairEntry> entries;
  bool kept_hold;
};
Gathered gather_bodies(const StepContext& step) {
  ContactWorld& cw = physics.contact_world;
  const PtrList& list = engine.bodies;
  const uint64_t n = list.count;
  cw.bodies.resize(n);
  cw.shapes.resize(n);
  cw.has_shape.assign(n, 0);
  cw.fast.assign(n, 0);
  std::vector<PairEntry>& entries = physics.step_entries;
  if (entries.size() < n) entries.resize(n);
  const KeptEntries kept = broad_phase_kept_entries();
  bool hold = kept.entries != nullptr && kept.body_count == n;
  size_t made = 0;
  const double dt = step.dt;
  for (uint64_t i = 0; i < n; ++i) {
    Body* b = ptrlist_at<Body>(list, i);
    SolverBody& s = cw.bodies[i];
    const bool turns = b->dynamic && b->rotation == BODY_ROTATION_TURNS;
    if (turns) b->rotated = true;
    s = SolverBody{b->vx, b->vy, b->spin / kDegreesPerRadian, 0, 0, 0, 0, 0};
    if (b->dynamic) {
      const double m = mass_of(b);
      s.inv_mass = 1 / m;
      const double size_sq = b->w * b->w + b->h * b->h;
      if (turns && size_sq > 0 && std::isfinite(size_sq)) s.inv_inertia = 12 / (m * size_sq);
      s.vx += step.gravity.x * dt;
      s.vy += step.gravity.y * dt;
    }
    if (b->collision_mask == 0) continue;
    BoxShape& shape = cw.shapes[i];
    if (!box_shape_of(b, &shape)) continue;
    cw.has_shape[i] = 1;
    const double margin = kSlopShare * std::min(shape.hw, shape.hh);
    double hw = shape.hw, hh = shape.hh;
    if (!shape.upright) hw = hh = std::sqrt(hw * hw + hh * hh);
    hw += margin;
    hh += margin;
    if (b->dynamic && !b->sensor) {
      const double mx = std::fabs(s.vx) * dt, my = std::fabs(s.vy) * dt;
      const double smaller = 2 * std::min(shape.hw, shape.hh);
      if (b->bullet || mx * mx + my * my > kFastShare * kFastShare * smaller * smaller) {
        cw.fast[i] = 1;
        hw += mx;
        hh += my;
      }
    }
    if (!(std::isfinite(hw) && std::isfinite(hh))) {
      cw.has_shape[i] = 0;
      continue;
    }
    entries[made] = PairEntry{shape.cx, shape.cy, hw, hh, static_cast<uint32_t>(i),
                              b->collision_mask, b->dynamic || b->on_collide != nullptr,
                              b->rotated};
    if (hold) {
      hold = made < kept.count &&
             entry_still_holds(entries[made], kept.entries[made], kept.drift_sq);
    }
    ++made;
  }
  return Gathered{std::span<const PairEntry>(entries.data(), made), hold && made == kept.count};
}

// The one-way platform of the pair, if one of the two is a static one-way body and the
// other dynamic.
inline int one_way_side(const Body* a, const Body* b) {
  if (a->one_way && !a->dynamic && b->dynamic) return 1;
  if (b->one_way && !b->dynamic && a->dynamic) return 2;
  return 0;
}

// Whether a body meeting a one-way platform comes from its top side: moving down onto it
// (or resting), its lowest point no deeper in than a step's fall and the slop allow.
bool comes_from_above(const StepContext& step, const BoxShape& platform, const SolverBody& p,
                      const BoxShape& other, const SolverBody& o, double slop) {
  const double upx = -platform.uy, upy = platform.ux;
  const double rising = (o.vx - p.vx) * upx + (o.vy - p.vy) * upy;
  if (rising > step.bounce_speed) return false;
  const double allowance = 2 * slop + std::max(0.0, -rising) * step.dt * 1.5;
  return depth_below_top(platform, other) <= allowance;
}

// Takes the accumulated impulses of the same pair and feature from the step before.
void warm_start_from(SolverContact& c, const std::vector<SolverContact>& previous, size_t* at) {
  while (*at < previous.size() && previous[*at].key < c.key) ++*at;
  if (*at >= previous.size()) return;
  const SolverContact& p = previous[*at];
  if (p.key != c.key || p.body_a != c.body_a || p.body_b != c.body_b) return;
  for (int k = 0; k < c.count; ++k) {
    for (int q = 0; q < p.count; ++q) {
      if (p.points[q].id == c.points[k].id) {
        c.points[k].normal_impulse = p.points[q].normal_impulse;
        c.points[k].tangent_impulse = p.points[q].tangent_impulse;
        break;
      }
    }
  }
}

// The exact test of one pair the filter let through (A before B in the list): its manifold,
// its report and callbacks when touching, its contact for the solver when both are solid
// and one moves, and a sweep candidate when a fast body is not yet touching a static one.
void collide_pair(const StepContext& step, uint32_t i, uint32_t j, size_t* warm_at) {
  ContactWorld& cw = physics.contact_world;
  Body* a = ptrlist_at<Body>(engine.bodies, i);
  Body* b = ptrlist_at<Body>(engine.bodies, j);
  const BoxShape& sa = cw.shapes[i];
  const BoxShape& sb = cw.shapes[j];
  const double slop = slop_of(sa, sb);
  Manifold m;
  bool touching;
  const int one_way = one_way_side(a, b);
  if (one_way == 1) {
    touching = top_face_manifold(sa, sb, slop, &m) &&
               comes_from_above(step, sa, cw.bodies[i], sb, cw.bodies[j], slop);
  } else if (one_way == 2) {
    touching = top_face_manifold(sb, sa, slop, &m) &&
               comes_from_above(step, sb, cw.bodies[j], sa, cw.bodies[i], slop);
    m.nx = -m.nx;
    m.ny = -m.ny;
  } else {
    touching = box_manifold(sa, sb, slop, &m);
  }
  const bool solid = !a->sensor && !b->sensor;
  if (!touching) {
    if (solid && cw.fast[i] && !b->dynamic) cw.sweeps.push_back(SweepCandidate{i, j});
    if (solid && cw.fast[j] && !a->dynamic) cw.sweeps.push_back(SweepCandidate{j, i});
    return;
  }
  Touch t{a, b, m.nx, m.ny, 0, m.count, {}, solid};
  for (int k = 0; k < m.count; ++k) {
    t.depth = std::max(t.depth, -m.points[k].separation);
    t.points[k] = Point{m.points[k].x, m.points[k].y};
  }
  cw.touches.push_back(t);
  if (a->on_collide) collision_queue_callback(a->on_collide, b);
  if (b->on_collide) collision_queue_callback(b->on_collide, a);
  if (!solid || !(a->dynamic || b->dynamic)) return;
  SolverContact c{};
  c.key = uint64_t{i} << 32 | j;
  c.body_a = a;
  c.body_b = b;
  c.a = i;
  c.b = j;
  c.nx = m.nx;
  c.ny = m.ny;
  const double fa = std::isfinite(a->friction) ? std::max(a->friction, 0.0) : 0;
  const double fb = std::isfinite(b->friction) ? std::max(b->friction, 0.0) : 0;
  c.friction = std::sqrt(fa * fb);
  const double r = std::max(a->restitution, b->restitution);
  c.restitution = std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0;
  c.slop = slop;
  c.count = m.count;
  for (int k = 0; k < m.count; ++k) {
    SolverPoint& p = c.points[k];
    p.rax = m.points[k].x - sa.cx;
    p.ray = m.points[k].y - sa.cy;
    p.rbx = m.points[k].x - sb.cx;
    p.rby = m.points[k].y - sb.cy;
    p.separation = m.points[k].separation;
    p.id = m.points[k].id;
  }
  warm_start_from(c, cw.previous, warm_at);
  cw.contacts.push_back(c);
}

// Every pair in list order, from the broad phase or (for the tests' comparison) plainly.
void find_contacts(const StepContext& step, std::span<const PairEntry> entries, bool kept_hold) {
  ContactWorld& cw = physics.contact_world;
  cw.contacts.clear();
  cw.touches.clear();
  cw.sweeps.clear();
  size_t warm_at = 0;
  uint64_t tested = 0;
  if (physics.use_all_pairs) {
    for (size_t e = 0; e < entries.size(); ++e) {
      for (size_t f = e + 1; f < entries.size(); ++f) {
        if (!entries_are_candidates(entries[e], entries[f])) continue;
        ++tested;
        collide_pair(step, entries[e].index, entries[f].index, &warm_at);
      }
    }
  } else {
    const FoundPairs pairs = broad_phase_pairs(entries, kept_hold);
    for (size_t e = 0; e < entries.size(); ++e) {
      for (uint32_t k = pairs.first_start[e]; k < pairs.first_start[e + 1]; ++k) {
        const PairEntry& other = entries[pairs.seconds[k]];
        if (!entries_are_candidates(entries[e], other)) continue;
        ++tested;
        collide_pair(step, entries[e].index, other.index, &warm_at);
      }
    }
  }
  world_count_pairs_tested(tested);
}

// Effective masses and aims of every point, then the impulses of the step before applied.
void prepare_contacts(const StepContext& step) {
  ContactWorld& cw = physics.contact_world;
  for (SolverContact& c : cw.contacts) {
    SolverBody& a = cw.bodies[c.a];
    SolverBody& b = cw.bodies[c.b];
    const double tx = -c.ny, ty = c.nx;
    for (int k = 0; k < c.count; ++k) {
      SolverPoint& p = c.points[k];
      const double rna = cross(p.rax, p.ray, c.nx, c.ny), rnb = cross(p.rbx, p.rby, c.nx, c.ny);
      const double kn = a.inv_mass + b.inv_mass + a.inv_inertia * rna * rna + b.inv_inertia * rnb * rnb;
      p.normal_mass = kn > 0 ? 1 / kn : 0;
      const double rta = cross(p.rax, p.ray, tx, ty), rtb = cross(p.rbx, p.rby, tx, ty);
      const double kt = a.inv_mass + b.inv_mass + a.inv_inertia * rta * rta + b.inv_inertia * rtb * rtb;
      p.tangent_mass = kt > 0 ? 1 / kt : 0;
      const double dvx = b.vx - b.w * p.rby - a.vx + a.w * p.ray;
      const double dvy = b.vy + b.w * p.rbx - a.vy - a.w * p.rax;
      const double vn = dvx * c.nx + dvy * c.ny;
      p.bias = 0;
      if (p.separation > 0) {
        p.bias = -p.separation / step.dt;  // may close the gap, no more
      } else if (vn < -step.bounce_speed) {
        p.bias = -c.restitution * vn;
      }
      const double px = p.normal_impulse * c.nx + p.tangent_impulse * tx;
      const double py = p.normal_impulse * c.ny + p.tangent_impulse * ty;
      a.vx -= a.inv_mass * px;
      a.vy -= a.inv_mass * py;
      a.w -= a.inv_inertia * cross(p.rax, p.ray, px, py);
      b.vx += b.inv_mass * px;
      b.vy += b.inv_mass * py;
      b.w += b.inv_inertia * cross(p.rbx, p.rby, px, py);
    }
    // Without turning, both points see one relative speed: one row does their work, aiming
    // at the larger of their aims and held by the deeper point.
    c.translating = a.inv_inertia == 0 && b.inv_inertia == 0 && a.w == 0 && b.w == 0;
    if (c.translating && c.count == 2) {
      SolverPoint& p = c.points[0];
      const SolverPoint& q = c.points[1];
      p.normal_impulse += q.normal_impulse;
      p.tangent_impulse += q.tangent_impulse;
      p.bias = std::max(p.bias, q.bias);
      p.separation = std::min(p.separation, q.separation);
    }
  }
}

// The solved sums of translating contacts shared out between their points again, for the
// next step's start.
void share_out_sums() {
  for (SolverContact& c : physics.contact_world.contacts) {
    if (!c.translating || c.count != 2) continue;
    c.points[0].normal_impulse *= 0.5;
    c.points[0].tangent_impulse *= 0.5;
    c.points[1].normal_impulse = c.points[0].normal_impulse;
    c.points[1].tangent_impulse = c.points[0].tangent_impulse;
  }
}

// One row of a translating contact: friction, then the normal, no turning.
inline void solve_translating(SolverContact& c, SolverBody& a, SolverBody& b) {
  SolverPoint& p = c.points[0];
  const double tx = -c.ny, ty = c.nx;
  const double dvx = b.vx - a.vx, dvy = b.vy - a.vy;
  const double most = c.friction * p.normal_impulse;
  const double tangent =
      std::clamp(p.tangent_impulse - p.tangent_mass * (dvx * tx + dvy * ty), -most, most);
  const double lt = tangent - p.tangent_impulse;
  p.tangent_impulse = tangent;
  const double ex = dvx + (a.inv_mass + b.inv_mass) * lt * tx;  // the speeds after friction
  const double ey = dvy + (a.inv_mass + b.inv_mass) * lt * ty;
  const double normal =
      std::max(p.normal_impulse - p.normal_mass * (ex * c.nx + ey * c.ny - p.bias), 0.0);
  const double ln = normal - p.normal_impulse;
  p.normal_impulse = normal;
  const double px = lt * tx + ln * c.nx, py = lt * ty + ln * c.ny;
  a.vx -= a.inv_mass * px;
  a.vy -= a.inv_mass * py;
  b.vx += b.inv_mass * px;
  b.vy += b.inv_mass * py;
}

// One pass of sequential impulses over every contact: friction, then the normal.
void solve_velocities() {
  ContactWorld& cw = physics.contact_world;
  for (SolverContact& c : cw.contacts) {
    SolverBody& a = cw.bodies[c.a];
    SolverBody& b = cw.bodies[c.b];
    if (c.translating) {
      solve_translating(c, a, b);
      continue;
    }
    const double tx = -c.ny, ty = c.nx;
    for (int k = 0; k < c.count; ++k) {
      SolverPoint& p = c.points[k];
      const double dvx = b.vx - b.w * p.rby - a.vx + a.w * p.ray;
      const double dvy = b.vy + b.w * p.rbx - a.vy - a.w * p.rax;
      const double vt = dvx * tx + dvy * ty;
      const double most = c.friction * p.normal_impulse;
      const double total = std::clamp(p.tangent_impulse - p.tangent_mass * vt, -most, most);
      const double lambda = total - p.tangent_impulse;
      p.tangent_impulse = total;
      const double px = lambda * tx, py = lambda * ty;
      a.vx -= a.inv_mass * px;
      a.vy -= a.inv_mass * py;
      a.w -= a.inv_inertia * cross(p.rax, p.ray, px, py);
      b.vx += b.inv_mass * px;
      b.vy += b.inv_mass * py;
      b.w += b.inv_inertia * cross(p.rbx, p.rby, px, py);
    }
    for (int k = 0; k < c.count; ++k) {
      SolverPoint& p = c.points[k];
      const double dvx = b.vx - b.w * p.rby - a.vx + a.w * p.ray;
      const double dvy = b.vy + b.w * p.rbx - a.vy - a.w * p.rax;
      const double vn = dvx * c.nx + dvy * c.ny;
      const double total = std::max(p.normal_impulse - p.normal_mass * (vn - p.bias), 0.0);
      const double lambda = total - p.normal_impulse;
      p.normal_impulse = total;
      const double px = lambda * c.nx, py = lambda * c.ny;
      a.vx -= a.inv_mass * px;
      a.vy -= a.inv_mass * py;
      a.w -= a.inv_inertia * cross(p.rax, p.ray, px, py);
      b.vx += b.inv_mass * px;
      b.vy += b.inv_mass * py;
      b.w += b.inv_inertia * cross(p.rbx, p.rby, px, py);
    }
  }
}

// How much of its move each fast body makes: up to just short of the first static body its
// rectangle would touch on the way (the move taken straight, without turning).
void sweep_fast_bodies(const StepContext& step) {
  ContactWorld& cw = physics.contact_world;
  if (cw.sweeps.empty()) return;
  cw.sweep_share.assign(cw.bodies.size(), 1.0);
  for (const SweepCandidate& s : cw.sweeps) {
    const SolverBody& mover = cw.bodies[s.mover];
    const SolverBody& still = cw.bodies[s.still];
    const BoxShape& moving = cw.shapes[s.mover];
    const BoxShape& wall = cw.shapes[s.still];
    const double mx = (mover.vx - still.vx) * step.dt, my = (mover.vy - still.vy) * step.dt;
    const Body* still_body = ptrlist_at<Body>(engine.bodies, s.still);
    const double slop = slop_of(moving, wall);
    if (still_body->one_way) {
      // Only a body wholly above the platform and moving down onto it is stopped.
      if (mx * -wall.uy + my * wall.ux >= 0) continue;
      if (depth_below_top(wall, moving) > slop) continue;
    }
    double share;
    if (!box_time_of_impact(moving, mx, my, wall, &share)) continue;
    const double length = std::sqrt(mx * mx + my * my);
    share = std::max(0.0, share - kSweepBackOff * slop / length);
    cw.sweep_share[s.mover] = std::min(cw.sweep_share[s.mover], share);
  }
}

// Moves every body by its velocity (fast ones only as far as their sweep allows); static
// bodies move by theirs too. The move is kept in the solver's copy for the position passes.
void integrate(const StepContext& step) {
  ContactWorld& cw = physics.contact_world;
  const PtrList& list = engine.bodies;
  const bool swept = !cw.sweeps.empty();
  for (uint64_t i = 0; i < list.count; ++i) {
    Body* body = ptrlist_at<Body>(list, i);
    SolverBody& s = cw.bodies[i];
    const double share = swept && cw.fast[i] ? cw.sweep_share[i] : 1.0;
    s.dx = s.vx * step.dt * share;
    s.dy = s.vy * step.dt * share;
    if (s.inv_inertia > 0) {
      s.da = s.w * step.dt;
    } else {
      body->angle += body->spin * step.dt;
    }
  }
}

// Pushes overlapping pairs apart by position, from how far each point has sunk after the
// move (worked out from the start of the step's separation and the bodies' moves).
// The passes stop once no point has sunk more than a few slops.
void solve_positions() {
  ContactWorld& cw = physics.contact_world;
  for (int pass = 0; pass < kPositionIterations; ++pass) {
    bool settled = true;
    for (SolverContact& c : cw.contacts) {
      SolverBody& a = cw.bodies[c.a];
      SolverBody& b = cw.bodies[c.b];
      const double most = kMostCorrectionShare * c.slop / kSlopShare;
      const int rows = c.translating ? 1 : c.count;
      for (int k = 0; k < rows; ++k) {
        SolverPoint& p = c.points[k];
        const double mx = b.dx - b.da * p.rby - a.dx + a.da * p.ray;
        const double my = b.dy + b.da * p.rbx - a.dy - a.da * p.rax;
        const double s = p.separation + mx * c.nx + my * c.ny;
        settled &= s >= -kSettledSlops * c.slop;
        const double error = std::clamp(kPositionShare * (s + c.slop), -most, 0.0);
        const double lambda = -p.normal_mass * error;
        if (!(lambda > 0)) continue;
        const double px = lambda * c.nx, py = lambda * c.ny;
        a.dx -= a.inv_mass * px;
        a.dy -= a.inv_mass * py;
        a.da -= a.inv_inertia * cross(p.rax, p.ray, px, py);
        b.dx += b.inv_mass * px;
        b.dy += b.inv_mass * py;
        b.da += b.inv_inertia * cross(p.rbx, p.rby, px, py);
      }
    }
    if (settled) break;
  }
}

// The solver's velocities and moves written back to the bodies.
void write_back() {
  ContactWorld& cw = physics.contact_world;
  const PtrList& list = engine.bodies;
  for (uint64_t i = 0; i < list.count; ++i) {
    Body* body = ptrlist_at<Body>(list, i);
    const SolverBody& s = cw.bodies[i];
    body->x += s.dx;
    body->y += s.dy;
    if (!body->dynamic) continue;
    body->vx = s.vx;
    body->vy = s.vy;
    if (s.inv_inertia > 0) {
      body->spin = s.w * kDegreesPerRadian;
      body->angle += s.da * kDegreesPerRadian;
    }
  }
}

}  // namespace

void vorlath::contact_world_step(double dt) {
  ContactWorld& cw = physics.contact_world;
  StepContext step{dt, gravity_now(), 0};
  step.bounce_speed = kBounceSteps * std::sqrt(step.gravity.x * step.gravity.x +
                                               step.gravity.y * step.gravity.y) * std::fabs(dt);
  const Gathered gathered = gather_bodies(step);
  find_contacts(step, gathered.entries, gathered.kept_hold);
  prepare_contacts(step);
  for (int i = 0; i < kVelocityIterations; ++i) solve_velocities();
  sweep_fast_bodies(step);
  integrate(step);
  solve_positions();
  share_out_sums();
  write_back();
  cw.previous.swap(cw.contacts);
}

void vorlath::contact_forget_body(const Body* body) {
  std::vector<Touch>& touches = physics.contact_world.touches;
  if (touches.empty()) return;
  std::erase_if(touches, [body](const Touch& t) { return t.a == body || t.b == body; });
}

void vorlath::contact_forget_all(void) {
  physics.contact_world.touches.clear();
  physics.contact_world.previous.clear();
}

PhysicsModel physics_get_model(void) { return physics.contact_world.model; }

void physics_set_model(PhysicsModel model) {
  ContactWorld& cw = physics.contact_world;
  if (model != PHYSICS_MODEL_EXCHANGE && model != PHYSICS_MODEL_BOX_CONTACTS) return;
  if (model == cw.model) return;
  cw.model = model;
  cw.previous.clear();
  cw.touches.clear();
}

int body_contacts(const Body* body, BodyContact* out, int capacity) {
  const ContactWorld& cw = physics.contact_world;
  if (!body || cw.model != PHYSICS_MODEL_BOX_CONTACTS) return 0;
  int found = 0;
  for (const Touch& t : cw.touches) {
    if (t.a != body && t.b != body) continue;
    if (found < capacity && out) {
      // The normal runs from the other body toward this one.
      const double sign = t.b == body ? 1 : -1;
      BodyContact& c = out[found];
      c.other = t.a == body ? t.b : t.a;
      c.nx = sign * t.nx;
      c.ny = sign * t.ny;
      c.depth = t.depth;
      c.point_count = t.count;
      c.points[0] = t.points[0];
      c.points[1] = t.count > 1 ? t.points[1] : t.points[0];
    }
    ++found;
  }
  return found;
}

Body* body_standing_on(const Body* body, double max_angle) {
  const ContactWorld& cw = physics.contact_world;
  if (!body || cw.model != PHYSICS_MODEL_BOX_CONTACTS) return nullptr;
  const Gravity g = gravity_now();
  const double strength = std::sqrt(g.x * g.x + g.y * g.y);
  double upx = 0, upy = 1;
  if (strength > 0) {
    upx = -g.x / strength;
    upy = -g.y / strength;
  }
  const double least = std::cos(max_angle / kDegreesPerRadian);
  for (const Touch& t : cw.touches) {
    if (t.a != body && t.b != body) continue;
    if (!t.solid) continue;
    const double sign = t.b == body ? 1 : -1;
    if (sign * (t.nx * upx + t.ny * upy) >= least) return t.a == body ? t.b : t.a;
  }
  return nullptr;
}
