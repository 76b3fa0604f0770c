// Ray queries: hits per crossed edge, nearest first, equal distances in the reverse of
// the order found; masks, rays starting inside, and degenerate or NaN queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/ptrlist.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "tests/support/physics_fixture.h"

namespace {

using vt::make_body;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Hit {
  const Body* body;
  double distance_sq, x, y;
  friend bool operator==(const Hit&, const Hit&) = default;
};
std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << "(" << h.x << ", " << h.y << ") at " << h.distance_sq;
}

// The hits of a result as values; the result is freed.
std::vector<Hit> hits_of(PtrList result) {
  std::vector<Hit> out;
  for (uint64_t i = 0; i < result.count; ++i) {
    const RayHit* h = ptrlist_at<RayHit>(result, i);
    out.push_back(Hit{h->body, h->distance_sq, h->x, h->y});
  }
  ray_hits_free(result);
  return out;
}

// A 2 by 2 body at the origin with mask 1.
class RayTest : public vt::PhysicsTest {
 protected:
  void SetUp() override {
    vt::PhysicsTest::SetUp();
    box = make_body(0, 0, 2, 2, 1);
  }
  Body* box = nullptr;
};

TEST_F(RayTest, ThroughABodyNearestFirst) {
  const std::vector<Hit> through{{box, 16, -1, 0}, {box, 36, 1, 0}};
  EXPECT_EQ(hits_of(ray_cast_segment(-5, 0, 5, 0, 1)), through);
  EXPECT_EQ(hits_of(ray_cast(-5, 0, 1, 0, 10, 1)), through);
  // The direction is not normalised: twice as long a direction reaches twice as far.
  EXPECT_EQ(hits_of(ray_cast(-5, 0, 2, 0, 10, 1)), through);
  EXPECT_EQ(hits_of(ray_cast(-15, 0, 2, 0, 5, 1)), (std::vector<Hit>{}));
}

TEST_F(RayTest, MasksAndSegmentsThatMissOrStayInside) {
  const struct {
    double sx, sy, ex, ey;
    uint8_t mask;
    size_t hits;
  } cases[] = {
      {-5, 0, 5, 0, 2, 0},        // no shared mask bit
      {-5, 0, 5, 0, 0, 0},        // mask 0
      {0.5, 0, 0.8, 0, 1, 0},     // wholly inside
      {0, 0, 0, 0, 1, 0},         // degenerate
      {-5, 5, 5, 5, 1, 0},        // misses
      {kNaN, 0, 5, 0, 1, 0},      // not a number
      {-5, 0, kNaN, kNaN, 1, 0},  // not a number
  };
  for (const auto& c : cases) {
    PtrList hits = ray_cast_segment(c.sx, c.sy, c.ex, c.ey, c.mask);
    EXPECT_EQ(hits.count, c.hits) << c.sx << "," << c.sy << " " << c.ex << "," << c.ey;
    EXPECT_EQ(hits.items, nullptr);
    ray_hits_free(hits);
  }
  EXPECT_EQ(hits_of(ray_cast(0, 0, kNaN, 0, 5, 1)), (std::vector<Hit>{}));
}

// The nearest-hit query gives the first hit of the list, or none (leaving the record alone).
TEST_F(RayTest, NearestHitIsTheFirstOfTheList) {
  Body* far = make_body(10, 0, 2, 2, 1);
  const struct {
    double sx, sy, ex, ey;
    uint8_t mask;
    bool any;
    Hit hit;
  } cases[] = {
      {-5, 0, 15, 0, 1, true, {box, 16, -1, 0}},   // through both: the near one's entry
      {15, 0, -5, 0, 1, true, {far, 16, 11, 0}},   // the other way
      {0, 0, 15, 0, 1, true, {box, 1, 1, 0}},      // from inside
      {-5, 0, 15, 0, 2, false, {}},                // no shared mask bit
      {-5, 5, 15, 5, 1, false, {}},                // misses
      {0.5, 0, 0.8, 0, 1, false, {}},              // wholly inside
      {kNaN, 0, 5, 0, 1, false, {}},               // not a number
  };
  for (const auto& c : cases) {
    RayHit hit{nullptr, -1, -1, -1};
    EXPECT_EQ(ray_cast_segment_nearest(c.sx, c.sy, c.ex, c.ey, c.mask, &hit), c.any) << c.sx << " " << c.ex;
    const Hit got{hit.body, hit.distance_sq, hit.x, hit.y};
    const Hit untouched{nullptr, -1, -1, -1};
    EXPECT_EQ(got, c.any ? c.hit : untouched) << c.sx << " " << c.ex;
  }
  RayHit hit{};
  ASSERT_TRUE(ray_cast_nearest(-5, 0, 2, 0, 10, 1, &hit));  // reaches (15, 0)
  EXPECT_EQ(hit.body, box);
  EXPECT_FALSE(ray_cast_nearest(-15, 0, 2, 0, 5, 1, &hit));
}

