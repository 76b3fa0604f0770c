// The physics world against the plain all-pairs pass and against Box2D on one scene:
// a rain of unit boxes dropping onto a static floor (one mask, steps of 1/120 s). All
// three get the same boxes and the same number of steps, long enough for the boxes to
// land and pile up. The broad phase and the all-pairs pass must end bit for bit the
// same; the benchmark exits with status 1 when they do not. Built without Box2D, it
// compares the broad phase with the all-pairs pass alone.
//
// Ray queries among the largest scene (short rays every way, long ones along the rows):
// the query against the plain scan of every body, whose hits it must give to the bit, and
// against Box2D's b2World::RayCast on the same bodies.
//
// Then the box contact model beside Box2D on the scenes both are meant for: a pyramid of
// 20 rows of unit boxes (both keeping their rotation, then both turning) and 10,000 boxes
// falling into a container. Each side runs each scene several times, taking turns; the
// contacts per step are shown so that the work compared is seen to be the same, and the
// pyramid must stand on both sides (status 1 otherwise). Two runs of the contact model
// must end bit for bit the same.
//
//   physics_bench [--contacts-only | --rays-only] [steps] [sizes...]
//     (default: 240 steps; 500 2000 5000 20000 100000; --rays-only: the ray queries alone)
#ifdef VORLATH_BOX2D
#include <box2d/box2d.h>
#endif

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"

namespace {

// The all-pairs pass runs only up to this many bodies: beyond, it takes minutes.
constexpr int kAllPairsLimit = 5000;
constexpr double kStep = 1.0 / 120;
constexpr int kRows = 5;

// Where box i of n starts: columns 1.5 apart, rows 1.5 apart, every other row shifted by
// a quarter of a box so that the boxes land on each other's edges.
struct Start {
  double x, y;
};
int columns_for(int n) { return (n + kRows - 1) / kRows; }
Start box_start(int i, int n) {
  const int columns = columns_for(n);
  const int row = i / columns, column = i % columns;
  return Start{(column - columns / 2) * 1.5 + (row % 2) * 0.25, 2.0 + row * 1.5};
}
// The floor is a row of static tiles 1.5 wide and 1 high, one under each column, with
// two more at each end. (The position correction pushes a box out along the line between
// the centres, so one long floor would push the boxes far from its middle sideways.)
constexpr int kSpareTiles = 2;
int tile_count(int n) { return columns_for(n) + 2 * kSpareTiles; }
double tile_x(int t, int n) { return (t - kSpareTiles - columns_for(n) / 2) * 1.5; }

// Times are the process's processor time, which other programs on a busy machine
// disturb less than the wall clock; everything measured runs on this one thread.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }
};
double ms_since(double start) { return Clock::now() - start; }

// The scene in this engine: the floor first, then the boxes.
void build_scene(int n) {
  bodies_destroy_all();
  for (int t = 0; t < tile_count(n); ++t) {
    Body* tile = body_create(nullptr);
    tile->x = tile_x(t, n);
    tile->y = 0;
    tile->w = 1.5;
    tile->h = 1;
    tile->collision_mask = 1;
  }
  for (int i = 0; i < n; ++i) {
    Body* b = body_create(nullptr);
    const Start s = box_start(i, n);
    b->x = s.x;
    b->y = s.y;
    b->w = b->h = 1;
    b->collision_mask = 1;
    b->dynamic = true;
  }
}

struct EngineRun {
  double ms_per_step = 0;
  double pairs_per_step = 0;
  double mean_y = 0;  // of the boxes when done
  std::vector<Body> final_state;
};

EngineRun run_engine(int n, int steps, bool all_pairs) {
  build_scene(n);
  world_use_all_pairs(all_pairs);
  world_reset_pairs_tested();
  const Clock::time_point start = Clock::now();
  for (int s = 0; s < steps; ++s) world_step(kStep);
  EngineRun run;
  run.ms_per_step = ms_since(start) / steps;
  run.pairs_per_step = static_cast<double>(world_pairs_tested()) / steps;
  const uint64_t tiles = static_cast<uint64_t>(tile_count(n));
  for (uint64_t i = 0; i < engine.bodies.count; ++i) {
    const Body* b = ptrlist_at<Body>(engine.bodies, i);
    run.final_state.push_back(*b);
    if (i >= tiles) run.mean_y += b->y / n;
  }
  world_use_all_pairs(false);
  return run;
}

