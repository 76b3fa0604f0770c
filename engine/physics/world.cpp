// The world: the fixed-step accumulator of the frame step, one world step in its stages
// (move, find pairs, ordered pair pass, gravity, corrections), gravity, the plain
// all-pairs pass, and the physics state's one instance.
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/base/angles.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"

PhysicsState vorlath::physics;

namespace {

// The gravity one step adds to every dynamic body: ax only along an angle.
struct StepGravity {
  bool on = false;
  bool sideways = false;
  double ax = 0, ay = 0;
};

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

inline void add_gravity(Body* body, const StepGravity& g) {
  if (!body->dynamic) return;
  if (g.sideways) body->vx += g.ax;
  body->vy += g.ay;
}

inline void move_body(Body* body, double dt) {
  if (!body->dynamic) return;
  body->x += body->vx * dt;
  body->y += body->vy * dt;
  body->angle += body->spin * dt;
}

// The move stage of the plain pass: moves every body and turns the corners of each that
// can collide into its quad slot.
void move_bodies(double dt) {
  const PtrList& bodies = engine.bodies;
  std::vector<Quad>& quads = physics.step_quads;
  quads.resize(bodies.count);
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* body = ptrlist_at<Body>(bodies, i);
    move_body(body, dt);
    if (body->collision_mask != 0) quads[i] = body_corners(body);
  }
}

// What the move stage gives the broad phase.
struct Moved {
  std::span<const PairEntry> entries;  // of the bodies that can pass the filter, list order
  bool kept_hold;                      // each matches the entry the broad phase kept
};

// The move stage of the broad-phase pass: moves every body, turns the corners of each
// rotated one that can collide into its quad slot (the ordered pass works out the others'
// where a pair needs them), and makes the broad phase's entries. The entries are written
// in place (the buffer only ever grows), and each is checked against the one the broad
// phase kept from the step before while the body is at hand.
Moved move_bodies_listing(double dt) {
  const PtrList& bodies = engine.bodies;
  std::vector<Quad>& quads = physics.step_quads;
  quads.resize(bodies.count);
  std::vector<PairEntry>& entries = physics.step_entries;
  if (entries.size() < bodies.count) entries.resize(bodies.count);
  const KeptEntries kept = broad_phase_kept_entries();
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
  return Moved{std::span<const PairEntry>(entries.data(), made), hold && made == kept.count};
}

// A body's quad: its slot when rotated, else its corners worked out into `upright`.
inline const Quad* corners_for(const Body* body, const std::vector<Quad>& quads, uint64_t i,
                               Quad* upright) {
  if (body->rotated) return &quads[i];
  *upright = upright_corners(body);
  return upright;
}

// How many bodies ahead the ordered pass asks the memory for the next body record.
constexpr uint64_t kPrefetchAhead = 8;
// Asks the memory for the parts of a body record the pair test reads.
inline void prefetch_body(const void* body) {
  const char* at = static_cast<const char*>(body);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
  __builtin_prefetch(at + sizeof(Body) - 1);
}

// The last pair the ordered pass tested (list positions), if any.
struct LastPair {
  bool tested = false;
  uint64_t a = 0, b = 0;
};

// Tests the pairs of one body (entry `e`, list position i) that pass the filter this
// step, in list order of the partner, and notes the last one in `last`.
inline uint64_t test_pairs_of(Body* body_a, uint64_t i, std::span<const PairEntry> entries,
                              size_t e, const FoundPairs& pairs, LastPair* last) {
  const PtrList& bodies = engine.bodies;
  const std::vector<Quad>& quads = physics.step_quads;
  const PairEntry& entry_a = entries[e];
  const uint32_t from = pairs.first_start[e], to = pairs.first_start[e + 1];
  if (from == to) return 0;
  uint64_t tested = 0;
  Quad upright_a;
  const Quad* qa = nullptr;  // worked out for the first pair that needs the full test
  // Two upright bodies are mostly told apart or together by their boxes alone.
  UprightBox box_a{}, box_b{};
  const bool a_upright = upright_box_of(entry_a, &box_a);
  for (uint32_t k = from; k < to; ++k) {
    const PairEntry& entry_b = entries[pairs.seconds[k]];
    if (!entries_are_candidates(entry_a, entry_b)) continue;
    const uint32_t j = entry_b.index;
    ++tested;
    *last = LastPair{true, i, j};
    Body* body_b = ptrlist_at<Body>(bodies, j);
    if (a_upright && upright_box_of(entry_b, &box_b) &&
        collision_test_upright_pair(body_a, box_a, body_b, box_b))
      continue;
    if (!qa) qa = corners_for(body_a, quads, i, &upright_a);
    Quad upright_b;
    const Quad* qb = corners_for(body_b, quads, j, &upright_b);
    collision_test_pair_unrecorded(body_a, qa, body_b, qb);
  }
  return tested;
}

