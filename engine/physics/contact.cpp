// The box contact model's geometry: rectangles from bodies, their contact manifolds by the
// separating axis and clipping, the manifold against a platform's top face, and the time of
// first contact of a moving rectangle (the sweep of fast bodies).
#include "engine/physics/contact.h"

#include <algorithm>
#include <cmath>

#include "engine/base/angles.h"

namespace {

using vorlath::BoxShape;
using vorlath::Manifold;
using vorlath::ManifoldPoint;

// A face of B must beat A's best by this much to be taken as the reference instead: a
// resting pair then keeps its reference face from step to step.
constexpr double kRelativeTie = 0.98;
constexpr double kAbsoluteTieShare = 0.05;  // of the margin

// Faces of a rectangle: 0 along +u (right), 1 along +v (top), 2 along -u, 3 along -v.
struct Face {
  double nx, ny;    // outward unit normal
  double depth;     // half size along the normal
  double half_len;  // half the face's length
};
inline Face face_of(const BoxShape& s, int k) {
  switch (k) {
    case 0: return Face{s.ux, s.uy, s.hw, s.hh};
    case 1: return Face{-s.uy, s.ux, s.hh, s.hw};
    case 2: return Face{-s.ux, -s.uy, s.hw, s.hh};
    default: return Face{s.uy, -s.ux, s.hh, s.hw};
  }
}

// Half the rectangle's extent along the unit direction n.
inline double extent(const BoxShape& s, double nx, double ny) {
  return s.hw * std::fabs(s.ux * nx + s.uy * ny) + s.hh * std::fabs(s.ux * ny - s.uy * nx);
}

// The face of `r` that best separates `other` from it, and that separation.
struct BestFace {
  int face;
  double separation;
};
BestFace best_face(const BoxShape& r, const BoxShape& other, double tie) {
  const double dx = other.cx - r.cx, dy = other.cy - r.cy;
  const double du = dx * r.ux + dy * r.uy, dv = dx * -r.uy + dy * r.ux;
  const double su = std::fabs(du) - r.hw - extent(other, r.ux, r.uy);
  const double sv = std::fabs(dv) - r.hh - extent(other, -r.uy, r.ux);
  if (su > kRelativeTie * sv + tie) return BestFace{du >= 0 ? 0 : 2, su};
  return BestFace{dv >= 0 ? 1 : 3, sv};
}

// The incident edge of `inc` against the reference face (ref, k) clipped to that face's
// sides; points within the margin go into m with the normal pointing out of the reference,
// reversed when `flip`.
bool clip_to_face(const BoxShape& ref, int k, const BoxShape& inc, double margin, bool flip,
                  uint32_t id_base, Manifold* m) {
  const Face f = face_of(ref, k);
  const double fcx = ref.cx + f.nx * f.depth, fcy = ref.cy + f.ny * f.depth;
  const double tx = -f.ny, ty = f.nx;
  // The incident face: the one whose normal runs most against the reference normal.
  const double du = inc.ux * f.nx + inc.uy * f.ny, dv = -inc.uy * f.nx + inc.ux * f.ny;
  const int ik = std::fabs(du) >= std::fabs(dv) ? (du < 0 ? 0 : 2) : (dv < 0 ? 1 : 3);
  const Face g = face_of(inc, ik);
  const double gcx = inc.cx + g.nx * g.depth, gcy = inc.cy + g.ny * g.depth;
  const double gtx = -g.ny * g.half_len, gty = g.nx * g.half_len;
  double px[2] = {gcx - gtx, gcx + gtx}, py[2] = {gcy - gty, gcy + gty};
  double along[2] = {(px[0] - fcx) * tx + (py[0] - fcy) * ty, (px[1] - fcx) * tx + (py[1] - fcy) * ty};
  uint32_t clip[2] = {0, 0};
  const double e = f.half_len;
  // Clip against each side of the reference face in turn.
  for (int side = 0; side < 2; ++side) {
    const double sign = side == 0 ? -1 : 1;  // the side at along = sign * e
    const bool out0 = sign * along[0] > e, out1 = sign * along[1] > e;
    if (out0 && out1) return false;
    if (!(out0 || out1)) continue;
    const int o = out0 ? 0 : 1, in = 1 - o;
    const double share = (sign * e - along[in]) / (along[o] - along[in]);
    px[o] = px[in] + share * (px[o] - px[in]);
    py[o] = py[in] + share * (py[o] - py[in]);
    along[o] = sign * e;
    clip[o] = 1 + static_cast<uint32_t>(side);
  }
  const double nx = flip ? -f.nx : f.nx, ny = flip ? -f.ny : f.ny;
  m->nx = nx;
  m->ny = ny;
  m->count = 0;
  for (int p = 0; p < 2; ++p) {
    const double s = (px[p] - fcx) * f.nx + (py[p] - fcy) * f.ny;
    if (!(s <= margin)) continue;
    ManifoldPoint& q = m->points[m->count++];
    q.x = px[p] - f.nx * s * 0.5;
    q.y = py[p] - f.ny * s * 0.5;
    q.separation = s;
    q.id = (id_base | static_cast<uint32_t>(k) << 4 | static_cast<uint32_t>(ik) << 2) << 3 |
           static_cast<uint32_t>(p) << 2 | clip[p];
  }
  return m->count > 0;
}

}  // namespace

