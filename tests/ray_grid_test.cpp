// The ray queries' grid walk: the same hits as the scan of every body, to the bit and in
// the same order, on random scenes and rays of every awkward kind; and a grid that is never
// stale when bodies are created, destroyed, stepped or moved by the program between queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/ptrlist.h"
#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"
#include "engine/scene/sprite.h"
#include "tests/support/physics_fixture.h"

namespace {

using vt::make_body;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The two results as text where they differ (empty when they are the same to the bit and
// in order); both are freed.
std::string difference(PtrList fast, PtrList scan) {
  std::ostringstream out;
  const bool same_count = fast.count == scan.count;
  bool same = same_count;
  for (uint64_t i = 0; same && i < fast.count; ++i)
    same = std::memcmp(fast.items[i], scan.items[i], sizeof(RayHit)) == 0;
  if (!same) {
    out.precision(17);
    auto list = [&out](const char* name, const PtrList& hits) {
      out << name << ":";
      for (uint64_t i = 0; i < hits.count; ++i) {
        const RayHit* h = ptrlist_at<RayHit>(hits, i);
        out << " [" << h->body << " (" << h->x << ", " << h->y << ") " << h->distance_sq << "]";
      }
      out << "\n";
    };
    list("walk", fast);
    list("scan", scan);
  }
  ray_hits_free(fast);
  ray_hits_free(scan);
  return out.str();
}

// The hits' bodies, nearest first.
std::vector<const Body*> bodies_hit(double sx, double sy, double ex, double ey) {
  PtrList hits = ray_cast_segment(sx, sy, ex, ey, 0xFF);
  std::vector<const Body*> out;
  for (uint64_t i = 0; i < hits.count; ++i) out.push_back(ptrlist_at<RayHit>(hits, i)->body);
  ray_hits_free(hits);
  return out;
}

class RayGridTest : public vt::PhysicsTest {
 protected:
  std::mt19937_64 random{7};
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
  bool chance(double p) { return uniform(0, 1) < p; }
  uint64_t hits = 0, walks = 0, queries = 0;

  // The query and the scan along s-e with the mask must agree, and the nearest-hit query
  // must give the scan's first hit.
  void check(double sx, double sy, double ex, double ey, uint8_t mask) {
    std::vector<RayCandidate> candidates;
    walks += ray_grid_candidates(sx, sy, ex, ey, &candidates);
    ++queries;
    PtrList fast = ray_cast_segment(sx, sy, ex, ey, mask);
    hits += fast.count;
    PtrList scan = ray_cast_segment_scan(sx, sy, ex, ey, mask);
    RayHit nearest{}, first{};
    const bool any = scan.count != 0;
    if (any) first = *ptrlist_at<RayHit>(scan, 0);
    EXPECT_EQ(difference(fast, scan), "")
        << "(" << sx << ", " << sy << ") to (" << ex << ", " << ey << ") mask " << int{mask};
    EXPECT_EQ(ray_cast_segment_nearest(sx, sy, ex, ey, mask, &nearest), any);
    EXPECT_EQ(std::memcmp(&nearest, &first, sizeof(RayHit)), 0)
        << "nearest (" << sx << ", " << sy << ") to (" << ex << ", " << ey << ") mask " << int{mask};
  }
};

// Random scenes of many kinds of bodies; rays short and long, from inside bodies, of no
// length, along the axes, along the cell borders and through cell corners, along body
// edges, from outside the grid, very long and far away.
TEST_F(RayGridTest, TheWalkGivesTheScansHitsOnRandomScenes) {
  struct Scene {
    int bodies;
    double spread, size;   // centres within +-spread, sizes up to `size`
    double rotated, odd;  // shares of rotated bodies and of odd ones
  };
  const Scene scenes[] = {
      {300, 20, 3, 0.3, 0.05},     // a crowd of mixed sizes
      {2000, 100, 1.5, 0.2, 0.01},  // many small ones, sparse
      {4000, 15, 0.3, 0.2, 0},      // many small ones, dense: several to a cell
      {400, 5, 4, 0.5, 0.02},       // piled on each other: many hits per ray
      {200, 1000, 2, 0.2, 0.1},     // sparse, with odd ones
      {150, 30, 1, 0, 0},           // upright boxes on a lattice: shared edges and corners
  };
  for (const Scene& scene : scenes) {
    bodies_destroy_all();
    const bool lattice = scene.rotated == 0;
    for (int i = 0; i < scene.bodies; ++i) {
      const double x = lattice ? (i % 15) * 1.0 - 7 : uniform(-scene.spread, scene.spread);
      const double y = lattice ? (i / 15) * 1.0 - 5 : uniform(-scene.spread, scene.spread);
      const double w = lattice ? 1 : uniform(0, scene.size), h = lattice ? 1 : uniform(0, scene.size);
      Body* b = make_body(x, y, w, h, static_cast<uint8_t>(1 + random() % 3));
      if (chance(scene.rotated)) {
        b->rotated = true;
        b->angle = chance(0.2) ? 90.0 * static_cast<int>(random() % 4) : uniform(-720, 720);
        b->pivot_at_centre = chance(0.6);
        b->pivot_x = b->x + uniform(-5, 5);
        b->pivot_y = b->y + uniform(-5, 5);
      }
      if (chance(scene.odd)) {
        switch (random() % 7) {
          case 0: b->w = -b->w; break;                       // negative size
          case 1: b->x = kNaN; break;                        // not a number
          case 2: b->h = kInf; break;                        // endless
          case 3: b->x *= 1e9; break;                        // far from the rest
          case 4: b->w = scene.spread * 3; break;             // across the whole scene
          case 5: b->w = b->h = 0; break;                    // a point
          default: b->collision_mask = 0; break;             // out of every query
        }
      }
    }
    // Builds the grid; its cells give the borders to run rays along.
    std::vector<RayCandidate> unused;
    ray_grid_candidates(0, 0, 1, 1, &unused);
    const RayGrid& g = physics.ray_grid;
    const double x0 = g.x0, y0 = g.y0, cell = g.cell;
    const double right = x0 + g.columns * cell, top = y0 + g.rows * cell;
    const double reach = scene.spread + scene.size;

    for (int r = 0; r < 600; ++r) {
      double sx = uniform(-reach, reach), sy = uniform(-reach, reach);
      if (chance(0.15) && engine.bodies.count > 0) {  // from inside a body
        const Body* b = ptrlist_at<Body>(engine.bodies, random() % engine.bodies.count);
        if (std::isfinite(b->x) && std::isfinite(b->y)) sx = b->x, sy = b->y;
      }
      const double length = chance(0.5) ? uniform(0, 4) : uniform(0, 4 * reach);
      double angle = uniform(0, 6.283185307179586);
      if (chance(0.2)) angle = 1.5707963267948966 * static_cast<int>(random() % 4);  // along an axis
      check(sx, sy, sx + length * std::cos(angle), sy + length * std::sin(angle),
            static_cast<uint8_t>(random() % 4));
    }
    for (int k = -1; k <= static_cast<int>(std::min<uint32_t>(g.columns, 40)) + 1; ++k) {
      const double border_x = x0 + k * cell, border_y = y0 + k * cell;
      check(border_x, y0 - 3 * cell, border_x, top + 3 * cell, 3);   // along a column border
      check(x0 - 3 * cell, border_y, right + 3 * cell, border_y, 3);  // along a row border
      check(border_x, y0, border_x + 5 * cell, y0 + 5 * cell, 3);     // through cell corners
      check(border_x, border_y, border_x, border_y, 3);               // no length, on a corner
    }
    for (uint64_t i = 0; i < std::min<uint64_t>(engine.bodies.count, 60); ++i) {  // along edges
      const Quad q = body_corners(ptrlist_at<Body>(engine.bodies, i));
      check(q.c0.x, q.c0.y, q.c1.x, q.c1.y, 3);
      check(q.c0.x - (q.c3.x - q.c0.x), q.c0.y - (q.c3.y - q.c0.y), q.c3.x, q.c3.y, 3);
    }
    const double far_rays[][4] = {
        {right + 10 * cell, top + 10 * cell, right + 20 * cell, top + 30 * cell},  // beside it
        {x0 - 5 * reach, 0, right + 5 * reach, 0.1},                                // across it all
        {-1e7, -1e7, 1e7, 1e7},          {-1e300, 0, 1e300, 0},
        {0, 0, kInf, 0},                 {kNaN, 0, 1, 1},
        {1e9, 1e9, 1e9 + 1, 1e9 + 1},    {-reach, -reach, reach, reach},
    };
    for (const auto& r : far_rays) check(r[0], r[1], r[2], r[3], 3);
  }
  // Mostly points (the median body has no size), some bodies astronomically far apart.
  bodies_destroy_all();
  for (int i = 0; i < 200; ++i) make_body(uniform(-10, 10), uniform(-10, 10), 0, 0);
  for (int i = 0; i < 100; ++i) make_body(uniform(-10, 10), uniform(-10, 10), uniform(0, 3), uniform(0, 3));
  make_body(1e200, -1e200, 5, 5);
  make_body(-1e300, 1e300, 1e299, 1);
  for (int r = 0; r < 300; ++r) {
    const double sx = uniform(-12, 12), sy = uniform(-12, 12);
    check(sx, sy, uniform(-12, 12), uniform(-12, 12), 1);
  }
  check(-2e300, 1e300, 1e300, 1e300, 1);
  EXPECT_GT(hits, 20000u) << "the rays met plenty of bodies";
  EXPECT_GT(walks * 10, queries * 9) << "the walk took nearly every query, not the scan";
}

// The grid follows the bodies: after a body is created, destroyed, moved by a step of
// either model, or moved by the program (with body_moved, or before the next frame), a
// query finds every body where it is; between such changes the grid is kept.
TEST_F(RayGridTest, TheGridIsNeverStale) {
  Body* a = make_body(0, 0, 1, 1);
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{a, a}));
  const uint64_t built = ray_grid_builds();
  EXPECT_EQ(bodies_hit(-5, 0.2, 5, 0.2).size(), 2u);
  EXPECT_EQ(ray_grid_builds(), built) << "no change: the grid is kept";

