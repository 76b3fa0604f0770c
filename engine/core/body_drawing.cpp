// Phase 10 of the render pass: the bodies, drawn from the back layer (255) to the front
// (0) and in list order within a layer, each placed in window pixels from the camera's
// view. A body far larger than the window, or far outside it, is cut down to the part the
// window shows before it is handed to SDL, drawing the same pixels the whole would.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/angles.h"
#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/texture.h"

namespace {

// A body whose pixel rectangle lies within this many pixels of the window is handed to
// SDL whole; a larger or farther one is cut down to the part the window shows first.
// SDL's software renderer refuses to stretch a texture past 65535 pixels, and makes a
// surface the size of the whole rectangle to turn it.
constexpr double kWholeSlack = 2048.0;
// The part drawn of a cut-down body reaches this far past the window's edges.
constexpr double kCutMargin = 4.0;

// One stretch of a body's picture along one axis: texels [texel, texel + texels) of the
// texture onto pixels [from, to) of the window.
struct Span {
  int texel, texels;
  double from, to;
};

// Splits the pixel extent [start, start + size) of a picture `texels` texels long (start
// and size whole numbers, size at least 1) into at most three spans covering [lo, hi):
// the texel cut by lo, the whole texels between, the texel cut by hi. A texel cut by
// an edge has one colour wherever it is cut, so the spans draw exactly the pixels the
// whole picture would there, however far the picture reaches past the edges.
int cut_axis(double start, double size, int texels, double lo, double hi, Span out[3]) {
  const double end = start + size;
  const double a = std::max(start, lo), b = std::min(end, hi);
  if (!(a < b)) return 0;
  if (a == start && b == end) {
    out[0] = Span{0, texels, start, end};
    return 1;
  }
  // Where texel k begins: a whole pixel, rising with k, start for 0 and end for texels.
  auto begins = [&](int k) { return std::floor(start + size * k / texels); };
  auto texel_at = [&](double p) {
    double guess = std::floor((p - start) * texels / size);
    int k = static_cast<int>(std::clamp(guess, 0.0, texels - 1.0));
    while (k > 0 && begins(k) > p) --k;
    while (k + 1 < texels && begins(k + 1) <= p) ++k;
    return k;
  };
  const int first = texel_at(a), last = texel_at(b - 1);
  if (first == last) {
    out[0] = Span{first, 1, a, b};
    return 1;
  }
  int n = 0;
  out[n++] = Span{first, 1, a, begins(first + 1)};
  if (last > first + 1) out[n++] = Span{first + 1, last - first - 1, begins(first + 1), begins(last)};
  out[n++] = Span{last, 1, begins(last), b};
  return n;
}

// A body placed in window pixels: its rectangle in whole pixels, still in doubles (it may
// lie far outside 32 bits), and the point it turns about.
struct BodyPlace {
  double x0, y0, w, h;
  double pivot_x, pivot_y;
};

// World x to window pixels, not rounded.
double window_x(double x) {
  return ((x - engine.camera_centre_x) / engine.view_w + 0.5) * engine.frame_w;
}

// World y (up) to window pixels (down), not rounded.
double window_y(double y) {
  return (1 - ((y - engine.camera_centre_y) / engine.view_h + 0.5)) * engine.frame_h;
}

// Places the body in window pixels, its texture kept at its proportions if asked; false for
// a body that draws nothing: one that cannot be placed (NaN, infinite or astronomically far),
// is empty, or is turned by an angle that is not finite.
bool place_body(const Body* body, double aspect_ratio, BodyPlace& out) {
  double left = window_x(body->x - body->w / 2);
  double top = window_y(body->y + body->h / 2);
  double pw = body->w / engine.view_w * engine.frame_w;
  double ph = body->h / engine.view_h * engine.frame_h;
  if (!placeable(left) || !placeable(top) || !placeable(pw) || !placeable(ph)) return false;

  if (body->keep_aspect) {
    const AspectFit<double> fit =
        fit_aspect(pw, ph, aspect_ratio, [](double v) { return round_whole(v); });
    if (fit.spare == Spare::Columns) {
      left += (pw - fit.size) * 0.5;
      pw = fit.size;
    } else if (fit.spare == Spare::Rows) {
      top += (ph - fit.size) * 0.5;
      ph = fit.size;
    }
  }
  const double x0 = std::trunc(left), y0 = std::trunc(top);
  const double w = round_whole(pw) + 1, h = round_whole(ph) + 1;
  if (!placeable(x0) || !placeable(y0) || !placeable(w) || !placeable(h)) return false;
  if (w < 1 || h < 1) return false;  // SDL draws nothing of an empty rectangle either
  if (body->rotated && !std::isfinite(body->angle)) return false;

  // SDL turns about the rectangle's middle when given no pivot.
  double pivot_x = x0 + w / 2, pivot_y = y0 + h / 2;
  if (body->rotated && !body->pivot_at_centre) {
    const double px = window_x(body->pivot_x), py = window_y(body->pivot_y);
    if (!placeable(px) || !placeable(py)) return false;
    pivot_x = std::trunc(px);
    pivot_y = std::trunc(py);
  }
  out = BodyPlace{x0, y0, w, h, pivot_x, pivot_y};
  return true;
}

// The angle SDL turns the body's picture by, clockwise on the screen. A body's corners turn
// counter-clockwise with y up, which on the screen (y down) is counter-clockwise too: the
// picture turns by the negated angle, so that it covers the body's corners at every angle.
double screen_angle(const Body* body) { return -body->angle; }

// Whether the placed body lies close enough to the window to be handed to SDL whole. Its
// pivot must be drawable too: SDL takes it in whole pixels from the rectangle's corner.
bool shows_whole(const BodyPlace& p) {
  const double fw = engine.frame_w, fh = engine.frame_h;
  return p.x0 >= -kWholeSlack && p.y0 >= -kWholeSlack && p.x0 + p.w <= fw + kWholeSlack &&
         p.y0 + p.h <= fh + kWholeSlack && drawable(p.pivot_x) && drawable(p.pivot_y);
}

// Copies the body's picture (its source region, or the whole texture) onto the placed
// body's rectangle.
void copy_whole(const Body* body, SDL_Texture* handle, const BodyPlace& p) {
  const SDL_Rect rect{static_cast<int>(p.x0), static_cast<int>(p.y0), static_cast<int>(p.w),
                      static_cast<int>(p.h)};
  const Turn turn{body->rotated, body->pivot_at_centre, screen_angle(body),
                  static_cast<int>(p.pivot_x), static_cast<int>(p.pivot_y)};
  SDL_Rect part;
  copy_picture(engine.renderer, handle, region_rect(body->source, part), rect, turn,
               renderer_flip(body->flip));
}

// A box of window pixels: [lo_x, hi_x) across, [lo_y, hi_y) down.
struct PixelBox {
  double lo_x, hi_x, lo_y, hi_y;
};

// The part of the body's upright rectangle that shows in the window once turned: the
// window (with a margin) turned back about the pivot, as a box.
PixelBox shown_part(const Body* body, const BodyPlace& p) {
  PixelBox box{-kCutMargin, engine.frame_w + kCutMargin, -kCutMargin, engine.frame_h + kCutMargin};
  if (!body->rotated) return box;
  // SDL turns clockwise on the screen by the screen angle; turning back is counter-clockwise.
  const double alpha = screen_angle(body) / kDegreesPerRadian;
  const double c = std::cos(alpha), s = std::sin(alpha);
  const double xs[2] = {box.lo_x, box.hi_x}, ys[2] = {box.lo_y, box.hi_y};
  double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
  for (double sx : xs) {
    for (double sy : ys) {
      const double dx = sx - p.pivot_x, dy = sy - p.pivot_y;
      const double ux = p.pivot_x + dx * c + dy * s, uy = p.pivot_y - dx * s + dy * c;
      lo_x = std::min(lo_x, ux);
      hi_x = std::max(hi_x, ux);
      lo_y = std::min(lo_y, uy);
      hi_y = std::max(hi_y, uy);
    }
  }
  return PixelBox{std::floor(lo_x) - kCutMargin, std::ceil(hi_x) + kCutMargin,
                  std::floor(lo_y) - kCutMargin, std::ceil(hi_y) + kCutMargin};
}

// The texels a body draws from: its source region within the texture, or all of it.
struct TexelFrame {
  bool shown;  // false: the region lies wholly outside the texture
  int x, y, w, h;
  // The texels of one span pair, counted from the mirrored side along a flipped axis (a
  // flipped copy of them then puts every texel where the flipped whole would).
  SDL_Rect texels_of(const Span& sx, const Span& sy, SDL_RendererFlip flip) const {
    const int across = flip & SDL_FLIP_HORIZONTAL ? w - sx.texel - sx.texels : sx.texel;
    const int down = flip & SDL_FLIP_VERTICAL ? h - sy.texel - sy.texels : sy.texel;
    return SDL_Rect{x + across, y + down, sx.texels, sy.texels};
  }
};

// The region cut to the texture, as SDL cuts a copy's source.
TexelFrame texel_frame(const Body* body, int texels_w, int texels_h) {
  if (!region_is_part(body->source)) return TexelFrame{true, 0, 0, texels_w, texels_h};
  const SDL_Rect whole{0, 0, texels_w, texels_h};
  SDL_Rect wanted, cut;
  region_rect(body->source, wanted);
  if (!SDL_IntersectRect(&wanted, &whole, &cut)) return TexelFrame{false, 0, 0, 0, 0};
  return TexelFrame{true, cut.x, cut.y, cut.w, cut.h};
}

// Copies, span by span, only the part of the texture that shows in the window.
void copy_cut(const Body* body, SDL_Texture* handle, const BodyPlace& p) {
  const PixelBox shown = shown_part(body, p);
  int texels_w = 0, texels_h = 0;
  if (SDL_QueryTexture(handle, nullptr, nullptr, &texels_w, &texels_h) != 0) return;
  if (texels_w < 1 || texels_h < 1) return;
  const TexelFrame frame = texel_frame(body, texels_w, texels_h);
  if (!frame.shown) return;
  texels_w = frame.w;
  texels_h = frame.h;
  const SDL_RendererFlip flip = renderer_flip(body->flip);
  Span across[3], down[3];
  const int n_across = cut_axis(p.x0, p.w, texels_w, shown.lo_x, shown.hi_x, across);
  const int n_down = cut_axis(p.y0, p.h, texels_h, shown.lo_y, shown.hi_y, down);
  // Every span now lies within a few window sizes of the window: the conversions hold.
  for (int i = 0; i < n_down; ++i) {
    for (int j = 0; j < n_across; ++j) {
      const Span& sx = across[j];
      const Span& sy = down[i];
      const SDL_Rect source = frame.texels_of(sx, sy, flip);
      const SDL_Rect onto{static_cast<int>(sx.from), static_cast<int>(sy.from),
                          static_cast<int>(sx.to - sx.from), static_cast<int>(sy.to - sy.from)};
      if (!body->rotated && flip == SDL_FLIP_NONE) {
        SDL_RenderCopy(engine.renderer, handle, &source, &onto);
        continue;
      }
      if (!body->rotated) {
        SDL_RenderCopyEx(engine.renderer, handle, &source, &onto, 0, nullptr, flip);
        continue;
      }
      const SDL_FRect onto_f{static_cast<float>(onto.x), static_cast<float>(onto.y),
                             static_cast<float>(onto.w), static_cast<float>(onto.h)};
      const SDL_FPoint centre{static_cast<float>(p.pivot_x - sx.from),
                              static_cast<float>(p.pivot_y - sy.from)};
      SDL_RenderCopyExF(engine.renderer, handle, &source, &onto_f, screen_angle(body), &centre,
                        flip);
    }
  }
}

// Draws the body, turned clockwise on the screen when rotated; of a body reaching far past
// the window only the part the window shows is handed to SDL.
void body_draw(const Body* body) {
  const Texture* texture = body->texture;
  if (!texture) return;
  SDL_Texture* handle = texture->handle;
  tint_texture(handle, body->tint);
  BodyPlace place;
  if (!handle || !place_body(body, shown_aspect(texture, body->source), place)) return;
  if (shows_whole(place)) {
    copy_whole(body, handle, place);
  } else {
    copy_cut(body, handle, place);
  }
}

// Working memory of one pass of phase 10; kept between passes only to reuse it.
struct PassBuffers {
  std::vector<uint16_t> keys;       // per body: its layer, as the sort's key
  std::vector<const Body*> order;   // the bodies in drawing order, back layer first
};
PassBuffers pass_buffers;

}  // namespace

// One counting sort of the bodies by layer, back layer first; a stable scatter keeps
// list order within a layer. The same order as one scan per layer.
void vorlath::engine_draw_bodies(void) {
  const PtrList& bodies = engine.bodies;
  if (bodies.count == 0) return;
  // Taken out of the shared buffers for the pass, so a pass can never see another's.
  PassBuffers pass = std::exchange(pass_buffers, {});
  order_by_layer<const Body>(
      bodies, [](const Body* body) { return uint16_t{body->layer}; }, pass.keys, pass.order);
  for (const Body* body : pass.order) body_draw(body);
  pass_buffers = std::move(pass);
}