TEST_F(RayTest, StartingInsideGivesOneHit) {
  EXPECT_EQ(hits_of(ray_cast_segment(0, 0, 5, 0, 1)), (std::vector<Hit>{{box, 1, 1, 0}}));
}

// Through two corners: each corner lies on two edges, so each gives two hits at the same
// point and distance. (Which edge's hit comes first, the later found, is the sort's rule,
// tested with PtrListSort below.)
TEST_F(RayTest, ThroughCornersTwoHitsEach) {
  const std::vector<Hit> expected{{box, 2, -1, -1}, {box, 2, -1, -1}, {box, 18, 1, 1},
                                  {box, 18, 1, 1}};
  EXPECT_EQ(hits_of(ray_cast_segment(-2, -2, 2, 2, 1)), expected);
}

TEST_F(RayTest, NearerBodyFirstWhateverTheCreationOrder) {
  box->x = 10;  // the farther body, created first
  Body* near = make_body(0, 0, 2, 2, 1);
  const std::vector<Hit> expected{{near, 16, -1, 0}, {near, 36, 1, 0}, {box, 196, 9, 0},
                                  {box, 256, 11, 0}};
  EXPECT_EQ(hits_of(ray_cast_segment(-5, 0, 15, 0, 1)), expected);
}

// Bodies whose outline lies clearly away from the ray are passed over; the result must be
// the plain scan's to the bit and in the same order, for bodies and rays of every kind:
// rotated about their centre or a far pivot, zero and negative sizes, edges the ray only
// touches, rays along an edge, far and huge coordinates, and values that are not numbers.
TEST_F(RayTest, PassingOverFarBodiesGivesThePlainScansHits) {
  std::mt19937 random(11);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 400; ++i) {
    const double scale = chance(0.1) ? 1e12 : 1;
    Body* b = make_body(uniform(-20, 20) * scale, uniform(-20, 20) * scale, uniform(-0.5, 4),
                        uniform(-0.5, 4), static_cast<uint8_t>(1 + random() % 3));
    if (chance(0.1)) b->w = 0;
    if (chance(0.3)) {
      b->rotated = true;
      b->angle = chance(0.2) ? 90 * static_cast<int>(random() % 4) : uniform(-720, 720);
      b->pivot_at_centre = chance(0.5);
      b->pivot_x = b->x + uniform(-6, 6);
      b->pivot_y = b->y + uniform(-6, 6);
    }
  }
  for (int row = -3; row <= 3; ++row) make_body(row * 2.0, 30, 2, 2, 1);  // a row touching edge to edge
  const double odd[][4] = {{kNaN, 0, 1, 1}, {0, 0, kNaN, 1}, {kInf, 0, 1, 1}, {0, 0, kInf, 1},
                           {0, 0, 1e300, 1e300}, {1e300, -1e300, 1, 1}};
  for (const auto& o : odd) make_body(o[0], o[1], o[2], o[3], 3);

  auto same = [](PtrList a, PtrList b) {
    bool equal = a.count == b.count;
    for (uint64_t i = 0; equal && i < a.count; ++i)
      equal = std::memcmp(a.items[i], b.items[i], sizeof(RayHit)) == 0;
    ray_hits_free(a);
    ray_hits_free(b);
    return equal;
  };
  uint64_t hits = 0;
  auto check = [&](double sx, double sy, double ex, double ey, uint8_t mask) {
    PtrList fast = ray_cast_segment(sx, sy, ex, ey, mask);
    hits += fast.count;
    EXPECT_TRUE(same(fast, ray_cast_segment_plain(sx, sy, ex, ey, mask)))
        << sx << "," << sy << " to " << ex << "," << ey << " mask " << int{mask};
  };
  for (int r = 0; r < 3000; ++r) {
    const double sx = uniform(-25, 25), sy = uniform(-25, 25);
    const double length = chance(0.5) ? uniform(0, 3) : uniform(0, 60);
    const double angle = chance(0.1) ? 0 : uniform(0, 6.3);
    check(sx, sy, sx + length * std::cos(angle), sy + length * std::sin(angle),
          static_cast<uint8_t>(random() % 4));
  }
  const double rays[][4] = {{-8, 31, 8, 31},   {-8, 29, 8, 29},     {-7, 28, -7, 32},
                            {-5, 31, -5, 31},  {0, 0, 0, 0},        {-1e13, 0, 1e13, 0},
                            {kNaN, 0, 1, 1},   {0, 0, kInf, 0},     {-1e300, 0, 1e300, 0},
                            {-8, 31, 8, 31.0000001}};
  for (const auto& r : rays) check(r[0], r[1], r[2], r[3], 3);
  EXPECT_GT(hits, 1000u);  // the rays met plenty of bodies
}

