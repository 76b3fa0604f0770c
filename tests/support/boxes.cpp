// Finding the game's boxes in a captured picture of its window.
#include "tests/support/boxes.h"

namespace vt {

// A pixel counts as box grey only when its red, green and blue are equal and lie from 20 to 90,
// both ends included, so pure black, a tinted pixel like (50, 50, 51) and light greys all fail.
bool box_grey(const Rgba& c) { return c.r == c.g && c.g == c.b && c.r >= 20 && c.r <= 90; }

bool inside_box(const Picture& p, int x, int y) {
  // The 2-pixel margin keeps the whole 5 by 5 block inside the picture; pixels closer than that to
  // an edge never count.
  if (x < 2 || y < 2 || x >= p.w - 2 || y >= p.h - 2) return false;
  const Rgba& c = p.at(x, y);
  if (!box_grey(c)) return false;
  // Every neighbour must equal the centre in all four channels, alpha included.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (!(p.at(x + dx, y + dy) == c)) return false;
  return true;
}

int box_pixels(const Picture& p) {
  int n = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) n += inside_box(p, x, y);
  return n;
}

bool box_extent(const Picture& p, int* w, int* h) {
  int x0 = p.w, y0 = p.h, x1 = -1, y1 = -1;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (inside_box(p, x, y)) {
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
      }
  // x1 is still -1 only when no pixel passed inside_box.
  if (x1 < 0) return false;
  *w = x1 - x0 + 1;
  *h = y1 - y0 + 1;
  return true;
}

bool find_box(const Picture& p, int* bx, int* by) {
  // Only every third row and column is tried, and a second point 6 pixels further right and down
  // must also be inside; the result is the point halfway between them, so hits at (30, 12) and
  // (36, 18) give (33, 15).
  for (int y = 0; y < p.h; y += 3)
    for (int x = 0; x < p.w; x += 3)
      if (inside_box(p, x, y) && inside_box(p, x + 6, y + 6)) {
        *bx = x + 3;
        *by = y + 3;
        return true;
      }
  return false;
}

}  // namespace vt
