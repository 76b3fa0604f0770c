// The broad phase of the pair pass: a hashed uniform grid that finds exactly the pairs
// the plain all-pairs pass would hand to the exact test, and lists them in exactly the
// same order (by the first body's list position, then the second's) for the world step's
// ordered pair pass, so that every velocity change happens in the same sequence and the
// results agree bit for bit.
//
// A pair can only pass the distance filter when its centres are at most
// |(wA/2 + wB/2, hA/2 + hB/2)| apart, which is at most the sum of the two half
// diagonals. Bodies whose half diagonal fits a grid cell go into the cell of their centre,
// and such a body meets all its partners in the 3 by 3 cells around its own. Bodies that
// do not fit (much larger than the rest, infinite or astronomically far) are few and are
// compared with every other body. Bodies with a coordinate or a size that is not a number
// never pass the filter and are left out.
//
// The grid is walked cell by cell, in memory order: each body meets the bodies after it in
// its own bucket and those in the buckets of four of its neighbouring cells (the other four
// meet it from their side), so every nearby pair is looked at once. The pairs found are
// then put in list order with a counting sort by their first body and a sort of each
// body's few partners; a pair found twice (cells that share a bucket) is kept once.
//
// Bodies move little from one step to the next, so the pairs are found with a skin of
// room around every body and kept: while no body has moved more than about half the skin
// and none has changed its size, mask or kind (nor the list its place), every pair that
// can pass the filter is among them. The ordered pass then runs the filter itself on the
// kept pairs, in list order, and the pairs are found anew only when they no longer hold.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"

