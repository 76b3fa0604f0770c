// Finding the game's boxes in a captured picture of its window by their colour.
#pragma once
#include "tests/support/xsession.h"

namespace vt {

// A box is a translucent grey over black: a neutral dark grey (the plain and the
// hover fill, and where two boxes overlap).
bool box_grey(const Rgba& c);
// Inside a box: the whole 5 by 5 neighbourhood is the same grey. The anti-aliased
// edges of the white texts are grey too, but never evenly over such a block.
bool inside_box(const Picture& p, int x, int y);
// The number of pixels inside boxes.
int box_pixels(const Picture& p);
// The width and height of the smallest rectangle holding every pixel inside boxes; false
// when no box is on screen.
bool box_extent(const Picture& p, int* w, int* h);
// Somewhere well inside a box, if any is on screen.
bool find_box(const Picture& p, int* bx, int* by);

}  // namespace vt