struct Box2DRun {
  double ms_per_step = 0;
  double contacts_per_step = 0;
  double mean_y = 0;
};

#ifdef VORLATH_BOX2D
constexpr bool kWithBox2D = true;

// The same scene in Box2D: unit boxes of density 1 (mass 1), restitution 0.3 as in this
// engine, no sleeping, the default 8 velocity and 3 position iterations.
Box2DRun run_box2d(int n, int steps) {
  b2World world(b2Vec2(0.0f, -9.8f));
  world.SetAllowSleeping(false);
  b2PolygonShape tile_shape;
  tile_shape.SetAsBox(0.75f, 0.5f);
  for (int t = 0; t < tile_count(n); ++t) {
    b2BodyDef tile_def;
    tile_def.position.Set(static_cast<float>(tile_x(t, n)), 0.0f);
    world.CreateBody(&tile_def)->CreateFixture(&tile_shape, 0.0f);
  }
  b2PolygonShape box_shape;
  box_shape.SetAsBox(0.5f, 0.5f);
  b2FixtureDef box_fixture;
  box_fixture.shape = &box_shape;
  box_fixture.density = 1.0f;
  box_fixture.restitution = 0.3f;
  std::vector<b2Body*> boxes;
  for (int i = 0; i < n; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    const Start s = box_start(i, n);
    def.position.Set(static_cast<float>(s.x), static_cast<float>(s.y));
    b2Body* body = world.CreateBody(&def);
    body->CreateFixture(&box_fixture);
    boxes.push_back(body);
  }
  Box2DRun run;
  double contacts = 0;
  const Clock::time_point start = Clock::now();
  for (int s = 0; s < steps; ++s) {
    world.Step(static_cast<float>(kStep), 8, 3);
    contacts += world.GetContactCount();
  }
  run.ms_per_step = ms_since(start) / steps;
  run.contacts_per_step = contacts / steps;
  for (b2Body* b : boxes) run.mean_y += b->GetPosition().y / n;
  return run;
}
#else
constexpr bool kWithBox2D = false;
Box2DRun run_box2d(int, int) { return Box2DRun{}; }
#endif

// Ray queries among the n-box scene, before it falls: the query for every hit against the
// plain scan that tests every body's edges (both must give the same hits, to the bit and in
// the same order) and against Box2D's b2World::RayCast on the same bodies, asked for every
// fixture the ray crosses (the callback returns 1). Box2D reports one hit per body crossed
// (where the ray enters it; none for a body the ray starts in), this engine one per edge
// crossed, so the bodies met are shown for both. Then the nearest-hit query, which must give
// the first hit of the full query, against RayCast asked for the closest fixture (the
// callback returns the fraction). Short rays point every way; long ones run nearly along
// the rows, through many boxes. The grid's build, which the first query after the bodies
// changed pays for, is timed on its own.
enum class RayKind { kShort, kLong };
struct RayRun {
  double plain_us = 0, query_us = 0, box2d_us = 0;
  double nearest_us = 0, box2d_closest_us = 0;
  double hits_per_query = 0, bodies_per_query = 0, box2d_bodies_per_query = 0;
  double found_share = 0, box2d_found_share = 0;  // queries with a nearest hit
  double build_ms = 0;
  bool identical = true;
};
constexpr int kRayRounds = 3;   // rounds, the sides taking turns in each
constexpr int kRayRepeats = 3;  // batches of each side in a row per round

