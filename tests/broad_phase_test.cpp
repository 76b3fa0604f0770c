// The broad phase must hand the exact test the same pairs in the same order as the plain
// all-pairs pass, so that a world stepped either way ends bit for bit the same: positions,
// velocities, the pairs tested and the collision callbacks with their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "tests/support/physics_fixture.h"

namespace {

using vt::callback_log;
using vt::CallbackRun;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What one run produced.
struct Outcome {
  std::vector<Body> bodies;  // every record after the last step
  std::vector<CallbackRun> callbacks;
  std::vector<double> contacts;  // the contact buffer after each step: count, then points
  uint64_t pairs = 0;
};

class BroadPhaseTest : public vt::PhysicsTest {
 protected:
  void TearDown() override {
    world_use_all_pairs(false);
    vt::PhysicsTest::TearDown();
  }

  // Steps the world from the saved start with one pass or the other.
  Outcome run(const std::vector<Body>& start, bool all_pairs, int steps) {
    for (uint64_t i = 0; i < engine.bodies.count; ++i) *ptrlist_at<Body>(engine.bodies, i) = start[i];
    world_use_all_pairs(all_pairs);
    world_reset_pairs_tested();
    callback_log.clear();
    Outcome out;
    for (int s = 0; s < steps; ++s) {
      world_step(1.0 / 120);
      out.contacts.push_back(static_cast<double>(engine.contact_count));
      for (uint64_t c = 0; c < engine.contact_count; ++c) {
        out.contacts.push_back(contact_points()[c].x);
        out.contacts.push_back(contact_points()[c].y);
      }
      run_deferred_calls();
    }
    out.bodies = save();
    out.callbacks = callback_log;
    out.pairs = world_pairs_tested();
    return out;
  }

  std::vector<Body> save() const {
    std::vector<Body> records;
    for (uint64_t i = 0; i < engine.bodies.count; ++i) records.push_back(*ptrlist_at<Body>(engine.bodies, i));
    return records;
  }

  // Runs both ways and compares; returns the pairs tested, to show the world was busy.
  uint64_t expect_identical(int steps) {
    const std::vector<Body> start = save();
    const Outcome grid = run(start, false, steps);
    const Outcome plain = run(start, true, steps);
    EXPECT_EQ(grid.pairs, plain.pairs);
    EXPECT_EQ(grid.callbacks, plain.callbacks);
    EXPECT_EQ(grid.contacts.size(), plain.contacts.size());
    EXPECT_EQ(0, std::memcmp(grid.contacts.data(), plain.contacts.data(),
                             std::min(grid.contacts.size(), plain.contacts.size()) * sizeof(double)))
        << "contact buffers differ";
    EXPECT_EQ(grid.bodies.size(), plain.bodies.size());
    int differing = 0;
    for (size_t i = 0; i < grid.bodies.size(); ++i) {
      if (std::memcmp(&grid.bodies[i], &plain.bodies[i], sizeof(Body)) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0) << "bodies that differ";
    return plain.pairs;
  }
};

// A few thousand bodies of every kind in a crowded square: boxes of many sizes, static
// and dynamic, rotated and spinning, sensors, several masks, callbacks, zero mass, and a
// handful of zero-size, negative, NaN, infinite and huge bodies. A lattice of unit boxes
// one unit apart puts many pairs exactly on the distance threshold.
TEST_F(BroadPhaseTest, SameResultsAsAllPairsOnRandomBodies) {
  std::mt19937 random(20261216);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  const uint8_t masks[] = {1, 2, 3, 4, 0x81, 0xFF};
  for (int i = 0; i < 2500; ++i) {
    const double size = chance(0.05) ? uniform(2, 6) : uniform(0.2, 1.5);
    Body* b = vt::make_body(uniform(-30, 30), uniform(-30, 30), size * uniform(0.5, 2), size,
                            masks[random() % 6], chance(0.8));
    b->vx = uniform(-4, 4);
    b->vy = uniform(-4, 4);
    b->mass = chance(0.05) ? 0 : uniform(0.5, 3);
    b->sensor = chance(0.05);
    if (chance(0.2)) {
      b->rotated = true;
      b->angle = uniform(0, 360);
      b->spin = uniform(-90, 90);
      b->pivot_at_centre = chance(0.8);
      b->pivot_x = b->x + uniform(-1, 1);
      b->pivot_y = b->y + uniform(-1, 1);
    }
    if (chance(0.1)) b->on_collide = chance(0.5) ? vt::callback_a : vt::callback_b;
  }
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 40; ++col) vt::make_body(col - 20.0, row - 45.0, 1, 1, 1, (row + col) % 3 == 0);
  }
  const double odd[][4] = {{0, 0, 0, 0},     {5, 5, -2, -1},      {kNaN, 0, 1, 1},  {0, kNaN, 1, 1},
                           {0, 0, kNaN, 1},  {kInf, 0, 1, 1},     {0, 0, kInf, 1},  {0, 0, 1e6, 1},
                           {0, -50, 200, 2}, {1e300, 1e300, 1, 1}, {0, 0, 1e200, 1e200}};
  for (const auto& o : odd) {
    Body* b = vt::make_body(o[0], o[1], o[2], o[3], 0xFF, true);
    b->on_collide = vt::callback_a;
  }
  EXPECT_GT(expect_identical(24), 100000u);
}

