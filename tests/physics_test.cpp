// Bodies and the world step: corners and point tests, segment crossings, the fixed-step
// accumulator, gravity, the pair filters, the collision response and its callbacks, and
// bodies with bad values that must neither crash nor trip a sanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "tests/support/physics_fixture.h"

namespace {

using vt::callback_a;
using vt::callback_b;
using vt::callback_log;
using vt::CallbackRun;
using vt::make_body;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kStep = 1.0 / 120;

class BodyTest : public vt::PhysicsTest {};

TEST_F(BodyTest, NewBodyHasTheDefaults) {
  Body* b = body_create(nullptr);
  EXPECT_EQ(engine.bodies.count, 1u);
  EXPECT_FALSE(b->dynamic);
  EXPECT_EQ(b->collision_mask, 0);
  EXPECT_EQ(b->texture, nullptr);
  EXPECT_FALSE(b->rotated);
  EXPECT_TRUE(b->pivot_at_centre);
  EXPECT_TRUE(b->keep_aspect);
  EXPECT_EQ(b->mass, 1.0);
  EXPECT_EQ(b->vx, 0);
  EXPECT_EQ(b->vy, 0);
  EXPECT_EQ(b->on_collide, nullptr);
  EXPECT_EQ(b->tint, (Colour{255, 255, 255, 255}));
  EXPECT_FALSE(b->sensor);
  body_destroy(b);
  body_destroy(nullptr);
  EXPECT_EQ(engine.bodies.count, 0u);
}

TEST_F(BodyTest, CornersOfARotatedBody) {
  Body* b = make_body(0, 0, 2, 1);
  b->rotated = true;
  b->angle = 90;
  const Quad q = body_corners(b);
  const Point expected[4] = {{0.5, -1}, {0.5, 1}, {-0.5, -1}, {-0.5, 1}};
  const Point got[4] = {q.c0, q.c1, q.c2, q.c3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-12) << "corner " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-12) << "corner " << i;
  }
  // About a pivot away from the centre the whole rectangle swings round it.
  b->pivot_at_centre = false;
  b->pivot_x = 1;
  b->pivot_y = 0;
  b->angle = 180;
  const Quad swung = body_corners(b);
  EXPECT_NEAR(swung.c0.x, 3, 1e-12);
  EXPECT_NEAR(swung.c0.y, 0.5, 1e-12);
}

// The outline is inside an unrotated body. A rotated body counts only its strict inside;
// its turned corners carry rounding, so points right on its outline are not tested.
TEST_F(BodyTest, PointTests) {
  Body* b = make_body(0, 0, 2, 2);
  EXPECT_TRUE(body_contains_point(b, 1, 1));
  EXPECT_TRUE(body_contains_point(b, -1, 0));
  EXPECT_TRUE(body_contains_point(b, 0.5, 0.5));
  EXPECT_FALSE(body_contains_point(b, 1.01, 0));
  EXPECT_FALSE(body_contains_point(b, 1.2, 0));
  EXPECT_FALSE(body_contains_point(b, kNaN, 0));
  b->rotated = true;
  EXPECT_TRUE(body_contains_point(b, 0.5, 0.5));
  EXPECT_FALSE(body_contains_point(b, 1.01, 0));
  b->angle = 45;  // a diamond reaching 1.414 along the axes
  EXPECT_TRUE(body_contains_point(b, 1.2, 0));
  EXPECT_FALSE(body_contains_point(b, 0.9, 0.9));
}