std::vector<double> make_rays(int n, int queries, RayKind kind) {
  const double half_width = columns_for(n) * 0.75;
  std::vector<double> rays;
  uint64_t seed = kind == RayKind::kShort ? 12345 : 54321;
  auto next = [&seed] {  // a small LCG: the same rays every run
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int q = 0; q < queries; ++q) {
    const double x = (next() * 2 - 1) * half_width, y = next() * 10 - 1;
    double angle = next() * 6.283185307179586, length = 3;
    if (kind == RayKind::kLong) {  // 200 units, within 2 degrees of the rows, either way
      angle = (next() * 2 - 1) * 0.035 + (next() < 0.5 ? 0 : 3.141592653589793);
      length = 200;
    }
    rays.insert(rays.end(), {x, y, x + length * std::cos(angle), y + length * std::sin(angle)});
  }
  return rays;
}

#ifdef VORLATH_BOX2D
// Counts every fixture the ray crosses and lets the ray go on.
struct CountEveryHit : b2RayCastCallback {
  uint64_t hits = 0;
  float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override {
    ++hits;
    return 1.0f;
  }
};
// Keeps the closest fixture: the ray is clipped to each one reported.
struct KeepClosest : b2RayCastCallback {
  b2Fixture* closest = nullptr;
  b2Vec2 point{0, 0};
  float ReportFixture(b2Fixture* fixture, const b2Vec2& at, const b2Vec2&, float fraction) override {
    closest = fixture;
    point = at;
    return fraction;
  }
};
// The scene's bodies in a Box2D world, where they start; the world is not stepped.
struct Box2DRayScene {
  b2World world{b2Vec2(0.0f, -9.8f)};
  explicit Box2DRayScene(int n) {
    b2PolygonShape tile_shape;
    tile_shape.SetAsBox(0.75f, 0.5f);
    for (int t = 0; t < tile_count(n); ++t) {
      b2BodyDef tile_def;
      tile_def.position.Set(static_cast<float>(tile_x(t, n)), 0.0f);
      world.CreateBody(&tile_def)->CreateFixture(&tile_shape, 0.0f);
    }
    b2PolygonShape box_shape;
    box_shape.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < n; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const Start s = box_start(i, n);
      def.position.Set(static_cast<float>(s.x), static_cast<float>(s.y));
      world.CreateBody(&def)->CreateFixture(&box_shape, 1.0f);
    }
  }
  // Processor time in microseconds per query; the bodies crossed are added up in `hits`.
  double run(const std::vector<double>& rays, uint64_t* hits) {
    CountEveryHit counter;
    const size_t queries = rays.size() / 4;
    const double start = Clock::now();
    for (size_t q = 0; q < queries; ++q) {
      world.RayCast(&counter, b2Vec2(static_cast<float>(rays[4 * q]), static_cast<float>(rays[4 * q + 1])),
                    b2Vec2(static_cast<float>(rays[4 * q + 2]), static_cast<float>(rays[4 * q + 3])));
    }
    const double us = ms_since(start) * 1000 / static_cast<double>(queries);
    *hits = counter.hits;
    return us;
  }
  // The same for the closest fixture; the queries that found one are counted in `found`.
  double run_closest(const std::vector<double>& rays, uint64_t* found) {
    const size_t queries = rays.size() / 4;
    *found = 0;
    const double start = Clock::now();
    for (size_t q = 0; q < queries; ++q) {
      KeepClosest closest;
      world.RayCast(&closest, b2Vec2(static_cast<float>(rays[4 * q]), static_cast<float>(rays[4 * q + 1])),
                    b2Vec2(static_cast<float>(rays[4 * q + 2]), static_cast<float>(rays[4 * q + 3])));
      *found += closest.closest != nullptr;
    }
    return ms_since(start) * 1000 / static_cast<double>(queries);
  }
};
#else
struct Box2DRayScene {
  explicit Box2DRayScene(int) {}
  double run(const std::vector<double>&, uint64_t* hits) {
    *hits = 0;
    return 0;
  }
  double run_closest(const std::vector<double>&, uint64_t* found) {
    *found = 0;
    return 0;
  }
};
#endif