namespace {

// A half diagonal must stay below this share of the cell size: two such bodies that can
// meet are then in neighbouring cells, with room to spare for rounding.
constexpr double kFitShare = 0.49;
// Bodies whose half diagonal exceeds this many times the median go to the loose list
// rather than making every cell large.
constexpr double kLargeFactor = 4.0;
// Room added to the cell size for rounding.
constexpr double kCellRoom = 1.000001;
// Cell coordinates stay far inside 64 bits.
constexpr double kFarCells = 1099511627776.0;  // 2^40

using Entry = PairEntry;

// The filter with room for drift: every pair that can pass the filter once neither body
// has moved more than kDriftShare of the skin from where it is now. The room is that of
// (reach + skin)^2 with |sw| + |sh| for the reach, which is never shorter.
struct NearWithSkin {
  double skin;
  bool operator()(const Entry& a, const Entry& b) const {
    if (!(a.mover || b.mover)) return false;
    if ((a.mask & b.mask) == 0) return false;
    const double sw = a.hw + b.hw, sh = a.hh + b.hh;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double room = (std::fabs(sw) + std::fabs(sh)) * 2 * skin + skin * skin;
    return sw * sw + sh * sh + room >= dx * dx + dy * dy;
  }
};
// The filter itself, for pairs that are not kept beyond this step.
struct Near {
  bool operator()(const Entry& a, const Entry& b) const { return entries_are_candidates(a, b); }
};

// The body's half diagonal, squared.
inline double radius_sq(const Entry& e) { return e.hw * e.hw + e.hh * e.hh; }

// The buckets of cells in a table of 2^bits buckets: neighbours along x get neighbouring
// buckets, so that bodies listed along a row read neighbouring memory, and each row of
// cells starts at a golden-ratio share of the table from the one below, which spreads
// the rows far apart.
struct CellHash {
  uint64_t mask, row_step;
  explicit CellHash(int bits)
      : mask((uint64_t{1} << bits) - 1),
        row_step(static_cast<uint64_t>(static_cast<double>(mask + 1) * 0.6180339887) | 1) {}
  uint32_t count() const { return static_cast<uint32_t>(mask + 1); }  // buckets
  uint32_t operator()(int64_t cx, int64_t cy) const {
    return static_cast<uint32_t>(
        (static_cast<uint64_t>(cx) + row_step * static_cast<uint64_t>(cy)) & mask);
  }
};

// The cell size and the skin are worked out again every kCellSizeAge times the pairs are
// found, or when the number of bodies changes. Any sizes find the same pairs; stale ones
// can only cost time. The pairs are kept from step to step (in first_start and seconds,
// in list order, each once) while they hold: the same bodies with the same sizes, masks
// and kinds, none moved more than kDriftShare of the skin from where they were when the
// pairs were found.
constexpr int kCellSizeAge = 16;
// The skin, as a share of the median half diagonal: more room keeps the pairs for more
// steps of motion, and makes more pairs to filter and larger cells.
constexpr double kSkinShare = 0.5;
// Pairs found with a skin hold while no body moves more than this share of it: two bodies
// then close in by less than the skin, with room to spare for rounding.
constexpr double kDriftShare = 0.49;
// Pairs are kept only while every coordinate and half size is a number below this many
// skins in size, which keeps the rounding of the filters far below the spare room.
constexpr double kKeptReach = 1e6;
constexpr uint32_t kLoose = UINT32_MAX;
// Partner lists longer than this are sorted with std::sort rather than by insertion.
constexpr uint32_t kInsertionSortLimit = 24;

// Sets the cell size and the skin from the bodies' half diagonals.
void size_cells(BroadPhase& g, std::vector<double>& radii) {
  g.cell = 1;
  g.skin = 0;
  if (radii.empty()) return;
  const size_t middle = radii.size() / 2;
  std::nth_element(radii.begin(), radii.begin() + middle, radii.end());
  const double limit = radii[middle] * kLargeFactor;
  double largest = 0;
  for (double r : radii) {
    if (r <= limit && r > largest) largest = r;
  }
  if (!(largest > 0)) return;
  g.skin = radii[middle] * kSkinShare;
  // A body fits when its half diagonal and half the skin fit the share: two that can
  // meet within the skin then lie in neighbouring cells. A little over, so that the
  // largest body still fits once the share is multiplied back and squared.
  g.cell = (largest + g.skin / 2) / kFitShare * kCellRoom;
}

// The cell coordinate of a position already scaled to cells, below 2^40 in size: the
// floor, without a call into the maths library.
inline int64_t cell_floor(double v) {
  const int64_t t = static_cast<int64_t>(v);
  return t - (static_cast<double>(t) > v);
}

inline void found_pair(std::vector<uint64_t>& found, uint32_t i, uint32_t j) {
  if (i > j) std::swap(i, j);
  found.push_back(uint64_t{i} << 32 | j);
}

// Every pair between entry `a` and the entries in [from, to) of `in` that the filter
// lets through.
template <typename Filter>
inline void scan(std::vector<uint64_t>& found, const Entry& a, const Entry* in, uint32_t from,
                 uint32_t to, const Filter& near) {
  for (uint32_t s = from; s < to; ++s) {
    if (near(a, in[s])) found_pair(found, a.index, in[s].index);
  }
}

void sort_small(uint32_t* v, uint32_t count) {
  if (count > kInsertionSortLimit) {
    std::sort(v, v + count);
    return;
  }
  for (uint32_t k = 1; k < count; ++k) {
    const uint32_t value = v[k];
    uint32_t j = k;
    for (; j > 0 && v[j - 1] > value; --j) v[j] = v[j - 1];
    v[j] = value;
  }
}

// The hash for n entries: a table of the least power of two buckets not below n.
CellHash hash_for(size_t n) {
  uint32_t buckets = 1;
  while (buckets < n) buckets <<= 1;
  return CellHash(std::countr_zero(buckets));
}

// Which bodies fit the grid, their cells and buckets: a counting sort of the fitting
// entries into g.in_buckets that keeps list order within each bucket; the others go to
// the loose list. Cells sharing a bucket only add candidates the filter drops.
void bucket_entries(BroadPhase& g, std::span<const Entry> entries, const CellHash& bucket) {
  const size_t n = entries.size();
  const uint32_t buckets = bucket.count();
  const double fit = g.cell * kFitShare - g.skin / 2, fit_sq = fit * fit;
  // Any rule that puts bodies closer than a cell into the same or neighbouring cells
  // will do: a multiplication by the inverse serves as well as a division.
  const double per_cell = 1 / g.cell;
  g.loose_list.clear();
  g.bucket_of.resize(n);
  g.bucket_start.assign(buckets + 1, 0);
  g.cell_x.resize(n);
  g.cell_y.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Entry& e = entries[k];
    const double sx = e.x * per_cell, sy = e.y * per_cell;
    if (!(radius_sq(e) <= fit_sq && std::fabs(sx) < kFarCells && std::fabs(sy) < kFarCells)) {
      g.bucket_of[k] = kLoose;
      g.loose_list.push_back(static_cast<uint32_t>(k));
      continue;
    }
    g.cell_x[k] = cell_floor(sx);
    g.cell_y[k] = cell_floor(sy);
    g.bucket_of[k] = bucket(g.cell_x[k], g.cell_y[k]);
    ++g.bucket_start[g.bucket_of[k] + 1];
  }
  for (uint32_t b = 0; b < buckets; ++b) g.bucket_start[b + 1] += g.bucket_start[b];
  const uint32_t fitting = g.bucket_start[buckets];
  g.in_buckets.resize(fitting);
  g.in_cell_x.resize(fitting);
  g.in_cell_y.resize(fitting);
  std::vector<uint32_t>& fill = g.first_start;  // borrowed as the write positions
  fill.assign(g.bucket_start.begin(), g.bucket_start.end() - 1);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t b = g.bucket_of[k];
    if (b == kLoose) continue;
    const uint32_t at = fill[b]++;
    // In the buckets an entry is known by its number, which orders the entries as
    // their places in the list do.
    g.in_buckets[at] = entries[k];
    g.in_buckets[at].index = static_cast<uint32_t>(k);
    g.in_cell_x[at] = g.cell_x[k];
    g.in_cell_y[at] = g.cell_y[k];
  }
}

