// The box contact model in scenes: a box settling on a platform, a pyramid standing, a box on
// a slope holding or sliding by its friction, a bullet stopped by a thin wall, a one-way
// platform jumped through and landed on, bodies pushed apart, turning bodies, moving
// platforms, the contact queries, callbacks, and runs that repeat bit for bit. Also the
// geometry's fast path for upright boxes against the general one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/contact.h"
#include "engine/physics/physics_internal.h"
#include "tests/support/physics_fixture.h"

namespace {

using vt::callback_a;
using vt::callback_log;
using vt::CallbackRun;
using vt::make_body;

constexpr double kStep = 1.0 / 120;

class ContactModelTest : public vt::PhysicsTest {
 protected:
  void SetUp() override {
    vt::PhysicsTest::SetUp();
    physics_set_model(PHYSICS_MODEL_BOX_CONTACTS);
  }
  void TearDown() override {
    world_use_all_pairs(false);
    vt::PhysicsTest::TearDown();
  }
  static void run(double seconds) {
    const int steps = static_cast<int>(std::lround(seconds / kStep));
    for (int s = 0; s < steps; ++s) world_step(kStep);
  }
  // Every body record, to compare runs.
  static std::vector<Body> save() {
    std::vector<Body> records;
    for (uint64_t i = 0; i < engine.bodies.count; ++i)
      records.push_back(*ptrlist_at<Body>(engine.bodies, i));
    return records;
  }
};

// A box dropped onto a platform comes to rest with its bottom on the platform's top, within
// a hundredth of its height (the model leaves that little overlap to rest in), and then does
// not move for 10 simulated seconds: no creeping sideways, no jitter. At pixel scale (a 10 by
// 14 hero on a 208 by 32 platform, strong gravity) and at unit scale alike.
TEST_F(ContactModelTest, RestingBoxSettlesAtTheRightHeightAndStaysStill) {
  const struct {
    double box_w, box_h, floor_w, floor_h, drop, gravity;
  } cases[] = {
      {10, 14, 208, 32, 30, -600},
      {1, 1, 10, 1, 2, -9.8},
      {3, 0.5, 4, 2, 1, -9.8},
  };
  for (const auto& c : cases) {
    physics_set_gravity(1, c.gravity, 0);
    Body* floor = make_body(0, 0, c.floor_w, c.floor_h);
    Body* box = make_body(c.box_w * 0.1, c.floor_h / 2 + c.box_h / 2 + c.drop, c.box_w, c.box_h, 1, true);
    run(2);
    const double rest_y = c.floor_h / 2 + c.box_h / 2;
    EXPECT_NEAR(box->y, rest_y, c.box_h * 0.01) << c.box_w << " by " << c.box_h;
    EXPECT_LE(box->y, rest_y + 1e-9);
    const double x = box->x, y = box->y;
    double most_dy = 0, most_speed = 0;
    for (int s = 0; s < 1200; ++s) {
      world_step(kStep);
      most_dy = std::max(most_dy, std::fabs(box->y - y));
      most_speed = std::max(most_speed, std::hypot(box->vx, box->vy));
    }
    EXPECT_EQ(box->x, x) << "slid sideways";
    EXPECT_LT(most_dy, c.box_h * 1e-4) << "jitter";
    EXPECT_LT(most_speed, -c.gravity * kStep * 1.01);  // no more than one step of gravity
    EXPECT_EQ(box->angle, 0);
    body_destroy(box);
    body_destroy(floor);
  }
}

// A pyramid of 20 rows of unit boxes (210 boxes) on a static ground stands for 10 simulated
// seconds, with boxes that keep their rotation and with boxes that turn.
class PyramidTest : public ContactModelTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PyramidTest, TwentyRowsStandTenSeconds) {
  make_body(0, -0.5, 60, 1);
  std::vector<Body*> boxes;
  std::vector<double> start_x, start_y;
  for (int row = 0; row < 20; ++row) {
    for (int k = 0; k < 20 - row; ++k) {
      Body* b = make_body((k - (19 - row) * 0.5) * 1.0, 0.5 + row * 1.0, 1, 1, 1, true);
      b->rotation = GetParam();
      boxes.push_back(b);
      start_x.push_back(b->x);
      start_y.push_back(b->y);
    }
  }
  run(10);
  double most_dx = 0, most_drop = 0, most_turn = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    most_dx = std::max(most_dx, std::fabs(boxes[i]->x - start_x[i]));
    most_drop = std::max(most_drop, start_y[i] - boxes[i]->y);
    most_turn = std::max(most_turn, std::fabs(boxes[i]->angle));
  }
  EXPECT_EQ(boxes.size(), 210u);
  EXPECT_LT(most_dx, 0.05);
  EXPECT_LT(most_drop, 0.25);  // 20 boxes each resting in its hair of overlap
  EXPECT_LT(most_turn, 1.0);   // degrees
  EXPECT_GT(boxes.back()->y, 19);
}