// The distinct bodies among a result's hits.
uint64_t bodies_in(const PtrList& hits) {
  std::vector<const Body*> seen;
  for (uint64_t h = 0; h < hits.count; ++h) seen.push_back(ptrlist_at<RayHit>(hits, h)->body);
  std::sort(seen.begin(), seen.end());
  return static_cast<uint64_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

RayRun run_rays(int n, int queries, RayKind kind) {
  build_scene(n);
  Box2DRayScene box2d(n);
  const std::vector<double> rays = make_rays(n, queries, kind);
  RayRun run;
  run.plain_us = run.query_us = run.box2d_us = 1e300;
  run.nearest_us = run.box2d_closest_us = run.build_ms = 1e300;
  std::vector<PtrList> plain(queries), fast(queries);
  auto query_all = [&](std::vector<PtrList>& out, PtrList (*query)(double, double, double, double, uint8_t)) {
    const double start = Clock::now();
    for (int q = 0; q < queries; ++q)
      out[q] = query(rays[4 * q], rays[4 * q + 1], rays[4 * q + 2], rays[4 * q + 3], 1);
    return ms_since(start) * 1000 / queries;
  };
  std::vector<RayHit> nearest(queries);
  std::vector<uint8_t> nearest_found(queries);
  uint64_t box2d_hits = 0, box2d_found = 0;
  // Each side's batch runs kRayRepeats times in a row (the first warms the caches for the
  // rest), the sides taking turns; the best batch of each counts.
  for (int round = 0; round < kRayRounds; ++round) {
    run.plain_us = std::min(run.plain_us, query_all(plain, ray_cast_segment_plain));
    body_moved(nullptr);  // the next query builds the grid
    const double start = Clock::now();
    ray_hits_free(ray_cast_segment(0, 0, 0, 0, 1));
    run.build_ms = std::min(run.build_ms, ms_since(start));
    for (int repeat = 0; repeat < kRayRepeats; ++repeat) {
      if (repeat > 0)
        for (PtrList& hits : fast) ray_hits_free(hits);
      run.query_us = std::min(run.query_us, query_all(fast, ray_cast_segment));
    }
    for (int repeat = 0; repeat < kRayRepeats; ++repeat)
      run.box2d_us = std::min(run.box2d_us, box2d.run(rays, &box2d_hits));
    for (int repeat = 0; repeat < kRayRepeats; ++repeat) {
      const double begin = Clock::now();
      for (int q = 0; q < queries; ++q) {
        nearest_found[q] = ray_cast_segment_nearest(rays[4 * q], rays[4 * q + 1], rays[4 * q + 2],
                                                    rays[4 * q + 3], 1, &nearest[q]);
      }
      run.nearest_us = std::min(run.nearest_us, ms_since(begin) * 1000 / queries);
    }
    for (int repeat = 0; repeat < kRayRepeats; ++repeat)
      run.box2d_closest_us = std::min(run.box2d_closest_us, box2d.run_closest(rays, &box2d_found));
    const bool last = round + 1 == kRayRounds;
    for (int q = 0; q < queries; ++q) {
      if (last) {
        run.hits_per_query += static_cast<double>(fast[q].count) / queries;
        run.bodies_per_query += static_cast<double>(bodies_in(fast[q])) / queries;
        run.found_share += static_cast<double>(nearest_found[q]) / queries;
      }
      // The nearest hit is the full query's first.
      run.identical = run.identical && nearest_found[q] == (fast[q].count != 0);
      if (run.identical && nearest_found[q])
        run.identical = std::memcmp(&nearest[q], fast[q].items[0], sizeof(RayHit)) == 0;
      run.identical = run.identical && plain[q].count == fast[q].count;
      for (uint64_t h = 0; run.identical && h < fast[q].count; ++h)
        run.identical = std::memcmp(plain[q].items[h], fast[q].items[h], sizeof(RayHit)) == 0;
      ray_hits_free(plain[q]);
      ray_hits_free(fast[q]);
    }
  }
  run.box2d_bodies_per_query = static_cast<double>(box2d_hits) / queries;
  run.box2d_found_share = static_cast<double>(box2d_found) / queries;
  return run;
}

bool same_bits(const std::vector<Body>& a, const std::vector<Body>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(Body)) != 0) return false;
  }
  return true;
}