// Where the bodies of one cell find their neighbours: the buckets of the cells to the
// right, above left, above and above right (the other four meet them from their side).
// Mostly the bucket to the right follows the cell's own in memory and the three above lie
// side by side elsewhere: two runs of entries then hold all the neighbours. Where the
// table wraps or the buckets overlap, each distinct bucket is listed once instead.
struct Neighbours {
  bool two_runs;
  uint32_t right_end, above_begin, above_end;  // the two runs: [own + 1, right_end), above
  uint32_t buckets[4];                         // else: the distinct buckets but the own one
  int count;
};
inline Neighbours neighbours_of(const BroadPhase& g, const CellHash& bucket, uint32_t b,
                                int64_t cx, int64_t cy) {
  Neighbours near;
  const uint32_t mask = bucket.mask;
  const uint32_t above = bucket(cx, cy + 1);
  near.two_runs = b < mask && above >= 1 && above < mask && (above + 1 < b || above > b + 2);
  if (near.two_runs) {
    near.right_end = g.bucket_start[b + 2];
    near.above_begin = g.bucket_start[above - 1];
    near.above_end = g.bucket_start[above + 2];
    return near;
  }
  const uint32_t candidates[4] = {(b + 1) & mask, (above - 1) & mask, above, (above + 1) & mask};
  near.count = 0;
  for (uint32_t c : candidates) {
    if (c != b && std::find(near.buckets, near.buckets + near.count, c) == near.buckets + near.count)
      near.buckets[near.count++] = c;
  }
  return near;
}

// Bucket by bucket: each fitting body against the bodies after it in its own bucket and
// those of its cell's neighbours, so that every nearby pair is looked at once.
template <typename Filter>
void scan_buckets(BroadPhase& g, const CellHash& bucket, const Filter& near) {
  const Entry* in = g.in_buckets.data();
  for (uint32_t b = 0; b < bucket.count(); ++b) {
    const uint32_t begin = g.bucket_start[b], end = g.bucket_start[b + 1];
    Neighbours around;
    for (uint32_t s = begin; s < end; ++s) {
      const int64_t cx = g.in_cell_x[s], cy = g.in_cell_y[s];
      if (s == begin || cx != g.in_cell_x[s - 1] || cy != g.in_cell_y[s - 1])
        around = neighbours_of(g, bucket, b, cx, cy);
      const Entry& a = in[s];
      if (around.two_runs) {
        scan(g.found, a, in, s + 1, around.right_end, near);
        scan(g.found, a, in, around.above_begin, around.above_end, near);
        continue;
      }
      scan(g.found, a, in, s + 1, end, near);
      for (int k = 0; k < around.count; ++k) {
        const uint32_t other = around.buckets[k];
        scan(g.found, a, in, g.bucket_start[other], g.bucket_start[other + 1], near);
      }
    }
  }
}

// The loose bodies against every other body, each pair once.
template <typename Filter>
void scan_loose(BroadPhase& g, std::span<const Entry> entries, const Filter& near) {
  const size_t n = entries.size();
  for (uint32_t k : g.loose_list) {
    const Entry& a = entries[k];
    for (size_t m = 0; m < n; ++m) {
      if (m == k || (g.bucket_of[m] == kLoose && m < k)) continue;
      if (near(a, entries[m])) found_pair(g.found, k, static_cast<uint32_t>(m));
    }
  }
}