// A rain of unit boxes onto a floor, as in the benchmark, run long enough to pile up.
TEST_F(BroadPhaseTest, SameResultsAsAllPairsInARain) {
  vt::make_body(0, 0, 80, 1, 1, false);
  for (int i = 0; i < 1200; ++i) vt::make_body((i % 60) * 1.25 - 37, 2 + (i / 60) * 1.5, 1, 1, 1, true);
  EXPECT_GT(expect_identical(120), 100000u);
}

// A handful of bodies spread over many cells: the hash table is small, so cells far apart
// share buckets and a nearby pair can be met from both of its cells. Each pair must still
// be tested once, in order.
TEST_F(BroadPhaseTest, SameResultsAsAllPairsWhenFewBodiesShareBuckets) {
  std::mt19937 random(7);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  uint64_t pairs = 0;
  for (int trial = 0; trial < 300; ++trial) {
    bodies_destroy_all();
    const int clusters = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < clusters; ++c) {
      const double x = std::floor(uniform(-40, 40)) * 2, y = std::floor(uniform(-40, 40)) * 2;
      for (int k = 0; k < 2; ++k) vt::make_body(x + uniform(-0.6, 0.6), y + uniform(-0.6, 0.6), 1, 1, 1, true);
    }
    pairs += expect_identical(2);
    if (HasFailure()) break;
  }
  EXPECT_GT(pairs, 300u);
}

// Bodies of ordinary sizes all go into the grid, the largest of them included; only a
// body far larger than the rest (or out of reach) is compared with every other body.
TEST_F(BroadPhaseTest, OnlyOutsizedBodiesAreComparedWithEveryBody) {
  const struct {
    const char* scene;
    double floor_w, floor_h;
    uint64_t loose;
  } cases[] = {
      {"floor tiles a little larger than the boxes", 1.5, 1, 0},
      {"floor tiles as large as the boxes", 1, 1, 0},
      {"one long floor", 200, 1, 1},
  };
  for (const auto& c : cases) {
    bodies_destroy_all();
    const int tiles = c.floor_w > 10 ? 1 : 100;
    for (int t = 0; t < tiles; ++t) vt::make_body(t * c.floor_w, 0, c.floor_w, c.floor_h);
    for (int i = 0; i < 300; ++i) vt::make_body((i % 100) * 1.5, 2 + (i / 100) * 1.5, 1, 1, 1, true);
    world_step(1.0 / 120);
    EXPECT_EQ(pair_pass_loose_bodies(), c.loose) << c.scene;
  }
}