// ---- the box contact model beside Box2D -----------------------------------------------

// How often each side runs each contact scene, taking turns.
constexpr int kContactRuns = 3;

// One contact scene: static boxes, then dynamic unit boxes, all with friction 0.6 and no
// bounce, in both engines.
struct Rect {
  double x, y, w, h;
};
struct ContactScene {
  const char* name;
  std::vector<Rect> statics;
  std::vector<Rect> boxes;
  bool turning;
  int steps;
  bool pyramid;  // must stand: its top box stays near its start
};

ContactScene pyramid_scene(bool turning) {
  ContactScene scene{turning ? "pyramid, 20 rows, turning" : "pyramid, 20 rows, fixed rotation",
                     {{0, -0.5, 60, 1}}, {}, turning, 1200, true};
  for (int row = 0; row < 20; ++row)
    for (int k = 0; k < 20 - row; ++k)
      scene.boxes.push_back(Rect{k - (19 - row) * 0.5, 0.5 + row, 1, 1});
  return scene;
}

// 10,000 unit boxes in 100 rows of 100, 1.1 apart, falling into a container 112 wide.
ContactScene container_scene(bool turning) {
  ContactScene scene{turning ? "10,000 boxes into a container, turning"
                             : "10,000 boxes into a container, fixed rotation",
                     {{0, -0.5, 116, 1}, {-56.5, 100, 1, 200}, {56.5, 100, 1, 200}}, {}, turning,
                     600, false};
  for (int row = 0; row < 100; ++row)
    for (int k = 0; k < 100; ++k)
      scene.boxes.push_back(Rect{(k - 49.5) * 1.1 + (row % 2) * 0.3, 2 + row * 1.1, 1, 1});
  return scene;
}

struct ContactRun {
  double ms_per_step = 0;
  double contacts_per_step = 0;  // touching pairs the solver works on
  double points_per_step = 0;    // their contact points
  double top_y = 0;              // the last box's height at the end
  std::vector<Body> final_state;
};

ContactRun run_contact_model(const ContactScene& scene) {
  bodies_destroy_all();
  physics_set_model(PHYSICS_MODEL_BOX_CONTACTS);
  physics_set_gravity(1, -9.8, 0);
  for (const Rect& r : scene.statics) {
    Body* b = body_create(nullptr);
    b->x = r.x, b->y = r.y, b->w = r.w, b->h = r.h;
    b->collision_mask = 1;
  }
  Body* last = nullptr;
  for (const Rect& r : scene.boxes) {
    Body* b = body_create(nullptr);
    b->x = r.x, b->y = r.y, b->w = r.w, b->h = r.h;
    b->collision_mask = 1;
    b->dynamic = true;
    b->rotation = scene.turning ? BODY_ROTATION_TURNS : BODY_ROTATION_FIXED;
    last = b;
  }
  ContactRun run;
  double contacts = 0, points = 0;
  const double start = Clock::now();
  for (int s = 0; s < scene.steps; ++s) {
    world_step(kStep);
    const std::vector<SolverContact>& made = physics.contact_world.previous;
    contacts += static_cast<double>(made.size());
    for (const SolverContact& c : made) points += c.count;
  }
  run.ms_per_step = ms_since(start) / scene.steps;
  run.contacts_per_step = contacts / scene.steps;
  run.points_per_step = points / scene.steps;
  run.top_y = last ? last->y : 0;
  for (uint64_t i = 0; i < engine.bodies.count; ++i)
    run.final_state.push_back(*ptrlist_at<Body>(engine.bodies, i));
  physics_set_model(PHYSICS_MODEL_EXCHANGE);
  bodies_destroy_all();
  return run;
}

