// Ray queries: hits per crossed edge, nearest first, equal distances in the reverse of
// the order found; masks, rays starting inside, and degenerate or NaN queries.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/ptrlist.h"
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
