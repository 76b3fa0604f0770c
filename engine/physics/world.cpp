// The world: the fixed-step accumulator of the frame step, one world step (move, pair
// pass, gravity, corrections), gravity, and the plain all-pairs pass.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool use_all_pairs = false;
uint64_t pairs_tested = 0;

// One corner quad per body slot and the broad phase's entries, kept between steps to
// reuse their memory.
std::vector<Quad> scratch_quads;
std::vector<PairEntry> scratch_entries;

inline void move_body(Body* body, double dt) {
  if (!body->dynamic) return;
  body->x += body->vx * dt;
  body->y += body->vy * dt;
  body->angle += body->spin * dt;
}

}  // namespace

void world_use_all_pairs(bool all_pairs) { use_all_pairs = all_pairs; }
uint64_t world_pairs_tested(void) { return pairs_tested; }
void world_reset_pairs_tested(void) { pairs_tested = 0; }
void world_count_pairs_tested(uint64_t pairs) { pairs_tested += pairs; }

bool pair_is_candidate(const Body* a, const Body* b) {
  if (!(a->dynamic || b->dynamic || a->on_collide || b->on_collide)) return false;
  if ((a->collision_mask & b->collision_mask) == 0) return false;
  const double sw = a->w / 2 + b->w / 2, sh = a->h / 2 + b->h / 2;
  const double dx = b->x - a->x, dy = b->y - a->y;
  return sw * sw + sh * sh >= dx * dx + dy * dy;
}

void pair_pass_all(const std::vector<Quad>& quads) {
  const PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* a = ptrlist_at<Body>(bodies, i);
    if (a->collision_mask == 0) continue;
    for (uint64_t j = i + 1; j < bodies.count; ++j) {
      Body* b = ptrlist_at<Body>(bodies, j);
      if (!pair_is_candidate(a, b)) continue;
      ++pairs_tested;
      collision_test_pair(a, &quads[i], b, &quads[j]);
    }
  }
}

void world_update(void) {
  if (!engine.fixed_step_enabled) {
    world_step(engine.frame_delta);
    return;
  }
  engine.step_accumulator += engine.frame_delta;
  while (engine.step_accumulator > 0) {
    engine.step_accumulator -= engine.fixed_step;
    world_step(engine.fixed_step);
  }
}

void world_step(double dt) {
  const PtrList& bodies = engine.bodies;
  std::vector<Quad>& quads = scratch_quads;
  quads.resize(bodies.count);
  const StepGravity gravity = step_gravity(dt);
  if (use_all_pairs) {
    for (uint64_t i = 0; i < bodies.count; ++i) {
      Body* body = ptrlist_at<Body>(bodies, i);
      move_body(body, dt);
      if (body->collision_mask != 0) quads[i] = body_corners(body);
    }
    pair_pass_all(quads);
    if (gravity.on) world_apply_gravity(dt);
  } else {
    // The entries are written in place (the buffer only ever grows), and each is checked
    // against the one the broad phase kept from the step before.
    std::vector<PairEntry>& entries = scratch_entries;
    if (entries.size() < bodies.count) entries.resize(bodies.count);
    const KeptEntries kept = pair_pass_kept();
    bool hold = kept.entries != nullptr && kept.body_count == bodies.count;
    size_t made = 0;
    for (uint64_t i = 0; i < bodies.count; ++i) {
      Body* body = ptrlist_at<Body>(bodies, i);
      move_body(body, dt);
      if (body->collision_mask == 0) continue;
      if (body->rotated) quads[i] = body_corners(body);
      if (!pair_entry_of(body, static_cast<uint32_t>(i), &entries[made])) continue;
      if (hold) {
        hold = made < kept.count &&
               entry_still_holds(entries[made], kept.entries[made], kept.drift_sq);
      }
      ++made;
    }
    hold = hold && made == kept.count;
    pair_pass_grid(std::span<const PairEntry>(entries.data(), made), quads, gravity, hold);
  }
  collision_run_corrections();
}

StepGravity step_gravity(double dt) {
  StepGravity g;
  if (engine.gravity_mode == 0) return g;
  const double strength = engine.gravity_strength;
  g.on = true;
  g.ay = dt * strength;
  if (engine.gravity_mode == 2) {
    const double theta = engine.gravity_angle / kDegreesPerRadian;
    g.sideways = true;
    g.ax = dt * strength * std::sin(theta);
    g.ay = dt * strength * std::cos(theta);
  }
  return g;
}

void world_apply_gravity(double dt) {
  const StepGravity gravity = step_gravity(dt);
  if (!gravity.on) return;
  const PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) add_gravity(ptrlist_at<Body>(bodies, i), gravity);
}