  Body* b = make_body(3, 0, 1, 1);  // created after the grid was built
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{a, a, b, b}));
  body_destroy(a);
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{b, b}));

  b->x = 40;  // the program moves it and says so
  body_moved(b);
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{}));
  EXPECT_EQ(bodies_hit(35, 0, 45, 0), (std::vector<const Body*>{b, b}));

  b->x = 0;  // the program moves it without a word; the next frame takes it in
  frame();
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{b, b}));
  Body* placed = make_body(100, 100, 1, 1);  // placed by the camera from a sprite
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{b, b}));
  Sprite shown;
  camera_world_to_sprite(b, &shown);
  camera_sprite_to_world(&shown, placed);
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0).size(), 4u);
  body_destroy(placed);
  b->collision_mask = 0;  // masks are read at the query
  EXPECT_EQ(bodies_hit(-5, 0, 5, 0), (std::vector<const Body*>{}));
  b->collision_mask = 1;

  for (PhysicsModel model : {PHYSICS_MODEL_EXCHANGE, PHYSICS_MODEL_BOX_CONTACTS}) {
    physics_set_model(model);
    physics_set_gravity(0, 0, 0);
    Body* mover = make_body(0, 10, 1, 1, 1, true);
    mover->vx = 120;  // one step of 1/120 s moves it by one unit
    EXPECT_EQ(bodies_hit(-0.4, 5, -0.4, 15), (std::vector<const Body*>{mover, mover}));
    world_step(1.0 / 120);
    EXPECT_NEAR(mover->x, 1, 1e-9);
    EXPECT_EQ(bodies_hit(-0.4, 5, -0.4, 15), (std::vector<const Body*>{})) << int{model};
    EXPECT_EQ(bodies_hit(0.8, 5, 0.8, 15), (std::vector<const Body*>{mover, mover})) << int{model};
    body_destroy(mover);
  }
}

// Very many hits crowded in one place (bodies piled on each other, met by the walk in an
// order far from their distances) and rays through them both ways: the sort that puts the
// walk's hits in order still gives the scan's order, ties included.
TEST_F(RayGridTest, CrowdedHitsComeInTheScansOrder) {
  for (int i = 0; i < 300; ++i) {
    Body* b = make_body(uniform(-0.5, 0.5), uniform(-0.5, 0.5), 1 + i % 3, 1 + i % 2);
    if (i % 4 == 0) b->rotated = true, b->angle = 45 * (i % 8);
  }
  for (int i = 0; i < 20; ++i) make_body(0, 0, 2, 2);  // identical ones: equal distances
  for (const double sign : {1.0, -1.0}) {
    check(-5 * sign, 0, 5 * sign, 0, 1);
    check(-5 * sign, -5 * sign, 5 * sign, 5 * sign, 1);
    check(-5 * sign, 0.1, 5 * sign, 0.3, 1);
  }
  EXPECT_GT(hits, 3000u);
}

}  // namespace