INSTANTIATE_TEST_SUITE_P(Rotations, PyramidTest,
                         ::testing::Values(BODY_ROTATION_FIXED, BODY_ROTATION_TURNS),
                         [](const auto& info) { return info.param ? "Turning" : "Fixed"; });

// A wide box resting on a static slope, both with friction 0.5 (friction angle 26.6 degrees):
// at 20 degrees it stays, at 35 it slides down. The box lies along the slope and turns or not.
TEST_F(ContactModelTest, BoxOnASlopeHoldsBelowTheFrictionAngleAndSlidesAbove) {
  const struct {
    double angle;
    uint8_t rotation;
    bool slides;
  } cases[] = {
      {20, BODY_ROTATION_FIXED, false},
      {20, BODY_ROTATION_TURNS, false},
      {35, BODY_ROTATION_FIXED, true},
      {35, BODY_ROTATION_TURNS, true},
  };
  for (const auto& c : cases) {
    const double a = c.angle / 57.29577951308232;
    Body* slope = make_body(0, 0, 40, 2);
    slope->rotated = true;
    slope->angle = c.angle;
    slope->friction = 0.5;
    // On the slope's top face, 1 unit up along it from the middle, resting (no drop).
    const double up_x = -std::sin(a), up_y = std::cos(a), along_x = std::cos(a), along_y = std::sin(a);
    Body* box = make_body(up_x * 1.5 + along_x, up_y * 1.5 + along_y, 2, 1, 1, true);
    box->rotated = true;
    box->angle = c.angle;
    box->rotation = c.rotation;
    box->friction = 0.5;
    const double x0 = box->x, y0 = box->y;
    run(3);
    const double moved = (box->x - x0) * along_x + (box->y - y0) * along_y;
    if (c.slides) {
      EXPECT_LT(moved, -5) << c.angle << " degrees";  // well down the slope (a = 1.6 u/s^2)
    } else {
      EXPECT_NEAR(moved, 0, 0.01) << c.angle << " degrees";
      EXPECT_NEAR(box->angle, c.angle, 0.1);
    }
    EXPECT_NE(body_standing_on(box, c.angle + 1), nullptr);
    EXPECT_EQ(body_standing_on(box, c.angle - 1), nullptr);
    body_destroy(box);
    body_destroy(slope);
  }
}

// A small box at 1,000 units per second toward a wall a tenth of a unit thick stops on the
// near side: marked as a bullet, or simply fast enough to be swept. Without gravity, and
// with gravity and a floor under it.
TEST_F(ContactModelTest, BulletDoesNotPassAThinWall) {
  const struct {
    bool bullet;
    double gravity;
    double vx;
  } cases[] = {{true, 0, 1000}, {false, 0, 1000}, {false, -9.8, 1000}, {false, 0, -1000}};
  for (const auto& c : cases) {
    physics_set_gravity(1, c.gravity, 0);
    const double side = c.vx > 0 ? 1 : -1;
    Body* wall = make_body(side * 3, 0, 0.1, 4);
    Body* floor = make_body(0, -1.1, 100, 1);
    Body* bullet = make_body(-side * 5, -0.5, 0.2, 0.2, 1, true);
    bullet->vx = c.vx;
    bullet->bullet = c.bullet;
    bullet->on_collide = callback_a;
    for (int s = 0; s < 120; ++s) {
      world_step(kStep);
      ASSERT_LT(side * bullet->x, 3 - 0.05 + 1e-9) << "through the wall at step " << s;
    }
    EXPECT_NEAR(side * bullet->x, 3 - 0.05 - 0.1, 0.01);  // stopped against it
    run_deferred_calls();
    EXPECT_NE(std::find(callback_log.begin(), callback_log.end(), CallbackRun{"A", wall}),
              callback_log.end());
    callback_log.clear();
    for (Body* b : {wall, floor, bullet}) body_destroy(b);
  }
}