// Every pair the filter lets through, into g.found, in no particular order; a pair of
// bodies whose cells share a bucket may be found twice.
template <typename Filter>
void find_pairs(BroadPhase& g, std::span<const Entry> entries, const Filter& near) {
  const CellHash bucket = hash_for(entries.size());
  bucket_entries(g, entries, bucket);
  g.found.clear();
  scan_buckets(g, bucket, near);
  scan_loose(g, entries, near);
}

// Whether every entry lies within the reach the kept pairs allow.
bool within_kept_reach(std::span<const Entry> entries, double skin) {
  const double reach = skin * kKeptReach;
  bool within = true;
  for (const Entry& e : entries) {
    within &= (std::fabs(e.x) <= reach) & (std::fabs(e.y) <= reach) &
              (std::fabs(e.hw) <= reach) & (std::fabs(e.hh) <= reach);
  }
  return within;
}

// Works the cell size and the skin out again when the number of entries has changed or
// they have served kCellSizeAge finds.
void resize_cells_when_due(BroadPhase& g, std::span<const Entry> entries) {
  const size_t n = entries.size();
  if (n == g.cell_for_count && ++g.cell_age < kCellSizeAge) return;
  g.radii.clear();
  for (const Entry& e : entries) {
    const double r2 = radius_sq(e);
    if (std::isfinite(r2)) g.radii.push_back(std::sqrt(r2));
  }
  size_cells(g, g.radii);
  g.cell_for_count = n;
  g.cell_age = 0;
}

// Puts the pairs found in list order for the pair pass: grouped by their first entry (a
// counting sort into first_start and seconds), each entry's partners sorted, each once.
void order_found_pairs(BroadPhase& g, size_t n) {
  g.first_start.assign(n + 1, 0);
  for (uint64_t key : g.found) ++g.first_start[(key >> 32) + 1];
  for (size_t i = 0; i < n; ++i) g.first_start[i + 1] += g.first_start[i];
  g.seconds.resize(g.found.size());
  std::vector<uint32_t>& fill = g.bucket_of;  // borrowed as the write positions
  fill.assign(g.first_start.begin(), g.first_start.end() - 1);
  for (uint64_t key : g.found) g.seconds[fill[key >> 32]++] = static_cast<uint32_t>(key);
  // A pair found twice (cells that share a bucket) is kept once.
  uint32_t from = 0, kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t to = g.first_start[i + 1];
    g.first_start[i] = kept;
    uint32_t* partners = g.seconds.data() + from;
    sort_small(partners, to - from);
    for (uint32_t k = 0; k < to - from; ++k) {
      if (k == 0 || partners[k] != partners[k - 1]) g.seconds[kept++] = partners[k];
    }
    from = to;
  }
  g.first_start[n] = kept;
}

// Finds the pairs anew, with the skin when they can be kept, puts them in list order, and
// remembers the entries (and the length of the body list, `count`) they were found for.
void find_kept_pairs(BroadPhase& g, std::span<const Entry> entries, uint64_t count) {
  ++g.finds;
  g.found.clear();
  g.loose_list.clear();
  g.kept = false;
  if (entries.size() >= 2) {
    resize_cells_when_due(g, entries);
    g.kept = g.skin > 0 && within_kept_reach(entries, g.skin);
    if (g.kept) {
      find_pairs(g, entries, NearWithSkin{g.skin});
    } else {
      find_pairs(g, entries, Near{});
    }
  }
  order_found_pairs(g, entries.size());
  g.kept_entries.assign(entries.begin(), entries.end());
  g.kept_count = count;
}

}  // namespace

KeptEntries vorlath::broad_phase_kept_entries(void) {
  const BroadPhase& g = physics.broad_phase;
  if (!g.kept) return KeptEntries{};
  const double drift = g.skin * kDriftShare;
  return KeptEntries{g.kept_entries.data(), g.kept_entries.size(), g.kept_count, drift * drift};
}

FoundPairs vorlath::broad_phase_pairs(std::span<const Entry> entries, bool kept_hold) {
  BroadPhase& g = physics.broad_phase;
  const uint64_t count = engine.bodies.count;
  // The kept pairs hold every pair that can pass the filter this step, or are found anew.
  if (!(kept_hold && g.kept && count == g.kept_count && entries.size() == g.kept_entries.size()))
    find_kept_pairs(g, entries, count);
  return FoundPairs{g.first_start.data(), g.seconds.data()};
}

uint64_t vorlath::pair_pass_finds(void) { return physics.broad_phase.finds; }

uint64_t vorlath::pair_pass_loose_bodies(void) { return physics.broad_phase.loose_list.size(); }
