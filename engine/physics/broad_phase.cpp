// The broad phase of the pair pass: a hashed uniform grid that finds exactly the pairs
// the plain all-pairs pass would hand to the exact test, and hands them over in exactly
// the same order (by the first body's list position, then the second's), so that every
// velocity change happens in the same sequence and the results agree bit for bit.
//
// A pair can only pass the distance filter when its centres are at most
// |(wA/2 + wB/2, hA/2 + hB/2)| apart, which is at most the sum of the two half
// diagonals. Bodies whose half diagonal fits a grid cell go into the cell of their centre,
// and such a body meets all its partners in the 3 by 3 cells around its own. Bodies that
// do not fit (much larger than the rest, infinite or astronomically far) are few and are
// compared with every other body. Bodies with a coordinate or a size that is not a number
// never pass the filter and are left out.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"

namespace {

// A half diagonal must stay below this share of the cell size: two such bodies that can
// meet are then in neighbouring cells, with room to spare for rounding.
constexpr double kFitShare = 0.49;
// Bodies whose half diagonal exceeds this many times the median go to the loose list
// rather than making every cell large.
constexpr double kLargeFactor = 4.0;
// Cell coordinates stay far inside 64 bits.
constexpr double kFarCells = 1099511627776.0;  // 2^40

// What the distance filter and the loop need of one body, packed for the scans.
struct Entry {
  double x, y, hw, hh;  // centre and half sizes, computed as the filter computes them
  uint32_t index;       // position in the body list
  uint8_t mask;
  bool mover;           // dynamic, or has a collision callback
};

// The same three filters as pair_is_candidate, on the packed values.
inline bool candidate(const Entry& a, const Entry& b) {
  if (!(a.mover || b.mover)) return false;
  if ((a.mask & b.mask) == 0) return false;
  const double sw = a.hw + b.hw, sh = a.hh + b.hh;
  const double dx = b.x - a.x, dy = b.y - a.y;
  return sw * sw + sh * sh >= dx * dx + dy * dy;
}

// The bucket of a cell in a table of 2^bits buckets: neighbours along x get neighbouring
// buckets, so that bodies listed along a row read neighbouring memory, and each row of
// cells starts at a golden-ratio share of the table from the one below, which spreads
// the rows far apart.
uint32_t cell_bucket(int64_t cx, int64_t cy, int bits) {
  const uint64_t size = uint64_t{1} << bits;
  const uint64_t row_step = static_cast<uint64_t>(static_cast<double>(size) * 0.6180339887) | 1;
  return static_cast<uint32_t>((static_cast<uint64_t>(cx) + row_step * static_cast<uint64_t>(cy)) &
                               (size - 1));
}

// Working memory of the pass, kept between steps to reuse it.
struct Grid {
  std::vector<Entry> entries;        // every body that can pass the filter, list order
  std::vector<uint8_t> loose;        // per entry: compared with every other body
  std::vector<uint32_t> loose_list;  // entry numbers of the loose bodies, list order
  std::vector<int64_t> cell_x, cell_y;
  std::vector<uint32_t> bucket_of;   // per entry: its hash bucket (fitting bodies only)
  std::vector<uint32_t> bucket_start;
  std::vector<Entry> in_buckets;     // fitting entries, bucket by bucket, list order within
  std::vector<double> radius;         // per entry: its half diagonal
  std::vector<double> radii;         // the finite ones, for the cell size
  std::vector<uint32_t> partners;
  // The cell size is worked out again every kCellSizeAge steps or when the number of
  // bodies changes. Any size finds the same pairs; a stale one can only cost time.
  double cell = 0;
  size_t cell_for_count = 0;
  int cell_age = 0;
};
constexpr int kCellSizeAge = 16;
Grid grid;

double cell_size_for(std::vector<double>& radii) {
  if (radii.empty()) return 1;
  const size_t middle = radii.size() / 2;
  std::nth_element(radii.begin(), radii.begin() + middle, radii.end());
  const double limit = radii[middle] * kLargeFactor;
  double largest = 0;
  for (double r : radii) {
    if (r <= limit && r > largest) largest = r;
  }
  return largest > 0 ? largest / kFitShare : 1;
}

void insertion_sort(std::vector<uint32_t>& v) {
  for (size_t k = 1; k < v.size(); ++k) {
    const uint32_t value = v[k];
    size_t j = k;
    for (; j > 0 && v[j - 1] > value; --j) v[j] = v[j - 1];
    v[j] = value;
  }
}

}  // namespace