// A body jumping up under a one-way platform passes through it, then lands on it and stays;
// a body walking into its side passes through too.
TEST_F(ContactModelTest, OneWayPlatformLetsABodyJumpThroughAndLandOnIt) {
  make_body(0, -0.5, 40, 1);  // ground, top at 0
  Body* platform = make_body(0, 3, 6, 0.5);
  platform->one_way = true;
  Body* hero = make_body(0, 0.5, 0.8, 1, 1, true);
  run(0.5);  // standing on the ground
  EXPECT_NEAR(hero->y, 0.5, 0.02);
  hero->vy = 10;  // jump: reaches about 5.6
  double highest = hero->y;
  bool inside_without_contact = false;
  for (int s = 0; s < 360; ++s) {
    world_step(kStep);
    highest = std::max(highest, hero->y);
    if (std::fabs(hero->y - 3) < 0.5 && body_contacts(hero, nullptr, 0) == 0) inside_without_contact = true;
  }
  EXPECT_GT(highest, 3.25 + 0.5 + 1);  // clear above the platform's top
  EXPECT_TRUE(inside_without_contact);
  EXPECT_NEAR(hero->y, 3.25 + 0.5, 0.02);  // landed on its top
  EXPECT_EQ(body_standing_on(hero, 45), platform);
  // From the side, at the platform's height: through it.
  Body* walker = make_body(-6, 2.7, 0.8, 1, 1, true);  // below the hero, across the platform
  physics_set_gravity(0, 0, 0);
  walker->vx = 4;
  run(3);
  EXPECT_GT(walker->x, 5);
}

// Two dynamic boxes created overlapping, without gravity, are pushed apart and leave with
// equal and opposite velocities; heavier bodies move less.
TEST_F(ContactModelTest, DynamicBodiesArePushedApart) {
  physics_set_gravity(0, 0, 0);
  Body* a = make_body(0, 0, 1, 1, 1, true);
  Body* b = make_body(0.7, 0.1, 1, 1, 1, true);
  b->mass = 3;
  run(1);
  EXPECT_GE(b->x - a->x, 1 - 0.011);  // at most the slop left
  EXPECT_NEAR(a->mass * a->vx + b->mass * b->vx, 0, 1e-9);
  EXPECT_NEAR(-a->x * a->mass, (b->x - 0.7) * b->mass, 1e-6);  // the centre of mass kept
  // A box dropped on another rests on it, in the default model they sink into each other.
  physics_set_gravity(1, -9.8, 0);
  Body* ground = make_body(0, -10, 20, 1);
  Body* lower = make_body(0, -9, 1, 1, 1, true);
  Body* upper = make_body(0.2, -7.5, 1, 1, 1, true);
  run(2);
  EXPECT_NEAR(lower->y, -9, 0.02);
  EXPECT_NEAR(upper->y, -8, 0.03);
  EXPECT_EQ(body_standing_on(upper, 30), lower);
  EXPECT_EQ(body_standing_on(lower, 30), ground);
}

// A turning box dropped on a corner tips over and comes to rest flat on a face; one that
// keeps its rotation lands on its corner's level and stays turned.
TEST_F(ContactModelTest, TurningBodiesTipOverAndSettle) {
  make_body(0, -0.5, 40, 1);
  Body* turning = make_body(-5, 2, 2, 1, 1, true);
  turning->rotated = true;
  turning->angle = 30;
  turning->rotation = BODY_ROTATION_TURNS;
  Body* fixed = make_body(5, 2, 2, 1, 1, true);
  fixed->rotated = true;
  fixed->angle = 30;
  run(4);
  const double rest = std::remainder(turning->angle, 90);
  EXPECT_NEAR(rest, 0, 0.5) << turning->angle;
  const bool on_long_side = std::fabs(std::remainder(turning->angle, 180)) < 1;
  EXPECT_NEAR(turning->y, on_long_side ? 0.5 : 1.0, 0.02);
  EXPECT_NEAR(std::fabs(turning->spin), 0, 1);
  EXPECT_EQ(fixed->angle, 30);
  EXPECT_EQ(fixed->spin, 0);
  // Its lowest corner on the ground: half extent along y of the turned box.
  const double a = 30 / 57.29577951308232;
  EXPECT_NEAR(fixed->y, 1.0 * std::sin(a) + 0.5 * std::cos(a), 0.02);
}