// The ordered pair pass: the broad phase's pairs in list order (by the first body's
// place, then the second's), as the plain pass takes them, with the test that may leave
// the contact buffer as it was. Pairs are taken by their first body, so once a body's own
// pairs are tested no later pair touches it: `then_body` runs on every body at that point,
// in list order, while its record is at hand. Gives the last pair tested.
template <typename ThenBody>
LastPair pair_pass_ordered(std::span<const PairEntry> entries, const FoundPairs& pairs,
                           const ThenBody& then_body) {
  const PtrList& bodies = engine.bodies;
  const uint64_t count = bodies.count;
  const size_t n = entries.size();
  LastPair last;
  uint64_t tested = 0;
  size_t e = 0;  // the next entry, in list order
  for (uint64_t i = 0; i < count; ++i) {
    if (i + kPrefetchAhead < count) prefetch_body(bodies.items[i + kPrefetchAhead]);
    Body* body = ptrlist_at<Body>(bodies, i);
    if (e < n && entries[e].index == i) tested += test_pairs_of(body, i, entries, e++, pairs, &last);
    then_body(body);
  }
  world_count_pairs_tested(tested);
  return last;
}

// Fills the contact buffer with the crossings of the pair, as the plain pass leaves it
// after testing that pair last.
void record_contacts_of(const LastPair& last) {
  const PtrList& bodies = engine.bodies;
  const std::vector<Quad>& quads = physics.step_quads;
  Quad upright_a, upright_b;
  collision_find_contacts(corners_for(ptrlist_at<Body>(bodies, last.a), quads, last.a, &upright_a),
                          corners_for(ptrlist_at<Body>(bodies, last.b), quads, last.b, &upright_b));
}

}  // namespace

void vorlath::world_use_all_pairs(bool all_pairs) { physics.use_all_pairs = all_pairs; }
uint64_t vorlath::world_pairs_tested(void) { return physics.pairs_tested; }
void vorlath::world_reset_pairs_tested(void) { physics.pairs_tested = 0; }
void vorlath::world_count_pairs_tested(uint64_t pairs) { physics.pairs_tested += pairs; }

bool vorlath::pair_is_candidate(const Body* a, const Body* b) {
  if (!(a->dynamic || b->dynamic || a->on_collide || b->on_collide)) return false;
  if ((a->collision_mask & b->collision_mask) == 0) return false;
  const double sw = a->w / 2 + b->w / 2, sh = a->h / 2 + b->h / 2;
  const double dx = b->x - a->x, dy = b->y - a->y;
  return sw * sw + sh * sh >= dx * dx + dy * dy;
}

void vorlath::pair_pass_all(const std::vector<Quad>& quads) {
  const PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) {
    Body* a = ptrlist_at<Body>(bodies, i);
    if (a->collision_mask == 0) continue;
    for (uint64_t j = i + 1; j < bodies.count; ++j) {
      Body* b = ptrlist_at<Body>(bodies, j);
      if (!pair_is_candidate(a, b)) continue;
      ++physics.pairs_tested;
      collision_test_pair(a, &quads[i], b, &quads[j]);
    }
  }
}

void vorlath::world_update(void) {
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

// The stages in order: move, find pairs, ordered pair pass, gravity, corrections. The
// plain pass takes every pair in list order where the broad phase finds the near ones;
// both give the same bodies, pairs, callbacks and contact buffer, bit for bit.
void world_step(double dt) {
  ray_grid_forget();  // the step moves bodies
  if (physics.contact_world.model == PHYSICS_MODEL_BOX_CONTACTS) {
    contact_world_step(dt);
    return;
  }
  const StepGravity gravity = step_gravity(dt);
  if (physics.use_all_pairs) {
    move_bodies(dt);
    pair_pass_all(physics.step_quads);
    if (gravity.on) world_apply_gravity(dt);
  } else {
    const Moved moved = move_bodies_listing(dt);
    const FoundPairs pairs = broad_phase_pairs(moved.entries, moved.kept_hold);
    // The ordered pair pass and gravity in one walk of the list: each body gets the step's
    // gravity once its own pairs are tested, the same as adding it to all after the pass.
    const LastPair last = pair_pass_ordered(moved.entries, pairs, [&gravity](Body* body) {
      if (gravity.on) add_gravity(body, gravity);
    });
    // The pass leaves the contact buffer part filled; refilled for the last pair tested.
    if (last.tested) record_contacts_of(last);
  }
  collision_run_corrections();
}

void vorlath::world_apply_gravity(double dt) {
  const StepGravity gravity = step_gravity(dt);
  if (!gravity.on) return;
  const PtrList& bodies = engine.bodies;
  for (uint64_t i = 0; i < bodies.count; ++i) add_gravity(ptrlist_at<Body>(bodies, i), gravity);
}

void vorlath::physics_release(void) {
  bodies_destroy_all();
  physics = PhysicsState{};
}