#ifdef VORLATH_BOX2D
// The same scene in Box2D 2.4: density 1 (mass 1 for a unit box), friction 0.6, no bounce,
// fixed rotation when the engine's boxes keep theirs, no sleeping (the engine has none), the
// default 8 velocity and 3 position iterations. Contacts counted are the touching ones.
ContactRun run_box2d_contacts(const ContactScene& scene) {
  b2World world(b2Vec2(0.0f, -9.8f));
  world.SetAllowSleeping(false);
  for (const Rect& r : scene.statics) {
    b2BodyDef def;
    def.position.Set(static_cast<float>(r.x), static_cast<float>(r.y));
    b2PolygonShape shape;
    shape.SetAsBox(static_cast<float>(r.w / 2), static_cast<float>(r.h / 2));
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 0.6f;
    world.CreateBody(&def)->CreateFixture(&fixture);
  }
  b2Body* last = nullptr;
  for (const Rect& r : scene.boxes) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.fixedRotation = !scene.turning;
    def.position.Set(static_cast<float>(r.x), static_cast<float>(r.y));
    b2PolygonShape shape;
    shape.SetAsBox(static_cast<float>(r.w / 2), static_cast<float>(r.h / 2));
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.friction = 0.6f;
    last = world.CreateBody(&def);
    last->CreateFixture(&fixture);
  }
  ContactRun run;
  double contacts = 0, points = 0;
  const double start = Clock::now();
  for (int s = 0; s < scene.steps; ++s) {
    world.Step(static_cast<float>(kStep), 8, 3);
    for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      contacts += 1;
      points += c->GetManifold()->pointCount;
    }
  }
  // The counting walk is left out of the time: it is measured once more, alone.
  const double with_counting = ms_since(start);
  const double count_start = Clock::now();
  for (int s = 0; s < scene.steps; ++s) {
    for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      points += 0 * c->GetManifold()->pointCount;
    }
  }
  run.ms_per_step = (with_counting - ms_since(count_start)) / scene.steps;
  run.contacts_per_step = contacts / scene.steps;
  run.points_per_step = points / scene.steps;
  run.top_y = last ? last->GetPosition().y : 0;
  return run;
}
#else
ContactRun run_box2d_contacts(const ContactScene&) { return ContactRun{}; }
#endif