// A static body with a velocity moves by it and carries what rests on it by friction; a
// program may also move it itself.
TEST_F(ContactModelTest, MovingPlatformCarriesABox) {
  Body* platform = make_body(0, 0, 6, 0.5);
  platform->vx = 2;
  Body* box = make_body(0, 0.75, 1, 1, 1, true);
  box->vx = 2;  // already riding along
  run(1);
  EXPECT_NEAR(platform->x, 2, 1e-9);
  EXPECT_EQ(platform->vx, 2);  // nothing changes a static body's velocity
  EXPECT_NEAR(box->x, 2, 0.05);
  EXPECT_NEAR(box->vx, 2, 0.01);
  // Rising: the box rides up with it.
  platform->vx = 0;
  platform->vy = 1;
  run(1);
  EXPECT_NEAR(box->y, platform->y + 0.75, 0.02);
}

// The contact query: the other body, the normal toward the asking body, the depth and the
// two points where a box rests on the floor; "stands on" within an angle of up; both empty
// in the air and under today's model.
TEST_F(ContactModelTest, ContactQueries) {
  Body* floor = make_body(0, 0, 10, 1);
  Body* box = make_body(1, 1.2, 1, 1, 1, true);
  world_step(kStep);
  EXPECT_EQ(body_contacts(box, nullptr, 0), 0);
  EXPECT_EQ(body_standing_on(box, 45), nullptr);
  run(1);
  BodyContact contacts[4];
  ASSERT_EQ(body_contacts(box, contacts, 4), 1);
  EXPECT_EQ(contacts[0].other, floor);
  EXPECT_NEAR(contacts[0].nx, 0, 1e-12);
  EXPECT_NEAR(contacts[0].ny, 1, 1e-12);
  EXPECT_GE(contacts[0].depth, 0);
  EXPECT_LT(contacts[0].depth, 0.011);
  ASSERT_EQ(contacts[0].point_count, 2);
  std::vector<double> xs{contacts[0].points[0].x, contacts[0].points[1].x};
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 0.5, 1e-9);
  EXPECT_NEAR(xs[1], 1.5, 1e-9);
  EXPECT_NEAR(contacts[0].points[0].y, 0.5, 0.01);
  ASSERT_EQ(body_contacts(floor, contacts, 1), 1);  // seen from the floor: normal down
  EXPECT_EQ(contacts[0].other, box);
  EXPECT_NEAR(contacts[0].ny, -1, 1e-12);
  EXPECT_EQ(body_standing_on(box, 10), floor);
  EXPECT_EQ(body_standing_on(floor, 10), nullptr);
  // Sideways gravity turns "up" with it: the floor is now a wall.
  physics_set_gravity(2, -9.8, 90);
  EXPECT_EQ(body_standing_on(box, 45), nullptr);
  physics_set_gravity(1, -9.8, 0);
  // A destroyed body is never handed out.
  body_destroy(floor);
  EXPECT_EQ(body_contacts(box, contacts, 4), 0);
  physics_set_model(PHYSICS_MODEL_EXCHANGE);
  EXPECT_EQ(physics_get_model(), PHYSICS_MODEL_EXCHANGE);
  EXPECT_EQ(body_contacts(box, contacts, 4), 0);
  EXPECT_EQ(body_standing_on(box, 90), nullptr);
}