void pair_pass_grid(const std::vector<Quad>& quads) {
  const PtrList& bodies = engine.bodies;
  Grid& g = grid;
  g.entries.clear();
  g.radius.clear();
  for (uint64_t i = 0; i < bodies.count; ++i) {
    const Body* b = ptrlist_at<Body>(bodies, i);
    if (b->collision_mask == 0) continue;
    if (std::isnan(b->x) || std::isnan(b->y) || std::isnan(b->w) || std::isnan(b->h)) continue;
    const Entry e{b->x, b->y, b->w / 2, b->h / 2, static_cast<uint32_t>(i), b->collision_mask,
                  b->dynamic || b->on_collide != nullptr};
    g.entries.push_back(e);
    const double r = std::sqrt(e.hw * e.hw + e.hh * e.hh);
    g.radius.push_back(r);
  }
  const size_t n = g.entries.size();
  if (n < 2) return;

  // Which bodies fit the grid, and their cells.
  if (n != g.cell_for_count || ++g.cell_age >= kCellSizeAge) {
    g.radii.clear();
    for (double r : g.radius) {
      if (std::isfinite(r)) g.radii.push_back(r);
    }
    g.cell = cell_size_for(g.radii);
    g.cell_for_count = n;
    g.cell_age = 0;
  }
  const double cell = g.cell;
  const double fit = cell * kFitShare;
  g.loose.assign(n, 0);
  g.loose_list.clear();
  g.cell_x.resize(n);
  g.cell_y.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Entry& e = g.entries[k];
    const double r = g.radius[k];
    const double fx = std::floor(e.x / cell), fy = std::floor(e.y / cell);
    if (!(r <= fit && std::fabs(fx) < kFarCells && std::fabs(fy) < kFarCells)) {
      g.loose[k] = 1;
      g.loose_list.push_back(static_cast<uint32_t>(k));
      continue;
    }
    g.cell_x[k] = static_cast<int64_t>(fx);
    g.cell_y[k] = static_cast<int64_t>(fy);
  }

  // Bucket the fitting bodies by their cell: a counting sort that keeps list order within
  // each bucket. Cells sharing a bucket only add candidates the filter drops.
  uint32_t buckets = 1;
  while (buckets < 2 * n) buckets <<= 1;
  const int bits = std::countr_zero(buckets);
  auto bucket = [bits](int64_t cx, int64_t cy) { return cell_bucket(cx, cy, bits); };
  g.bucket_of.resize(n);
  g.bucket_start.assign(buckets + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    if (g.loose[k]) continue;
    g.bucket_of[k] = bucket(g.cell_x[k], g.cell_y[k]);
    ++g.bucket_start[g.bucket_of[k] + 1];
  }
  for (uint32_t b = 0; b < buckets; ++b) g.bucket_start[b + 1] += g.bucket_start[b];
  g.in_buckets.resize(n);
  {
    std::vector<uint32_t>& fill = g.partners;  // borrowed as the write positions
    fill.assign(g.bucket_start.begin(), g.bucket_start.end() - 1);
    for (size_t k = 0; k < n; ++k) {
      if (!g.loose[k]) g.in_buckets[fill[g.bucket_of[k]]++] = g.entries[k];
    }
  }

  // Each body's partners later in the list (by list position), in list order, straight
  // into the exact test.
  std::vector<uint32_t>& partners = g.partners;
  for (size_t k = 0; k < n; ++k) {
    const Entry& a = g.entries[k];
    partners.clear();
    if (g.loose[k]) {
      for (size_t m = k + 1; m < n; ++m) {
        if (candidate(a, g.entries[m])) partners.push_back(g.entries[m].index);
      }
    } else {
      uint32_t seen[9];
      int seen_count = 0;
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const uint32_t b = bucket(g.cell_x[k] + dx, g.cell_y[k] + dy);
          if (std::find(seen, seen + seen_count, b) != seen + seen_count) continue;
          seen[seen_count++] = b;
          for (uint32_t s = g.bucket_start[b]; s < g.bucket_start[b + 1]; ++s) {
            const Entry& e = g.in_buckets[s];
            if (e.index > a.index && candidate(a, e)) partners.push_back(e.index);
          }
        }
      }
      for (uint32_t m : g.loose_list) {
        if (m > k && candidate(a, g.entries[m])) partners.push_back(g.entries[m].index);
      }
      insertion_sort(partners);
    }
    Body* body_a = ptrlist_at<Body>(bodies, a.index);
    for (uint32_t j : partners) {
      world_count_pair_tested();
      collision_test_pair(body_a, &quads[a.index], ptrlist_at<Body>(bodies, j), &quads[j]);
    }
  }
}