// The broad phase keeps the pairs it found from step to step while every body stays near
// where it was. Whatever a caller changes between steps must still be seen: a body moved
// far, grown, given another mask, made to move, added, removed, or made not a number. A
// crowd of slow boxes collides throughout; each change is made to a pair of bodies set
// apart from it, so that it brings a pair the kept ones do not hold.
TEST_F(BroadPhaseTest, SameResultsAsAllPairsWhenBodiesChangeBetweenSteps) {
  constexpr int kSteps = 60;
  struct Played {
    std::vector<Body> bodies;
    std::vector<std::pair<std::string, int>> callbacks;  // callback, other body's place
    uint64_t pairs = 0, finds = 0;
  };
  auto play = [&](bool all_pairs) {
    bodies_destroy_all();
    world_use_all_pairs(all_pairs);
    world_reset_pairs_tested();
    callback_log.clear();
    engine.gravity_mode = 0;
    const uint64_t finds_before = pair_pass_finds();
    for (int i = 0; i < 400; ++i) {
      Body* b = vt::make_body((i % 20) * 1.2, (i / 20) * 1.2, 1, 1, 1, i % 3 != 0);
      b->vx = (i % 7) * 0.1 - 0.3;
      b->vy = (i % 5) * 0.1 - 0.2;
    }
    // The pairs set apart, 400 onwards: each body beside its partner.
    Body* wide = vt::make_body(0, -50, 1, 1, 1, true);
    vt::make_body(3, -50, 1, 1);
    Body* tall = vt::make_body(20, -50, 1, 1, 1, true);
    vt::make_body(20, -47, 1, 1);
    Body* masked = vt::make_body(40, -50, 1, 1, 2, true);
    vt::make_body(41.2, -50, 1, 1, 1);
    Body* still = vt::make_body(60, -50, 1, 1);
    Body* still_partner = vt::make_body(61.2, -50, 1, 1);
    Body* jumper = vt::make_body(80, -50, 1, 1, 1, true);
    Played out;
    for (int step = 0; step < kSteps; ++step) {
      auto body = [](uint64_t k) { return ptrlist_at<Body>(engine.bodies, k); };
      switch (step) {
        case 5: jumper->x = still_partner->x + 1.3; jumper->y = still_partner->y; break;
        case 12: wide->w = 4.8; break;
        case 14: tall->h = 4.8; break;
        case 17: body(40)->collision_mask = 0; break;
        case 19: body(40)->collision_mask = 1; break;
        case 20: masked->collision_mask = 3; break;
        case 22: still->dynamic = true; body(60)->on_collide = vt::callback_a; break;
        case 24: vt::make_body(wide->x, -80, 1, 1, 0); break;
        case 28: vt::make_body(wide->x, -48.8, 1, 1, 1, true); break;
        case 33: body_destroy(body(5)); break;
        case 38: body(70)->x = std::numeric_limits<double>::quiet_NaN(); break;
        case 40: body(70)->x = body(71)->x - 0.8; break;
        case 45: body(80)->h = -2; break;
        case 50: body(90)->y += 0.3; body(91)->y -= 0.3; break;
      }
      world_step(1.0 / 120);
      run_deferred_calls();
      for (const vt::CallbackRun& run : callback_log) {
        int place = -1;
        for (uint64_t k = 0; k < engine.bodies.count; ++k)
          if (body(k) == run.other) place = static_cast<int>(k);
        out.callbacks.emplace_back(run.callback, place);
      }
      callback_log.clear();
    }
    engine.gravity_mode = 1;
    out.bodies = save();
    out.pairs = world_pairs_tested();
    out.finds = pair_pass_finds() - finds_before;
    return out;
  };
  const Played grid = play(false);
  const Played plain = play(true);
  EXPECT_EQ(grid.pairs, plain.pairs);
  EXPECT_GT(plain.pairs, 1000u);
  EXPECT_EQ(grid.callbacks, plain.callbacks);
  ASSERT_EQ(grid.bodies.size(), plain.bodies.size());
  for (size_t i = 0; i < grid.bodies.size(); ++i)
    EXPECT_EQ(0, std::memcmp(&grid.bodies[i], &plain.bodies[i], sizeof(Body))) << "body " << i;
  // The pairs were kept on most steps and found anew after the changes.
  EXPECT_GT(grid.finds, 8u);
  EXPECT_LT(grid.finds, kSteps / 2u);
}

// Two bodies that are not rotated are mostly told apart or together from their boxes
// alone. Wherever that shortcut gives an answer it must be the full test's: boxes on an
// integer lattice (so that edges tie and touch), shifted and scaled from the tiny to the
// huge, some nudged by one unit in the last place.
TEST_F(BroadPhaseTest, UprightShortcutAgreesWithTheFullTest) {
  std::mt19937 random(31);
  auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };
  const double scales[] = {1, 0.5, 3, 1e-3, 1e-110, 1e-300, 1e90, 1e99, 1e120};
  const double shifts[] = {0, 0.25, -7, 1e3, 1e16, -1e-5};
  int decided = 0, met = 0;
  const int trials = 200000;
  for (int t = 0; t < trials; ++t) {
    const double scale = pick(scales), shift = pick(shifts) * (random() % 2 ? scale : 1);
    Body bodies[2];
    for (Body& b : bodies) {
      const int left = static_cast<int>(random() % 7) - 3, width = static_cast<int>(random() % 4);
      const int bottom = static_cast<int>(random() % 7) - 3, height = static_cast<int>(random() % 4);
      b.x = shift + (left + width / 2.0) * scale;
      b.y = shift + (bottom + height / 2.0) * scale;
      b.w = width * scale;
      b.h = height * scale;
      if (random() % 8 == 0) b.x = std::nextafter(b.x, 1e300);
      if (random() % 8 == 0) b.h = std::nextafter(b.h, -1e300);
    }
    UprightBox boxes[2];
    if (!upright_box_of(&bodies[0], &boxes[0]) || !upright_box_of(&bodies[1], &boxes[1])) continue;
    const UprightMeeting meeting = upright_boxes_meet(boxes[0], boxes[1]);
    if (meeting == UprightMeeting::kUndecided) continue;
    ++decided;
    const Quad qa = upright_corners(&bodies[0]), qb = upright_corners(&bodies[1]);
    const bool meet = meeting == UprightMeeting::kMeet;
    met += meet;
    ASSERT_EQ(meet, quads_collide(&qa, &qb))
        << "boxes at (" << bodies[0].x << ", " << bodies[0].y << ") " << bodies[0].w << " x "
        << bodies[0].h << " and (" << bodies[1].x << ", " << bodies[1].y << ") " << bodies[1].w
        << " x " << bodies[1].h;
  }
  // Many pairs are decided (not those with a box of no size, nor the tiny and the huge),
  // and both answers occur often.
  EXPECT_GT(decided, trials / 10);
  EXPECT_GT(met, decided / 10);
  EXPECT_LT(met, decided - decided / 10);
}

}  // namespace