// Callbacks keep their shape and timing: queued per touching pair per step, A's first, run
// at the end of the frame with the other body; sensors are reported but not pushed.
TEST_F(ContactModelTest, CallbacksRunAtTheEndOfTheFrameOncePerStep) {
  Body* floor = make_body(0, 0, 10, 1);
  Body* box = make_body(0, 1, 1, 1, 1, true);
  floor->on_collide = callback_a;
  box->on_collide = vt::callback_b;
  world_step(kStep);
  world_step(kStep);
  EXPECT_TRUE(callback_log.empty());
  engine_set_physics_enabled(true);
  frame(kStep);  // one more step, then the frame's deferred calls
  EXPECT_EQ(callback_log, (std::vector<CallbackRun>{{"A", box}, {"B", floor}, {"A", box},
                                                    {"B", floor}, {"A", box}, {"B", floor}}));
  engine_set_physics_enabled(false);
  callback_log.clear();
  box->sensor = true;
  box->y = 0.5;
  box->vy = 0;
  world_step(kStep);
  run_deferred_calls();
  EXPECT_EQ(callback_log, (std::vector<CallbackRun>{{"A", box}, {"B", floor}}));
  EXPECT_LT(box->y, 0.5);  // falls through
}

// Bodies with bad numbers neither crash nor trip a sanitizer, and spread no further than
// themselves.
TEST_F(ContactModelTest, BadBodiesStayTheirOwnProblem) {
  const double bad[] = {std::nan(""), INFINITY, -INFINITY, 1e300, 0, -1};
  Body* floor = make_body(0, -1, 100, 1);
  Body* good = make_body(0, 0.5, 1, 1, 1, true);
  for (double v : bad) {
    for (int field = 0; field < 7; ++field) {
      Body* b = make_body(0.2, 0.2, 1, 1, 1, true);
      double* fields[] = {&b->x, &b->y, &b->w, &b->h, &b->angle, &b->mass, &b->friction};
      *fields[field] = v;
      b->rotated = field == 4;
      b->rotation = field % 2 ? BODY_ROTATION_TURNS : BODY_ROTATION_FIXED;
      b->bullet = field == 3;
    }
  }
  run(0.5);
  EXPECT_TRUE(std::isfinite(floor->x) && std::isfinite(floor->y));
  EXPECT_TRUE(std::isfinite(good->vy));
}

// ---- runs repeat ----------------------------------------------------------------------

// A busy scene: a turning pyramid, a rain of mixed boxes, a bullet, a one-way platform and a
// moving one.
void build_busy_scene() {
  make_body(0, -0.5, 80, 1);
  for (int row = 0; row < 8; ++row)
    for (int k = 0; k < 8 - row; ++k) {
      Body* b = make_body(-20 + k - (7 - row) * 0.5, 0.5 + row, 1, 1, 1, true);
      b->rotation = BODY_ROTATION_TURNS;
    }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 150; ++i) {
    Body* b = make_body(unit(random) * 30 - 5, 2 + unit(random) * 20, 0.3 + unit(random),
                        0.3 + unit(random), 1, true);
    b->rotated = true;
    b->angle = unit(random) * 90;
    b->rotation = i % 2 ? BODY_ROTATION_TURNS : BODY_ROTATION_FIXED;
    b->restitution = unit(random) * 0.5;
    b->friction = unit(random);
  }
  Body* one_way = make_body(10, 4, 8, 0.5);
  one_way->one_way = true;
  Body* lift = make_body(20, 2, 4, 0.5);
  lift->vy = 0.5;
  Body* bullet = make_body(-30, 1, 0.2, 0.2, 1, true);
  bullet->vx = 900;
  make_body(-10, 2, 0.1, 5);
}

TEST_F(ContactModelTest, RunsRepeatBitForBit) {
  build_busy_scene();
  const std::vector<Body> start = save();
  auto run_from_start = [&](bool all_pairs) {
    for (uint64_t i = 0; i < engine.bodies.count; ++i) *ptrlist_at<Body>(engine.bodies, i) = start[i];
    physics_set_model(PHYSICS_MODEL_EXCHANGE);  // forgets the contacts of the run before
    physics_set_model(PHYSICS_MODEL_BOX_CONTACTS);
    world_use_all_pairs(all_pairs);
    world_reset_pairs_tested();
    run(3);
    return std::make_pair(save(), world_pairs_tested());
  };
  const auto first = run_from_start(false);
  const auto second = run_from_start(false);
  const auto plain = run_from_start(true);  // every pair, without the broad phase
  ASSERT_EQ(first.first.size(), second.first.size());
  EXPECT_GT(first.second, 1000u);
  EXPECT_EQ(first.second, plain.second);
  for (size_t i = 0; i < first.first.size(); ++i) {
    EXPECT_EQ(0, std::memcmp(&first.first[i], &second.first[i], sizeof(Body))) << "body " << i;
    EXPECT_EQ(0, std::memcmp(&first.first[i], &plain.first[i], sizeof(Body))) << "body " << i;
  }
}