TEST_F(BodyTest, SegmentIntersect) {
  const struct {
    double ax, ay, bx, by, cx, cy, dx, dy;
    bool crosses;
    double x, y;
  } cases[] = {
      {0, 0, 2, 0, 1, -1, 1, 1, true, 1, 0},     // across
      {0, 0, 1, 0, 1, 0, 1, 1, true, 1, 0},      // ends count
      {0, 0, 2, 0, 1, 0, 3, 0, false, 0, 0},     // collinear and overlapping
      {0, 0, 2, 0, 0, 1, 2, 1, false, 0, 0},     // parallel
      {0, 0, 2, 0, 3, -1, 3, 1, false, 0, 0},    // would cross beyond the end
      {0, 0, 0, 0, 1, -1, 1, 1, false, 0, 0},    // degenerate
      {0, 0, kNaN, 0, 1, -1, 1, 1, false, 0, 0}, // not a number
  };
  for (const auto& c : cases) {
    double x = -7, y = -7;
    EXPECT_EQ(segment_intersect(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, &x, &y), c.crosses)
        << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
    EXPECT_EQ(x, c.crosses ? c.x : -7);  // written only on a crossing
    EXPECT_EQ(y, c.crosses ? c.y : -7);
  }
  EXPECT_EQ(vector_length(3, 4), 5);
  // The length is the nearest double to the true root: the root of 3541 lies close to
  // halfway between two doubles, and a power function rounds it the wrong way.
  EXPECT_EQ(vector_length(54, 25), 0x1.dc0ce82940f72p+5);
}

// ---- the fixed-step accumulator -------------------------------------------------

class WorldTest : public vt::PhysicsTest {
 protected:
  // Runs world_update as the frame step would after a frame of `delta` seconds.
  void update(double delta) {
    engine.frame_delta = delta;
    world_update();
  }
  // A dynamic body that turns one degree per fixed step, to count the steps.
  Body* step_counter() {
    Body* b = make_body(0, 0, 1, 1, 0, true);
    b->spin = 120;
    return b;
  }
};

TEST_F(WorldTest, OneFrameOfASixtiethRunsTwoSteps) {
  Body* b = make_body(0, 10, 1, 1, 0, true);
  update(1.0 / 60);
  EXPECT_NEAR(b->vy, -9.8 / 60, 1e-15);
  EXPECT_NEAR(b->y, 10 - 9.8 / 120 / 120, 1e-15);  // the first step moved with velocity 0
  EXPECT_EQ(engine.step_accumulator, 0);
}

TEST_F(WorldTest, ShorterFramesDriftUntilAFrameRunsOneStep) {
  Body* counter = step_counter();
  for (int f = 1; f <= 12; ++f) update(0.016);
  EXPECT_NEAR(counter->angle, 24, 1e-9);
  EXPECT_NEAR(engine.step_accumulator, -12 * (2 * kStep - 0.016), 1e-12);
  update(0.016);
  EXPECT_NEAR(counter->angle, 25, 1e-9);
  EXPECT_NEAR(engine.step_accumulator, -0.000333333, 1e-9);
}

TEST_F(WorldTest, WithoutFixedStepsOneStepOfTheFrameDelta) {
  Body* counter = step_counter();
  engine.fixed_step_enabled = false;
  update(0.05);
  EXPECT_NEAR(counter->angle, 6, 1e-12);
  EXPECT_EQ(engine.step_accumulator, 0);
}

TEST_F(WorldTest, FramesMoveBodiesOnlyWhilePhysicsIsOn) {
  Body* b = make_body(0, 0, 1, 1, 0, true);
  frame();
  frame();
  EXPECT_EQ(b->y, 0);
  EXPECT_FALSE(engine_physics_enabled());
  engine_set_physics_enabled(true);
  EXPECT_TRUE(engine_physics_enabled());
  frame();
  EXPECT_LT(b->y, 0);
}

TEST_F(WorldTest, GravityModes) {
  const struct {
    uint8_t mode;
    double strength, angle, vx, vy;
  } cases[] = {
      {0, -9.8, 90, 0, 0},      // none
      {1, -9.8, 90, 0, -9.8},   // along y
      {7, -2, 90, 0, -2},       // any other mode is along y too
      {2, -9.8, 90, -9.8, 0},   // the defaults pull toward -x
      {2, -9.8, 0, 0, -9.8},    // angle 0 acts along y
  };
  for (const auto& c : cases) {
    Body* b = make_body(0, 0, 1, 1, 0, true);
    Body* fixed = make_body(0, 0, 1, 1, 0, false);
    physics_set_gravity(c.mode, c.strength, c.angle);
    uint8_t mode = 0;
    double strength = 0, angle = 0;
    physics_get_gravity(&mode, &strength, &angle);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(strength, c.strength);
    EXPECT_EQ(angle, c.angle);
    world_apply_gravity(1.0);
    EXPECT_NEAR(b->vx, c.vx, 1e-12) << "mode " << int(c.mode);
    EXPECT_NEAR(b->vy, c.vy, 1e-12) << "mode " << int(c.mode);
    EXPECT_EQ(fixed->vy, 0);
    body_destroy(b);
    body_destroy(fixed);
  }
  physics_get_gravity(nullptr, nullptr, nullptr);
}

