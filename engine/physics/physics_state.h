// Everything the physics world keeps between calls, in one record owned by the physics
// folder: the step's scratch, the broad phase's grid and kept pairs, the queued
// corrections and callbacks. engine_release_all resets it through physics_release.
//
// The world's other state lives in the engine-wide record (engine/core/engine_internal.h),
// where its members keep their documented names: engine.bodies (every live body, in
// creation order), engine.gravity_mode, engine.gravity_strength, engine.gravity_angle,
// engine.physics_enabled, engine.fixed_step_enabled, engine.fixed_step,
// engine.step_accumulator, engine.contact_points and engine.contact_count (the crossings of
// the last pair tested). Collision callbacks wait in engine.deferred_calls.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/physics/contact.h"
#include "engine/physics/physics_internal.h"

namespace vorlath {

struct QueuedCallback;  // a collision callback waiting with its argument (collision.cpp)

// The broad phase's working memory, kept between steps to reuse it, and the pairs it keeps
// from step to step while they hold (broad_phase.cpp).
struct BroadPhase {
  std::vector<double> radii;         // the bodies' finite half diagonals, for the cell size
  std::vector<uint32_t> loose_list;  // entry numbers of the loose bodies, list order
  std::vector<uint32_t> bucket_of;   // per entry: its hash bucket, or loose
  std::vector<uint32_t> bucket_start;  // per bucket: where its entries start in in_buckets
  std::vector<PairEntry> in_buckets;   // fitting entries, bucket by bucket, list order within
  std::vector<int64_t> in_cell_x, in_cell_y;  // the cells of the entries in in_buckets
  std::vector<int64_t> cell_x, cell_y;        // per entry: its cell, when it fits
  std::vector<uint64_t> found;        // pairs found: first entry number << 32 | second
  std::vector<uint32_t> first_start;  // per entry: where its partners start in `seconds`
  std::vector<uint32_t> seconds;      // partners' entry numbers grouped by first entry
  double cell = 0;            // the cell size, world units
  double skin = 0;            // room around every body for the kept pairs, world units
  size_t cell_for_count = 0;  // the number of entries the cell size was worked out for
  int cell_age = 0;           // times the pairs were found since the cell size was worked out
  bool kept = false;          // the pairs in first_start and seconds are kept between steps
  uint64_t kept_count = 0;    // the length of the body list the kept pairs were found for
  std::vector<PairEntry> kept_entries;  // the entries the kept pairs were found for
  uint64_t finds = 0;                   // times the pairs were found anew
};

// The ray queries' grid (ray_grid.cpp): a dense grid of square cells over the bodies'
// outline boxes, each cell listing the bodies whose box covers it (list positions,
// ascending). Bodies far from the rest, much larger than a cell or with coordinates that
// are not finite numbers stay out of the cells, in `loose`, and every query tests them.
struct RayGrid {
  bool current = false;            // built from the body list as it is now
  double x0 = 0, y0 = 0;           // the grid's lower left corner, world units
  double cell = 1, per_cell = 1;   // the cell size, world units, and its inverse
  uint32_t columns = 0, rows = 0;  // none of either when no body is in the cells
  double reach = 0;                // the largest coordinate size among the cells' boxes
  std::vector<Body*> bodies;           // the body list when built, list order
  std::vector<uint32_t> cell_start;    // per cell (row by row): where its bodies start
  std::vector<uint32_t> in_cells;      // list positions, cell by cell, ascending in each
  std::vector<uint32_t> loose;         // list positions of the bodies out of the cells
  std::vector<uint32_t> stamps;        // per list position: the last query that took it
  uint32_t stamp = 0;                  // the running query's stamp
  std::vector<Bounds> boxes;           // per list position: the outline box when built
  std::vector<uint32_t> spans;         // the build's scratch: four cell bounds per body
  std::vector<double> scratch;         // the build's scratch: for the medians
  uint64_t builds = 0;
};

// ---- the box contact model (solver.cpp) ----
// A body as the solver sees it during one step: velocities, inverse mass and inertia, and
// how far the step has moved and turned it so far.
struct SolverBody {
  double vx, vy, w;                 // world units per second; radians per second
  double inv_mass, inv_inertia;     // 0 for a body that nothing pushes
  double dx, dy, da;                // the step's move and turn (radians) so far
};
// One point of a contact under the solver.
struct SolverPoint {
  double rax, ray, rbx, rby;        // from each body's centre to the point
  double normal_mass, tangent_mass;
  double normal_impulse, tangent_impulse;  // accumulated; kept for the next step's start
  double bias;                      // the normal speed the solver aims at beyond 0
  double separation;                // at the start of the step
  uint32_t id;
};
// A pair in contact that the solver works on.
struct SolverContact {
  uint64_t key;                     // first list position << 32 | second
  Body* body_a;                     // for matching with the step before; never read through
  Body* body_b;
  uint32_t a, b;                    // list positions
  double nx, ny;                    // unit normal from A toward B
  double friction, restitution, slop;
  int count;
  // Neither body turns: every point sees the same speeds, and the points are solved as one
  // (their sums in points[0], shared out again at the end of the step).
  bool translating;
  SolverPoint points[2];
};
// A pair touching in the last step, for the contact queries.
struct Touch {
  Body* a;
  Body* b;
  double nx, ny;  // from A toward B
  double depth;
  int count;
  Point points[2];
  bool solid;     // neither is a sensor
};
// A fast body and a static one its sweep is tested against.
struct SweepCandidate {
  uint32_t mover, still;
};
struct ContactWorld {
  PhysicsModel model = PHYSICS_MODEL_EXCHANGE;
  std::vector<SolverBody> bodies;           // one per body slot
  std::vector<BoxShape> shapes;             // one per body slot, valid where has_shape
  std::vector<uint8_t> has_shape, fast;     // one per body slot
  std::vector<double> sweep_share;          // one per body slot: how much of its move it makes
  std::vector<SolverContact> contacts;      // this step's, in pair order
  std::vector<SolverContact> previous;      // the step before's, for warm starting
  std::vector<Touch> touches;               // the last step's, in pair order
  std::vector<SweepCandidate> sweeps;
};

// The physics world's own state.
struct PhysicsState {
  bool use_all_pairs = false;            // world_step runs the plain all-pairs pass
  uint64_t pairs_tested = 0;             // pairs handed to the exact test since the reset
  std::vector<Quad> step_quads;          // world_step's scratch: one quad per body slot
  std::vector<PairEntry> step_entries;   // world_step's scratch: the broad phase's entries
  BroadPhase broad_phase;                // the grid's memory and the kept pairs
  std::vector<Correction> corrections;   // queued by the running step, oldest first
  std::unordered_multimap<const Body*, QueuedCallback*> queued_by_body;  // queued
                                         // collision callbacks by the body they will be handed
  ContactWorld contact_world;            // the box contact model's model switch and memory
  RayGrid ray_grid;                      // the ray queries' grid of the bodies
  std::vector<RayCandidate> ray_candidates;  // a ray query's scratch: the bodies it tests
};

// The one instance (world.cpp).
extern PhysicsState physics;

// Destroys every body and resets the physics state for another start-up (engine release,
// after collision_drop_queued_callbacks has taken the queued callbacks out).
void physics_release(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