// ---- geometry ---------------------------------------------------------------------------

// The fast path for two upright boxes gives the general path's normal, separations and
// points (in either order), up to rounding.
TEST(ContactGeometryTest, UprightFastPathAgreesWithTheGeneralPath) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> pos(-2, 2), size(0.05, 2);
  int touching = 0;
  for (int i = 0; i < 20000; ++i) {
    const BoxShape a{pos(random), pos(random), 1, 0, size(random), size(random), true};
    const BoxShape b{pos(random), pos(random), 1, 0, size(random), size(random), true};
    const double margin = 0.01 * std::min(std::min(a.hw, a.hh), std::min(b.hw, b.hh));
    Manifold fast, general;
    const bool f = upright_manifold(a, b, margin, &fast);
    const bool g = box_manifold_general(a, b, margin, &general);
    ASSERT_EQ(f, g) << i;
    if (!f) continue;
    ++touching;
    ASSERT_EQ(fast.count, general.count) << i;
    EXPECT_EQ(fast.nx, general.nx);
    EXPECT_EQ(fast.ny, general.ny);
    auto key = [](const ManifoldPoint& p) { return p.x * 1e3 + p.y; };
    std::vector<ManifoldPoint> fp(fast.points, fast.points + fast.count);
    std::vector<ManifoldPoint> gp(general.points, general.points + general.count);
    auto order = [&](auto& v) { std::sort(v.begin(), v.end(), [&](auto& p, auto& q) { return key(p) < key(q); }); };
    order(fp);
    order(gp);
    for (int k = 0; k < fast.count; ++k) {
      EXPECT_NEAR(fp[k].x, gp[k].x, 1e-12) << i;
      EXPECT_NEAR(fp[k].y, gp[k].y, 1e-12) << i;
      EXPECT_NEAR(fp[k].separation, gp[k].separation, 1e-12) << i;
    }
  }
  EXPECT_GT(touching, 1000);
}

// Turned boxes: a diamond's corner resting on a box's top gives one point at the corner, with
// the normal up; the time of first contact of a moving box.
TEST(ContactGeometryTest, TurnedBoxesAndTimeOfImpact) {
  const double r = std::sqrt(0.5);
  const BoxShape floor{0, 0, 1, 0, 5, 0.5, true};
  const BoxShape diamond{0.2, 0.5 + r - 0.01, r, r, 0.5, 0.5, false};
  Manifold m;
  ASSERT_TRUE(box_manifold(floor, diamond, 0.005, &m));
  ASSERT_EQ(m.count, 1);
  EXPECT_NEAR(m.nx, 0, 1e-12);
  EXPECT_NEAR(m.ny, 1, 1e-12);
  EXPECT_NEAR(m.points[0].x, 0.2, 1e-9);
  EXPECT_NEAR(m.points[0].separation, -0.01, 1e-9);
  ASSERT_TRUE(box_manifold(diamond, floor, 0.005, &m));  // the other way round: normal down
  EXPECT_NEAR(m.ny, -1, 1e-12);
  const BoxShape box{-5, 0, 1, 0, 0.1, 0.1, true};
  const BoxShape wall{0, 0, 1, 0, 0.05, 2, true};
  double share = -1;
  ASSERT_TRUE(box_time_of_impact(box, 10, 0, wall, &share));
  EXPECT_NEAR(share, 0.485, 1e-12);
  EXPECT_FALSE(box_time_of_impact(box, 4, 0, wall, &share));   // falls short
  EXPECT_FALSE(box_time_of_impact(box, 0, 10, wall, &share));  // passes beside
  const BoxShape inside{0, 0, 1, 0, 0.1, 0.1, true};
  EXPECT_FALSE(box_time_of_impact(inside, 10, 0, wall, &share));  // already overlapping
}

}  // namespace