// A segment along the line of a rotated body's edge, far from the body: the crossing
// formula can make a crossing out of rounding there (at a point of the segment, far outside
// the body), which the plain scan reports; the query passes over the body and reports
// nothing, the true answer. Such a case is looked for among a fixed sequence of bodies.
TEST_F(RayTest, ACrossingMadeByRoundingFarFromTheBodyIsNotReported) {
  std::mt19937_64 random(1);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  int found = 0;
  for (int trial = 0; trial < 20000 && found < 3; ++trial) {
    Body* b = make_body(uniform(-5, 5), uniform(-5, 5), uniform(0.5, 3.5), uniform(0.5, 3.5), 1);
    b->rotated = true;
    b->angle = uniform(-180, 180);
    const Quad q = body_corners(b);
    const double dx = q.c1.x - q.c0.x, dy = q.c1.y - q.c0.y;
    const double from = uniform(3, 1000), to = from + uniform(0, 1000);
    const double sx = q.c0.x + from * dx, sy = q.c0.y + from * dy;
    const double ex = q.c0.x + to * dx, ey = q.c0.y + to * dy;
    const std::vector<Hit> plain = hits_of(ray_cast_segment_plain(sx, sy, ex, ey, 1));
    EXPECT_EQ(hits_of(ray_cast_segment(sx, sy, ex, ey, 1)), std::vector<Hit>{});
    for (const Hit& h : plain) {  // where along the edge's line, in edge lengths from c0
      const double along = ((h.x - q.c0.x) * dx + (h.y - q.c0.y) * dy) / (dx * dx + dy * dy);
      EXPECT_GT(along, 2.5) << "a true crossing, on the edge";
    }
    found += !plain.empty();
    body_destroy(b);
  }
  EXPECT_GT(found, 0) << "no crossing made by rounding in the sequence: the case shows nothing";
}

// The insertion sort keeps elements in order where the predicate holds and reverses runs
// of elements it cannot tell apart.
TEST(PtrListSort, InsertionSortReversesEqualRuns) {
  struct Item {
    int key, tag;
  };
  Item items[] = {{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}, {1, 5}};
  void* slots[6];
  for (int i = 0; i < 6; ++i) slots[i] = &items[i];
  ptrlist_sort(slots, 6, [](const void* a, const void* b) {
    return static_cast<const Item*>(b)->key > static_cast<const Item*>(a)->key;
  });
  std::vector<int> tags;
  for (void* s : slots) tags.push_back(static_cast<Item*>(s)->tag);
  EXPECT_EQ(tags, (std::vector<int>{5, 3, 1, 2, 4, 0}));
  ptrlist_sort(slots, 1, nullptr);  // one element: the predicate is never asked
  ptrlist_sort(nullptr, 0, nullptr);
}

}  // namespace
