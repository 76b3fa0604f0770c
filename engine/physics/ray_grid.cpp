// The ray queries' grid: square cells over the bodies' outline boxes, each listing the
// bodies whose box covers it, so that a query tests only the bodies in the cells its
// segment passes instead of every body.
//
// The walk goes along the segment's longer axis one column (or row) of cells at a time,
// and in each takes the cells the segment spans there, widened by a margin: every body
// the reference scan would test, one not lying clearly away from the segment, has its
// box within a few billionths of the coordinates' size of the segment, and the margin is
// larger than that. A body covering several cells is taken once per query (its stamp).
// The query then tests the candidates as the scan tests them and puts the hits in the
// scan's order (ray.cpp), so they are the scan's to the bit.
//
// The grid is built from the body list at the first query after it was forgotten, and
// forgotten whenever bodies may have moved since: a body created or destroyed, a world
// step, the start of every frame, and body_moved for a program that moves bodies itself
// between queries of one frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_state.h"

namespace {

// Room around every box and around the walked cells, in cells: far above the rounding of
// the cell arithmetic.
constexpr double kCellPad = 1e-6;
// A box lies within this share of the coordinates' size of the segment when the reference
// scan tests it (ray_segment_clearly_misses allows about 3e-9); the walk widens its cells
// by this much.
constexpr double kWalkMargin = 8e-9;
// The walk takes a segment only while that margin stays below this many cells; farther
// segments are left to the scan.
constexpr double kLargestPad = 0.25;
// Bodies whose box spans more cells than this along either axis stay out of the cells.
constexpr double kLargestSpan = 16;
// Bodies farther than this many median body sizes from the median centre stay out of the
// cells, so that a few far ones do not stretch the grid over empty space.
constexpr double kFarSizes = 1048576.0;  // 2^20
// At most about this many cells per body in the cells.
constexpr double kCellsPerBody = 2;
// The bodies' median size and centre are taken from at most this many of them.
constexpr size_t kSamples = 1025;

// The cell coordinate of a position already scaled to cells, clamped to [0, count - 1].
inline uint32_t cell_of(double v, uint32_t count) {
  if (!(v > 0)) return 0;  // negative, or below the grid's corner by rounding
  if (v >= count) return count - 1;
  return static_cast<uint32_t>(v);
}

double median_of(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool finite_box(const Bounds& b) {
  return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
         std::isfinite(b.max_y);
}

void build(RayGrid& g) {
  const PtrList& list = engine.bodies;
  const size_t n = list.count;
  g.bodies.assign(reinterpret_cast<Body**>(list.items), reinterpret_cast<Body**>(list.items) + n);
  g.boxes.resize(n);
  g.loose.clear();
  g.stamps.assign(n, 0);
  g.stamp = 0;
  ++g.builds;
  g.current = true;
  g.columns = g.rows = 0;

  // The median centre and size of the bodies with finite boxes, from an even sample of
  // them: any cell size and any centre give the same hits, good ones only save time.
  std::vector<uint32_t>& finite = g.spans;  // borrowed until the spans are worked out
  finite.clear();
  for (size_t i = 0; i < n; ++i) {
    g.boxes[i] = ray_outline_bounds(g.bodies[i]);
    if (finite_box(g.boxes[i])) finite.push_back(static_cast<uint32_t>(i));
  }
  if (finite.empty()) {
    for (size_t i = 0; i < n; ++i) g.loose.push_back(static_cast<uint32_t>(i));
    return;
  }
  const size_t samples = std::min<size_t>(finite.size(), kSamples);
  auto median = [&](auto value) {
    std::vector<double>& scratch = g.scratch;
    scratch.clear();
    for (size_t k = 0; k < samples; ++k) scratch.push_back(value(g.boxes[finite[k * finite.size() / samples]]));
    return median_of(scratch);
  };
  const double size = median([](const Bounds& b) { return std::max(b.max_x - b.min_x, b.max_y - b.min_y); });
  const double mid_x = median([](const Bounds& b) { return b.min_x * 0.5 + b.max_x * 0.5; });
  const double mid_y = median([](const Bounds& b) { return b.min_y * 0.5 + b.max_y * 0.5; });
  const double far = size > 0 ? size * kFarSizes : HUGE_VAL;  // points: none is far

  // The grid's box: around the bodies near enough the median.
  std::vector<uint8_t> in_cells(n, 0);
  Bounds all{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  size_t near = 0;
  for (size_t i = 0; i < n; ++i) {
    const Bounds& b = g.boxes[i];
    if (!finite_box(b) || b.min_x < mid_x - far || b.max_x > mid_x + far ||
        b.min_y < mid_y - far || b.max_y > mid_y + far)
      continue;
    in_cells[i] = 1;
    ++near;
    all = Bounds{std::min(all.min_x, b.min_x), std::min(all.min_y, b.min_y),
                 std::max(all.max_x, b.max_x), std::max(all.max_y, b.max_y)};
  }
  const double width = all.max_x - all.min_x, height = all.max_y - all.min_y;
  // Cells about the median body's size, and no more of them than kCellsPerBody per body.
  double cell = std::max(size, std::sqrt(width * height / (kCellsPerBody * static_cast<double>(near))));
  if (!(cell > 0)) cell = std::max(std::max(width, height), 1.0);
  if (!std::isfinite(cell * 4 * (width + height))) {  // spread too far to cut into cells
    for (size_t i = 0; i < n; ++i) g.loose.push_back(static_cast<uint32_t>(i));
    return;
  }
  auto count_along = [&](double extent) { return std::floor(extent / cell) + 1; };
  while (count_along(width) * count_along(height) > kCellsPerBody * static_cast<double>(near) + 16)
    cell *= 1.25;
  g.cell = cell;
  g.per_cell = 1 / cell;
  g.x0 = all.min_x;
  g.y0 = all.min_y;
  g.columns = static_cast<uint32_t>(count_along(width));
  g.rows = static_cast<uint32_t>(count_along(height));
  g.reach = reach(all);

  // Each body's cells, then a counting sort of the bodies into them in list order.
  const size_t cells = size_t{g.columns} * g.rows;
  g.cell_start.assign(cells + 1, 0);
  g.spans.resize(4 * n);
  for (size_t i = 0; i < n; ++i) {
    const Bounds& b = g.boxes[i];
    if (!in_cells[i] || (b.max_x - b.min_x) * g.per_cell > kLargestSpan ||
        (b.max_y - b.min_y) * g.per_cell > kLargestSpan) {
      g.loose.push_back(static_cast<uint32_t>(i));
      continue;
    }
    uint32_t* span = &g.spans[4 * i];
    span[0] = cell_of((b.min_x - g.x0) * g.per_cell - kCellPad, g.columns);
    span[1] = cell_of((b.max_x - g.x0) * g.per_cell + kCellPad, g.columns);
    span[2] = cell_of((b.min_y - g.y0) * g.per_cell - kCellPad, g.rows);
    span[3] = cell_of((b.max_y - g.y0) * g.per_cell + kCellPad, g.rows);
    for (uint32_t r = span[2]; r <= span[3]; ++r)
      for (uint32_t c = span[0]; c <= span[1]; ++c) ++g.cell_start[size_t{r} * g.columns + c + 1];
  }
  for (size_t c = 0; c < cells; ++c) g.cell_start[c + 1] += g.cell_start[c];
  g.in_cells.resize(g.cell_start[cells]);
  std::vector<uint32_t> fill(g.cell_start.begin(), g.cell_start.end() - 1);
  size_t next_loose = 0;
  for (size_t i = 0; i < n; ++i) {
    if (next_loose < g.loose.size() && g.loose[next_loose] == i) {
      ++next_loose;
      continue;
    }
    const uint32_t* span = &g.spans[4 * i];
    for (uint32_t r = span[2]; r <= span[3]; ++r)
      for (uint32_t c = span[0]; c <= span[1]; ++c)
        g.in_cells[fill[size_t{r} * g.columns + c]++] = static_cast<uint32_t>(i);
  }
}

// The segment a query walks.
struct Walked {
  double sx, sy, ex, ey;
  Bounds box;
};

// Takes every body of the cell not yet taken by this query and not lying clearly away.
inline void take_cell(RayGrid& g, size_t cell, const Walked& s, std::vector<RayCandidate>* out) {
  for (uint32_t k = g.cell_start[cell], end = g.cell_start[cell + 1]; k < end; ++k) {
    const uint32_t p = g.in_cells[k];
    if (g.stamps[p] == g.stamp) continue;
    g.stamps[p] = g.stamp;
    if (!ray_segment_clearly_misses(s.sx, s.sy, s.ex, s.ey, s.box, g.boxes[p]))
      out->push_back(RayCandidate{g.bodies[p], p});
  }
}

// Clips the segment p + t d, t in [0, 1], to the box [lo, hi] on one axis.
inline void clip_axis(double p, double d, double lo, double hi, double* t0, double* t1) {
  if (d == 0) {
    if (p < lo || p > hi) *t1 = -1;
    return;
  }
  double a = (lo - p) / d, b = (hi - p) / d;
  if (a > b) std::swap(a, b);
  *t0 = std::max(*t0, a);
  *t1 = std::min(*t1, b);
}

}  // namespace

void vorlath::ray_grid_forget(void) { physics.ray_grid.current = false; }

uint64_t vorlath::ray_grid_builds(void) { return physics.ray_grid.builds; }

bool vorlath::ray_grid_candidates(double sx, double sy, double ex, double ey,
                                  std::vector<RayCandidate>* out, RayWalkLineDone line_done,
                                  void* context) {
  RayGrid& g = physics.ray_grid;
  if (!g.current) build(g);
  if (!(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(ex) && std::isfinite(ey)))
    return false;
  const double segment_reach = std::max(std::max(std::fabs(sx), std::fabs(sy)),
                                        std::max(std::fabs(ex), std::fabs(ey)));
  const double pad = kWalkMargin * (g.reach + segment_reach) * g.per_cell + kCellPad;
  if (!(pad < kLargestPad)) return false;
  out->clear();
  if (++g.stamp == 0) {  // the stamps went round: none may look taken
    std::fill(g.stamps.begin(), g.stamps.end(), 0);
    g.stamp = 1;
  }
  const Walked walked{sx, sy, ex, ey,
                      Bounds{std::min(sx, ex), std::min(sy, ey), std::max(sx, ex), std::max(sy, ey)}};
  for (uint32_t p : g.loose) {
    if (!ray_segment_clearly_misses(sx, sy, ex, ey, walked.box, g.boxes[p]))
      out->push_back(RayCandidate{g.bodies[p], p});
  }
  if (g.columns != 0) {
    // The part of the segment within the grid widened by a cell and the margin.
    const double dx = ex - sx, dy = ey - sy;
    const double room = (1 + pad) * g.cell;
    double t0 = 0, t1 = 1;
    clip_axis(sx, dx, g.x0 - room, g.x0 + g.columns * g.cell + room, &t0, &t1);
    clip_axis(sy, dy, g.y0 - room, g.y0 + g.rows * g.cell + room, &t0, &t1);
    if (t0 <= t1) {
      const double px = t0 == 0 ? sx : sx + t0 * dx, py = t0 == 0 ? sy : sy + t0 * dy;
      const double qx = t1 == 1 ? ex : sx + t1 * dx, qy = t1 == 1 ? ey : sy + t1 * dy;
      // Along the longer axis ("a") one line of cells at a time; across it ("b") the cells
      // the segment spans within that line.
      const bool along_x = std::fabs(dx) >= std::fabs(dy);
      const double pa = along_x ? px : py, pb = along_x ? py : px;
      const double qa = along_x ? qx : qy, qb = along_x ? qy : qx;
      const double da = along_x ? dx : dy, db = along_x ? dy : dx;
      const double a0 = along_x ? g.x0 : g.y0, b0 = along_x ? g.y0 : g.x0;
      const uint32_t lines = along_x ? g.columns : g.rows, across = along_x ? g.rows : g.columns;
      const double a_lo = std::min(pa, qa), a_hi = std::max(pa, qa);
      const double b_lo = std::min(pb, qb), b_hi = std::max(pb, qb);
      const double slope = da != 0 ? db / da : 0;
      const uint32_t first = cell_of((a_lo - a0) * g.per_cell - pad, lines);
      const uint32_t last = cell_of((a_hi - a0) * g.per_cell + pad, lines);
      // From the start toward the end, so that the hits come out nearly in order.
      const bool forward = da >= 0, upward = db >= 0;
      for (uint32_t step = 0; step <= last - first; ++step) {
        const uint32_t line = forward ? first + step : last - step;
        const double from = std::clamp(a0 + line * g.cell, a_lo, a_hi);
        const double to = std::clamp(a0 + (line + 1) * g.cell, a_lo, a_hi);
        double b_from = pb + (from - pa) * slope, b_to = pb + (to - pa) * slope;
        if (b_from > b_to) std::swap(b_from, b_to);
        b_from = std::max(b_from, b_lo);
        b_to = std::min(b_to, b_hi);
        const uint32_t low = cell_of((std::min(b_from, b_to) - b0) * g.per_cell - pad, across);
        const uint32_t high = cell_of((std::max(b_from, b_to) - b0) * g.per_cell + pad, across);
        for (uint32_t j = 0; j <= high - low; ++j) {
          const uint32_t k = upward ? low + j : high - j;
          take_cell(g, along_x ? size_t{k} * g.columns + line : size_t{line} * g.columns + k, walked, out);
        }
        if (line_done && step < last - first) {
          // Where the next line's cells begin, measured along the axis from the start: no
          // point of a body met only there lies nearer, less the margins.
          const double next = forward ? a0 + (line + 1) * g.cell - (along_x ? sx : sy)
                                      : (along_x ? sx : sy) - (a0 + line * g.cell);
          if (line_done(out, next - (pad + kCellPad) * g.cell, context)) break;
        }
      }
    }
  }
  return true;
}