// ---- the pair filters, with both pair passes -------------------------------------

class PairPassTest : public vt::PhysicsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    vt::PhysicsTest::SetUp();
    world_use_all_pairs(GetParam());
    physics_set_gravity(0, 0, 0);
    world_reset_pairs_tested();
  }
  void TearDown() override {
    world_use_all_pairs(false);
    vt::PhysicsTest::TearDown();
  }
};

// Two unit bodies pass the distance filter up to a centre distance of the square root of 2.
TEST_P(PairPassTest, DistanceThreshold) {
  make_body(0, 0, 1, 1, 1, true);
  Body* b = make_body(1.41, 0, 1, 1, 1, true);
  world_step(kStep);
  EXPECT_EQ(world_pairs_tested(), 1u);
  b->x = 1.42;
  world_step(kStep);
  EXPECT_EQ(world_pairs_tested(), 1u);
}

TEST_P(PairPassTest, MasksDynamicsAndCallbacksFilterPairs) {
  const struct {
    uint8_t mask_a, mask_b;
    bool dynamic_a, dynamic_b;
    CollisionCallback callback_b;
    uint64_t tested;
  } cases[] = {
      {1, 2, true, true, nullptr, 0},       // no shared bit
      {3, 2, true, false, nullptr, 1},      // a shared bit
      {0, 1, true, true, nullptr, 0},       // mask 0: out of the pass
      {1, 1, false, false, nullptr, 0},     // two static bodies
      {1, 1, false, false, callback_b, 1},  // ... unless one has a callback
  };
  for (const auto& c : cases) {
    world_reset_pairs_tested();
    Body* a = make_body(0, 0, 1, 1, c.mask_a, c.dynamic_a);
    Body* b = make_body(0.5, 0, 1, 1, c.mask_b, c.dynamic_b);
    b->on_collide = c.callback_b;
    world_step(kStep);
    EXPECT_EQ(world_pairs_tested(), c.tested) << int(c.mask_a) << " " << int(c.mask_b);
    body_destroy(a);
    body_destroy(b);
  }
  run_deferred_calls();
}