// Runs every contact scene on both sides and prints them; false when the pyramid fell on
// either side or two runs of the contact model differ.
bool run_contact_scenes() {
  std::printf("\nThe box contact model beside Box2D 2.4, steps of 1/120 s, %d runs each, "
              "taking turns;\nprocessor time in ms per step (each run, then the best). "
              "\"contacts\": touching pairs per step\n(and their points), as each side's "
              "solver works on them.\n\n", kContactRuns);
  bool good = true;
  const ContactScene scenes[] = {pyramid_scene(false), pyramid_scene(true),
                                 container_scene(true), container_scene(false)};
  for (const ContactScene& scene : scenes) {
    std::vector<ContactRun> ours, theirs;
    for (int r = 0; r < kContactRuns; ++r) {
      ours.push_back(run_contact_model(scene));
      if (kWithBox2D) theirs.push_back(run_box2d_contacts(scene));
    }
    bool repeat = true;
    for (const ContactRun& run : ours) repeat = repeat && same_bits(run.final_state, ours[0].final_state);
    auto best = [](const std::vector<ContactRun>& runs) {
      double b = runs.empty() ? 0 : runs[0].ms_per_step;
      for (const ContactRun& run : runs) b = std::min(b, run.ms_per_step);
      return b;
    };
    auto times = [](const std::vector<ContactRun>& runs) {
      std::string text;
      char one[32];
      for (const ContactRun& run : runs) {
        std::snprintf(one, sizeof one, "%s%.3f", text.empty() ? "" : " ", run.ms_per_step);
        text += one;
      }
      return text;
    };
    std::printf("%s (%zu boxes, %d steps)\n", scene.name, scene.boxes.size(), scene.steps);
    std::printf("  engine: %s ms, best %.3f; contacts %.0f (%.0f points); top box at %.2f; "
                "runs identical: %s\n", times(ours).c_str(), best(ours), ours[0].contacts_per_step,
                ours[0].points_per_step, ours[0].top_y, repeat ? "yes" : "NO");
    good = good && repeat;
    const double top_start = scene.boxes.back().y;
    if (scene.pyramid && std::fabs(ours[0].top_y - top_start) > 0.3) {
      std::printf("  the engine's pyramid fell\n");
      good = false;
    }
    if (kWithBox2D) {
      std::printf("  Box2D:  %s ms, best %.3f; contacts %.0f (%.0f points); top box at %.2f\n",
                  times(theirs).c_str(), best(theirs), theirs[0].contacts_per_step,
                  theirs[0].points_per_step, theirs[0].top_y);
      std::printf("  Box2D / engine, best against best: %.2fx; run by run:", best(theirs) / best(ours));
      for (int r = 0; r < kContactRuns; ++r)
        std::printf(" %.2fx", theirs[r].ms_per_step / ours[r].ms_per_step);
      std::printf("\n");
      if (scene.pyramid && std::fabs(theirs[0].top_y - top_start) > 0.3) {
        std::printf("  Box2D's pyramid fell\n");
        good = false;
      }
    }
    std::fflush(stdout);
  }
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  int steps = 240;
  std::vector<int> sizes{500, 2000, 5000, 20000, 100000};
  bool contacts_only = false, rays_only = false;
  if (argc > 1 && std::strcmp(argv[1], "--contacts-only") == 0) {
    contacts_only = true;
    --argc;
    ++argv;
  } else if (argc > 1 && std::strcmp(argv[1], "--rays-only") == 0) {
    rays_only = true;
    --argc;
    ++argv;
  }
  if (argc > 1) steps = std::atoi(argv[1]);
  if (argc > 2) {
    sizes.clear();
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  if (contacts_only) sizes.clear();
  if (steps < 1) steps = 1;
  const std::string dir = bench::bring_up("physics_bench", "physics");

  if (!contacts_only && !rays_only) {  // the rain table
    std::printf("Rain of unit boxes onto a floor, %d steps of 1/120 s; processor time in ms per step.\n", steps);
    std::printf("\"pairs\": pairs handed to the exact test per step (Box2D: contacts per step).\n");
    if (!kWithBox2D) std::printf("Built without Box2D: its columns stay empty.\n");
    std::printf("\"mean y\": the boxes' mean height at the end (they start at 2 to 8; the floor's\n"
                "top is at 0.5; boxes here sink into each other, Box2D's stack).\n\n");
    std::printf("%8s %12s %10s %12s %10s %12s %10s %10s %9s %10s %10s\n", "bodies", "pairs",
                "grid", "all pairs", "all/grid", "Box2D pairs", "Box2D", "Box2D/grid", "mean y",
                "B2 mean y", "identical");
  }
  bool all_identical = true;
  for (int n : sizes) {
    if (n < 1 || rays_only) continue;
    const EngineRun grid = run_engine(n, steps, false);
    EngineRun plain;
    const bool with_plain = n <= kAllPairsLimit;
    if (with_plain) plain = run_engine(n, steps, true);
    const Box2DRun b2 = run_box2d(n, steps);
    const bool identical = !with_plain || (same_bits(grid.final_state, plain.final_state) &&
                                           grid.pairs_per_step == plain.pairs_per_step);
    all_identical = all_identical && identical;
    char plain_ms[32] = "-", plain_ratio[32] = "-";
    if (with_plain) {
      std::snprintf(plain_ms, sizeof plain_ms, "%.3f", plain.ms_per_step);
      std::snprintf(plain_ratio, sizeof plain_ratio, "%.1fx", plain.ms_per_step / grid.ms_per_step);
    }
    char b2_pairs[32] = "-", b2_ms[32] = "-", b2_ratio[32] = "-", b2_mean_y[32] = "-";
    if (kWithBox2D) {
      std::snprintf(b2_pairs, sizeof b2_pairs, "%.0f", b2.contacts_per_step);
      std::snprintf(b2_ms, sizeof b2_ms, "%.3f", b2.ms_per_step);
      std::snprintf(b2_ratio, sizeof b2_ratio, "%.1fx", b2.ms_per_step / grid.ms_per_step);
      std::snprintf(b2_mean_y, sizeof b2_mean_y, "%.2f", b2.mean_y);
    }
    std::printf("%8d %12.0f %10.3f %12s %10s %12s %10s %10s %9.2f %10s %10s\n", n,
                grid.pairs_per_step, grid.ms_per_step, plain_ms, plain_ratio, b2_pairs, b2_ms,
                b2_ratio, grid.mean_y, b2_mean_y, with_plain ? (identical ? "yes" : "NO") : "-");
    std::fflush(stdout);
  }

  // Ray queries among the largest scene, before it falls.
  const int ray_bodies = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  if (ray_bodies > 0) {
    std::printf("\nRay queries among %d boxes; processor time in us per query, the best of %d batches.\n"
                "Every hit: \"bodies\" crossed per query (Box2D: fixtures reported). Nearest hit:\n"
                "\"found\", the share of queries with a hit (Box2D: the closest fixture).\n",
                ray_bodies, kRayRounds * kRayRepeats);
    std::printf("%-26s %9s %8s %9s %8s %8s %7s %7s %7s %8s %8s %8s %6s %6s %10s\n", "rays", "plain",
                "every", "plain/q", "Box2D", "B2/q", "hits", "bodies", "B2", "nearest", "Box2D", "B2/q",
                "found", "B2", "identical");
    const struct {
      const char* name;
      RayKind kind;
    } kinds[] = {{"3 units, every way", RayKind::kShort}, {"200 units, along the rows", RayKind::kLong}};
    double build_ms = 1e300;
    for (const auto& k : kinds) {
      const RayRun rays = run_rays(ray_bodies, 200, k.kind);
      build_ms = std::min(build_ms, rays.build_ms);
      char b2_us[32] = "-", b2_ratio[32] = "-", b2_bodies[32] = "-", b2_near[32] = "-",
           b2_near_ratio[32] = "-", b2_found[32] = "-";
      if (kWithBox2D) {
        std::snprintf(b2_us, sizeof b2_us, "%.2f", rays.box2d_us);
        std::snprintf(b2_ratio, sizeof b2_ratio, "%.1fx", rays.box2d_us / rays.query_us);
        std::snprintf(b2_bodies, sizeof b2_bodies, "%.2f", rays.box2d_bodies_per_query);
        std::snprintf(b2_near, sizeof b2_near, "%.2f", rays.box2d_closest_us);
        std::snprintf(b2_near_ratio, sizeof b2_near_ratio, "%.1fx", rays.box2d_closest_us / rays.nearest_us);
        std::snprintf(b2_found, sizeof b2_found, "%.2f", rays.box2d_found_share);
      }
      std::printf("%-26s %9.1f %8.2f %8.0fx %8s %8s %7.2f %7.2f %7s %8.2f %8s %8s %6.2f %6s %10s\n",
                  k.name, rays.plain_us, rays.query_us, rays.plain_us / rays.query_us, b2_us, b2_ratio,
                  rays.hits_per_query, rays.bodies_per_query, b2_bodies, rays.nearest_us, b2_near,
                  b2_near_ratio, rays.found_share, b2_found, rays.identical ? "yes" : "NO");
      all_identical = all_identical && rays.identical;
    }
    std::printf("The grid is built at the first query after bodies were created, destroyed or moved:"
                " %.1f ms for the %d boxes.\n", build_ms, ray_bodies);
  }
  const bool contacts_good = rays_only || run_contact_scenes();
  bench::take_down(dir);
  if (!contacts_good) {
    std::printf("The contact model's runs differed, or a pyramid fell.\n");
    return 1;
  }
  if (!all_identical) {
    std::printf("The fast and the plain passes gave different results.\n");
    return 1;
  }
  return 0;
}
