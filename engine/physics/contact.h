// Internals of the box contact model's geometry, shared by the solver and the tests: a body's
// rectangle as a centre, an axis and half sizes, the contact manifold of two rectangles (the
// separating axis, then the incident edge clipped to the reference face), the manifold with a
// given reference face (one-way platforms), and the time of first contact of a moving
// rectangle with another (the sweep of fast bodies).
#pragma once
#include <cstdint>

#include "engine/physics/physics.h"

namespace vorlath {

// A rectangle: centre, the unit direction of its width (its height runs a quarter turn
// counter-clockwise from it) and positive half sizes, world units.
struct BoxShape {
  double cx, cy;
  double ux, uy;
  double hw, hh;
  bool upright;  // ux = 1, uy = 0 exactly: the sides run along the world's axes
};

// The body's rectangle as its corners have it: turned by `angle` about the pivot when
// `rotated`. False when a coordinate, size or angle is not a finite number.
bool box_shape_of(const Body* body, BoxShape* shape);

// One point of a manifold.
struct ManifoldPoint {
  double x, y;        // halfway between the two surfaces, world units
  double separation;  // along the normal: negative when overlapping, world units
  uint32_t id;        // which features made it, to match it with the step before
};

// Where two rectangles touch: the unit normal from A toward B and up to two points.
struct Manifold {
  double nx, ny;
  int count;
  ManifoldPoint points[2];
};

// The manifold of A and B, keeping points whose separation is at most `margin`; false (and
// count 0) when they lie further apart. The axis of least overlap decides the normal, A's
// faces preferred on near ties, so that a resting pair keeps its normal from step to step.
bool box_manifold(const BoxShape& a, const BoxShape& b, double margin, Manifold* m);
// The same for two upright rectangles, from their extents alone: the fast path of
// box_manifold, which gives the same normals, separations and points up to rounding.
bool upright_manifold(const BoxShape& a, const BoxShape& b, double margin, Manifold* m);
// The general path alone (the tests compare it with the upright one).
bool box_manifold_general(const BoxShape& a, const BoxShape& b, double margin, Manifold* m);
// The manifold of `other` against the top face of `platform` (its side along +v, v being
// its width direction turned a quarter counter-clockwise): normal = that face's outward
// normal, from the platform toward `other`. False when no point lies within `margin`.
bool top_face_manifold(const BoxShape& platform, const BoxShape& other, double margin,
                       Manifold* m);
// How far `other`'s lowest point lies below the platform's top face, along its up: positive
// when sunk into it.
double depth_below_top(const BoxShape& platform, const BoxShape& other);

// The share of the move (mx, my) at which the moving rectangle first touches the still one
// (0 to 1), when it does in this move from outside it; otherwise false (already overlapping,
// or missing it).
bool box_time_of_impact(const BoxShape& moving, double mx, double my, const BoxShape& still,
                        double* share);

}  // namespace vorlath