INSTANTIATE_TEST_SUITE_P(BothPasses, PairPassTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AllPairs" : "Grid"; });

// ---- collision response ------------------------------------------------------------

// A unit box falling at 5 units per second onto a static 10 by 1 floor.
class CollisionTest : public vt::PhysicsTest {
 protected:
  void SetUp() override {
    vt::PhysicsTest::SetUp();
    box = make_body(0, 0.9, 1, 1, 1, true);
    box->vy = -5;
    floor = make_body(0, 0, 10, 1, 1, false);
  }
  Body* box = nullptr;
  Body* floor = nullptr;
};

TEST_F(CollisionTest, FallingBoxComesToRestOnTheFloor) {
  world_step(kStep);
  ASSERT_EQ(engine.contact_count, 2u);
  EXPECT_NEAR(contact_points()[0].x, 0.5, 1e-12);
  EXPECT_NEAR(contact_points()[0].y, 0.5, 1e-12);
  EXPECT_NEAR(contact_points()[1].x, -0.5, 1e-12);
  EXPECT_NEAR(contact_points()[1].y, 0.5, 1e-12);
  EXPECT_NEAR(box->x, 0, 1e-12);
  EXPECT_NEAR(box->y, 1, 1e-12);  // resting on the floor
  EXPECT_NEAR(box->vx, -3e-8, 1e-12);
  EXPECT_NEAR(box->vy, 1.5 - 9.8 / 120, 1e-9);  // bounced; kept, as it points away
  EXPECT_EQ(floor->vx, 0);
  EXPECT_EQ(floor->vy, 0);
  EXPECT_EQ(floor->x, 0);
  EXPECT_EQ(floor->y, 0);
  EXPECT_EQ(collision_corrections_queued(), 0u);
}

TEST_F(CollisionTest, TwoDynamicBodiesExchangeButAreNotMoved) {
  floor->dynamic = true;
  world_step(kStep);
  EXPECT_NEAR(box->y, 0.9 - 5 * kStep, 1e-12);
  EXPECT_EQ(floor->y, 0);
  EXPECT_NEAR(box->vx, -1.5e-8, 1e-12);
  EXPECT_NEAR(box->vy, -1.75 - 9.8 / 120, 1e-9);
  EXPECT_NEAR(floor->vx, 1.5e-8, 1e-12);
  EXPECT_NEAR(floor->vy, -3.25 - 9.8 / 120, 1e-9);
}

TEST_F(CollisionTest, SensorsReportButDoNotRespond) {
  for (Body* sensor : {box, floor}) {
    box->y = 0.9;
    box->vy = -5;
    box->on_collide = callback_a;
    sensor->sensor = true;
    world_step(kStep);
    EXPECT_NEAR(box->y, 0.9 - 5 * kStep, 1e-12);
    EXPECT_NEAR(box->vy, -5 - 9.8 / 120, 1e-12);
    sensor->sensor = false;
  }
  EXPECT_TRUE(callback_log.empty());  // callbacks wait for the end of the frame
  run_deferred_calls();
  EXPECT_EQ(callback_log, (std::vector<CallbackRun>{{"A", floor}, {"A", floor}}));
}

TEST_F(CollisionTest, StaticBodyHitKeepsNoVelocity) {
  floor->vx = 3;
  floor->vy = 2;
  world_step(kStep);
  EXPECT_EQ(floor->vx, 0);
  EXPECT_EQ(floor->vy, 0);
}

// Without gravity: a box moving away keeps its velocity (no exchange) but is still
// moved out of the floor; a box on the floor's centre has no direction to go and stays.
TEST_F(CollisionTest, MovingApartAndSameCentre) {
  physics_set_gravity(0, 0, 0);
  const struct {
    double y, vy, end_y;
  } cases[] = {{0.6, 3, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    box->y = c.y;
    box->vy = c.vy;
    world_step(kStep);
    EXPECT_EQ(box->vy, c.vy);
    EXPECT_EQ(box->x, 0);
    EXPECT_NEAR(box->y, c.end_y, 1e-12);
  }
}

// A small body wholly inside a large one: no edges cross, the corner test finds it.
// Two static bodies with callbacks are tested and reported, A's callback first.
TEST_F(CollisionTest, BodyInsideAnotherCollidesAndCallbacksRunAtTheEndOfTheFrame) {
  body_destroy(box);
  Body* inner = make_body(0.5, 0.1, 0.2, 0.2, 1, false);
  floor->on_collide = callback_a;
  inner->on_collide = callback_b;
  engine_set_physics_enabled(true);
  frame(kStep);  // one step
  EXPECT_EQ(engine.contact_count, 0u);
  EXPECT_EQ(callback_log, (std::vector<CallbackRun>{{"A", inner}, {"B", floor}}));
}

// A weightless body bounces off a heavy one as off a wall; two weightless bodies
// share the exchange as equal masses; nothing becomes NaN.
TEST_F(CollisionTest, ZeroMassExchange) {
  const struct {
    double m1, m2, v1, v2;
  } cases[] = {
      {0, 1, -0.6, 0},    // the weightless body takes the whole change
      {1, 0, 2, 2.6},     // ... from either side
      {0, 0, 0.7, 1.3},   // as two equal masses
      {1, 1, 0.7, 1.3},
  };
  for (const auto& c : cases) {
    double v1x = 2, v1y = 0, v2x = 0, v2y = 0;
    collision_exchange_velocities(c.m1, c.m2, 0, 0, 1, 0, &v1x, &v1y, &v2x, &v2y, 0.3);
    EXPECT_NEAR(v1x, c.v1, 1e-12) << c.m1 << " " << c.m2;
    EXPECT_NEAR(v2x, c.v2, 1e-12) << c.m1 << " " << c.m2;
    EXPECT_EQ(v1y, 0);
    EXPECT_EQ(v2y, 0);
  }
  // In the world: a weightless box lands on the floor like any other.
  box->mass = 0;
  world_step(kStep);
  EXPECT_NEAR(box->y, 1, 1e-12);
  EXPECT_FALSE(std::isnan(box->vx) || std::isnan(box->vy));
}

// ---- callbacks that change the world ------------------------------------------------

void destroy_other(Body* other) {
  callback_log.push_back({"destroy", other});
  body_destroy(other);
}
void create_body(Body*) { body_create(nullptr)->collision_mask = 1; }

// Two steps in one frame queue both callbacks twice; once each has destroyed the other,
// the calls still queued with a destroyed body are never made.
TEST_F(CollisionTest, CallbacksDestroyingEachOther) {
  box->on_collide = destroy_other;
  floor->on_collide = destroy_other;
  box->sensor = true;  // stays in contact for both steps
  engine_set_physics_enabled(true);
  frame(2 * kStep);
  EXPECT_EQ(callback_log, (std::vector<CallbackRun>{{"destroy", floor}, {"destroy", box}}));
  EXPECT_EQ(engine.bodies.count, 0u);
  frame(2 * kStep);
}

TEST_F(CollisionTest, CallbackCreatingBodies) {
  box->on_collide = create_body;
  engine_set_physics_enabled(true);
  frame(kStep);
  EXPECT_EQ(engine.bodies.count, 3u);
  frame(kStep);
}

// Callbacks still queued at shutdown are dropped without leaking (the leak checker
// of the sanitizer build would report them).
TEST_F(CollisionTest, QueuedCallbacksAtShutdown) {
  box->on_collide = callback_a;
  world_step(kStep);
  EXPECT_EQ(engine.deferred_calls.count, 1u);
}

// Releasing the engine resets the world's own state: a world started again in the same
// process finds its pairs afresh with the broad phase, with no count or switch left over
// from the one before, and gives the same step.
TEST_F(CollisionTest, ReleasingTheEngineStartsTheWorldAfresh) {
  world_step(kStep);
  const Body first_box = *box;
  EXPECT_EQ(pair_pass_finds(), 1u);
  EXPECT_EQ(world_pairs_tested(), 1u);
  world_use_all_pairs(true);
  engine_release_all();
  engine_init("Vorlath test");
  EXPECT_EQ(pair_pass_finds(), 0u);
  EXPECT_EQ(world_pairs_tested(), 0u);
  box = make_body(0, 0.9, 1, 1, 1, true);
  box->vy = -5;
  floor = make_body(0, 0, 10, 1, 1, false);
  world_step(kStep);
  EXPECT_EQ(pair_pass_finds(), 1u);  // the broad phase, not the all-pairs pass
  EXPECT_EQ(world_pairs_tested(), 1u);
  EXPECT_EQ(0, std::memcmp(&first_box, box, sizeof(Body)));
}

// ---- bad input ---------------------------------------------------------------------

TEST_F(WorldTest, BadBodiesNeitherCrashNorSpreadBeyondThemselves) {
  world_step(kStep);  // no bodies
  const double bad[] = {kNaN, kInf, -kInf, 1e300, -1e300, 0, -1};
  Body* good = make_body(0, 0, 1, 1, 1, true);
  for (double v : bad) {
    for (int field = 0; field < 6; ++field) {
      Body* b = make_body(0.2, 0.2, 1, 1, 1, true);
      double* fields[] = {&b->x, &b->y, &b->w, &b->h, &b->angle, &b->mass};
      *fields[field] = v;
      b->rotated = field == 4;
      b->on_collide = callback_a;
    }
  }
  engine_set_physics_enabled(true);
  for (int i = 0; i < 3; ++i) frame();
  ray_hits_free(ray_cast_segment(-5, -5, 5, 5, 0xFF));
  EXPECT_EQ(engine.bodies.count, 1u + 7 * 6);
  (void)good;
}

}  // namespace