bool vorlath::box_shape_of(const Body* body, BoxShape* shape) {
  const double hw = std::fabs(body->w) * 0.5, hh = std::fabs(body->h) * 0.5;
  if (!(std::isfinite(body->x) && std::isfinite(body->y) && std::isfinite(hw) &&
        std::isfinite(hh)))
    return false;
  if (!body->rotated) {
    *shape = BoxShape{body->x, body->y, 1, 0, hw, hh, true};
    return true;
  }
  if (!std::isfinite(body->angle)) return false;
  const double alpha = body->angle / kDegreesPerRadian;
  const double c = std::cos(alpha), s = std::sin(alpha);
  double cx = body->x, cy = body->y;
  if (!body->pivot_at_centre) {
    if (!(std::isfinite(body->pivot_x) && std::isfinite(body->pivot_y))) return false;
    const double dx = cx - body->pivot_x, dy = cy - body->pivot_y;
    cx = body->pivot_x + c * dx - s * dy;
    cy = body->pivot_y + s * dx + c * dy;
  }
  *shape = BoxShape{cx, cy, c, s, hw, hh, c == 1 && s == 0};
  return true;
}

bool vorlath::box_manifold_general(const BoxShape& a, const BoxShape& b, double margin,
                                   Manifold* m) {
  m->count = 0;
  const double tie = kAbsoluteTieShare * margin;
  const BestFace fa = best_face(a, b, tie);
  if (!(fa.separation <= margin)) return false;
  const BestFace fb = best_face(b, a, tie);
  if (!(fb.separation <= margin)) return false;
  if (fb.separation > kRelativeTie * fa.separation + tie)
    return clip_to_face(b, fb.face, a, margin, true, 1u << 6, m);
  return clip_to_face(a, fa.face, b, margin, false, 0, m);
}

bool vorlath::upright_manifold(const BoxShape& a, const BoxShape& b, double margin, Manifold* m) {
  m->count = 0;
  const double dx = b.cx - a.cx, dy = b.cy - a.cy;
  const double sx = std::fabs(dx) - (a.hw + b.hw), sy = std::fabs(dy) - (a.hh + b.hh);
  if (!(sx <= margin && sy <= margin)) return false;
  const double tie = kAbsoluteTieShare * margin;
  const bool along_x = sx > kRelativeTie * sy + tie;
  // The overlap of the two sides across the normal, and the middle between the faces.
  double lo, hi, mid;
  uint32_t id;
  if (along_x) {
    lo = std::max(a.cy - a.hh, b.cy - b.hh);
    hi = std::min(a.cy + a.hh, b.cy + b.hh);
    mid = dx >= 0 ? (a.cx + a.hw + b.cx - b.hw) * 0.5 : (a.cx - a.hw + b.cx + b.hw) * 0.5;
    m->nx = dx >= 0 ? 1 : -1;
    m->ny = 0;
    id = dx >= 0 ? 0x200 : 0x210;
  } else {
    lo = std::max(a.cx - a.hw, b.cx - b.hw);
    hi = std::min(a.cx + a.hw, b.cx + b.hw);
    mid = dy >= 0 ? (a.cy + a.hh + b.cy - b.hh) * 0.5 : (a.cy - a.hh + b.cy + b.hh) * 0.5;
    m->nx = 0;
    m->ny = dy >= 0 ? 1 : -1;
    id = dy >= 0 ? 0x220 : 0x230;
  }
  if (!(lo <= hi)) return false;
  const double s = along_x ? sx : sy;
  for (int p = 0; p < 2; ++p) {
    ManifoldPoint& q = m->points[p];
    const double across = p == 0 ? lo : hi;
    q.x = along_x ? mid : across;
    q.y = along_x ? across : mid;
    q.separation = s;
    q.id = id | static_cast<uint32_t>(p);
  }
  m->count = 2;
  return true;
}

bool vorlath::box_manifold(const BoxShape& a, const BoxShape& b, double margin, Manifold* m) {
  if (a.upright && b.upright) return upright_manifold(a, b, margin, m);
  return box_manifold_general(a, b, margin, m);
}

bool vorlath::top_face_manifold(const BoxShape& platform, const BoxShape& other, double margin,
                                Manifold* m) {
  m->count = 0;
  return clip_to_face(platform, 1, other, margin, false, 2u << 6, m);
}

double vorlath::depth_below_top(const BoxShape& platform, const BoxShape& other) {
  const double upx = -platform.uy, upy = platform.ux;
  const double bottom =
      (other.cx - platform.cx) * upx + (other.cy - platform.cy) * upy - extent(other, upx, upy);
  return platform.hh - bottom;
}

bool vorlath::box_time_of_impact(const BoxShape& moving, double mx, double my,
                                 const BoxShape& still, double* share) {
  const double axes[4][2] = {{moving.ux, moving.uy},
                             {-moving.uy, moving.ux},
                             {still.ux, still.uy},
                             {-still.uy, still.ux}};
  double enter = -INFINITY, leave = INFINITY;
  for (const auto& n : axes) {
    const double c = (still.cx - moving.cx) * n[0] + (still.cy - moving.cy) * n[1];
    const double r = extent(moving, n[0], n[1]) + extent(still, n[0], n[1]);
    const double d = mx * n[0] + my * n[1];
    if (d == 0) {
      if (!(std::fabs(c) <= r)) return false;  // apart along this axis for the whole move
      continue;
    }
    const double t1 = (c - r) / d, t2 = (c + r) / d;
    enter = std::max(enter, std::min(t1, t2));
    leave = std::min(leave, std::max(t1, t2));
  }
  if (!(enter > 0 && enter <= 1 && enter <= leave)) return false;
  *share = enter;
  return true;
}
