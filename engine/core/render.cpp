// The render pass: phase 12 draws the sprites from the back layer (255) to the front (0)
// and in list order within a layer (phase 10, the bodies, is in engine/physics/body.cpp).
// Every pixel rectangle is worked out afresh each frame from window fractions.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite_geometry.h"

namespace {

void set_colour(SDL_Renderer* renderer, Colour c) {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

// SDL's software renderer fills at least one pixel each way even for a rectangle of
// no or negative size; such a rectangle covers nothing, so it is not filled at all.
// (A keep-aspect bar is 0 wide when the texture leaves a single spare column.)
void fill_rect(SDL_Renderer* renderer, const SDL_Rect& rect) {
  if (rect.w > 0 && rect.h > 0) SDL_RenderFillRect(renderer, &rect);
}

// The 1 by 1 texture that rotated fills are copied from. It lives for one pass of
// phase 12 at most, so it always belongs to the renderer being drawn on.
struct FillPixel {
  SDL_Texture* texture = nullptr;
  bool tried = false;
  Colour colour{};

  ~FillPixel() {
    if (texture) SDL_DestroyTexture(texture);
  }
  // The texture holding the colour; none when SDL cannot make it.
  SDL_Texture* with(Colour c) {
    if (!tried) {
      tried = true;
      texture = SDL_CreateTexture(engine.renderer, SDL_PIXELFORMAT_RGBA8888,
                                  SDL_TEXTUREACCESS_STATIC, 1, 1);
      if (!texture) return nullptr;
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      upload(c);
    } else if (texture && !(c == colour)) {
      upload(c);
    }
    return texture;
  }

 private:
  void upload(Colour c) {
    const uint32_t pixel = uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
    SDL_UpdateTexture(texture, nullptr, &pixel, 4);
    colour = c;
  }
};

// Working memory of one pass of phase 12; kept between passes only to reuse it.
struct PassBuffers {
  std::vector<uint16_t> keys;   // per list position: layer, or kLayerHidden
  std::vector<Sprite*> order;   // the sprites in drawing order
};
PassBuffers pass_buffers;

constexpr uint64_t kPrefetchAhead = 8;

void prefetch_sprite(const Sprite* s) {
  const char* bytes = reinterpret_cast<const char*>(s);
  for (size_t offset = 0; offset < sizeof(Sprite); offset += 64) __builtin_prefetch(bytes + offset);
  __builtin_prefetch(bytes + sizeof(Sprite) - 1);
}

struct Look {
  Texture* texture;
  Colour tint, fill, texture_outline, outline;
};

Look look_of(const Sprite* s, bool hovered) {
  if (!hovered) return Look{s->texture, s->tint, s->fill, s->texture_outline, s->outline};
  return Look{s->hover_texture ? s->hover_texture : s->texture, s->hover_tint, s->hover_fill,
              s->hover_texture_outline, s->hover_outline};
}

void draw_one(Sprite* s, FillPixel& fill_pixel) {
  SDL_Renderer* renderer = engine.renderer;
  const double fw = engine.frame_w, fh = engine.frame_h;

  // Geometry, in pixels; a sprite that cannot be placed (NaN, infinite or
  // astronomically far) draws nothing.
  const SpriteRect r = sprite_effective_rect(s, engine.height_per_width);
  const double px = r.x * fw, py = r.y * fh, pw = r.w * fw, ph = r.h * fh;
  if (!drawable(px) || !drawable(py) || !drawable(pw) || !drawable(ph)) return;
  double pivot_px = 0, pivot_py = 0;
  if (s->rotated) {
    if (!std::isfinite(s->angle)) return;
    if (!s->pivot_at_centre) {
      pivot_px = s->pivot_x * fw;
      pivot_py = s->pivot_y * fh;
      if (!drawable(pivot_px) || !drawable(pivot_py)) return;
    }
  }

  // Hover decides the look, including the texture.
  const bool hovered = s->hover_enabled && sprite_hit(s, engine.mouse_x, engine.mouse_y);
  const Look look = look_of(s, hovered);
  Texture* texture = look.texture;
  SDL_Texture* handle = texture ? texture->handle : nullptr;

  // Textures are shared between sprites, so the tint is set on every draw.
  if (handle) {
    SDL_SetTextureAlphaMod(handle, look.tint.a);
    SDL_SetTextureColorMod(handle, look.tint.r, look.tint.g, look.tint.b);
  }

  // The sprite rectangle; the texture works on a copy.
  const SDL_Rect rect{round_px(px), round_px(py), round_px(pw), round_px(ph)};
  SDL_Rect tex_rect = rect;

  // Centre of rotation, relative to the rectangle copied onto.
  auto centre_for = [&](const SDL_Rect& onto) {
    return SDL_Point{static_cast<int>(pivot_px) - onto.x, static_cast<int>(pivot_py) - onto.y};
  };

  // Fill.
  if (look.fill.a != 0) {
    if (!s->rotated) {
      set_colour(renderer, look.fill);
      fill_rect(renderer, rect);
    } else if (SDL_Texture* pixel = fill_pixel.with(look.fill)) {
      const SDL_Point centre = centre_for(rect);
      SDL_RenderCopyEx(renderer, pixel, nullptr, &rect, s->angle,
                       s->pivot_at_centre ? nullptr : &centre, SDL_FLIP_NONE);
    }
  }

  // Keep aspect: the texture centred at its own proportions, bars beside it.
  if (texture && s->keep_aspect) {
    const double ratio = texture->aspect_ratio;
    const int32_t W = rect.w, H = rect.h;
    const bool bars = s->bar_colour.a != 0 && !s->rotated;
    const int32_t nw = round_clamped(H * ratio);
    if (nw < W) {
      const int32_t side = (W - nw) / 2;
      if (bars) {
        set_colour(renderer, s->bar_colour);
        const SDL_Rect left{rect.x, rect.y, side, H}, right{rect.x + W - side, rect.y, side, H};
        fill_rect(renderer, left);
        fill_rect(renderer, right);
      }
      tex_rect.x = rect.x + side;
      tex_rect.w = nw;
    } else if (const int32_t nh = round_clamped(W / ratio); nh < H) {
      const int32_t side = (H - nh) / 2;
      if (bars) {
        set_colour(renderer, s->bar_colour);
        const SDL_Rect top{rect.x, rect.y, W, side}, bottom{rect.x, rect.y + H - side, W, side};
        fill_rect(renderer, top);
        fill_rect(renderer, bottom);
      }
      tex_rect.y = rect.y + side;
      tex_rect.h = nh;
    }
  }

  // The texture itself.
  if (handle) {
    if (!s->rotated) {
      SDL_RenderCopy(renderer, handle, nullptr, &tex_rect);
    } else {
      const SDL_Point centre = centre_for(tex_rect);
      SDL_RenderCopyEx(renderer, handle, nullptr, &tex_rect, s->angle,
                       s->pivot_at_centre ? nullptr : &centre, SDL_FLIP_NONE);
    }
  }

  // Frame of the area the texture was drawn into.
  if (texture && !s->rotated && look.texture_outline.a != 0) {
    set_colour(renderer, look.texture_outline);
    SDL_RenderDrawRect(renderer, &tex_rect);
  }

  // Outline: the rectangle, or the turned box for a rotated sprite.
  if (look.outline.a == 0) return;
  set_colour(renderer, look.outline);
  if (!s->rotated) {
    SDL_RenderDrawRect(renderer, &rect);
    return;
  }
  const SpriteCorners c = sprite_turned_corners(s, r, fw, fh);
  int x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    // Within the limit: the corners are at most a rectangle's diagonal from the pivot.
    x[i] = static_cast<int>(c.x[i]);
    y[i] = static_cast<int>(c.y[i]);
  }
  SDL_RenderDrawLine(renderer, x[kTopLeft], y[kTopLeft], x[kTopRight], y[kTopRight]);
  SDL_RenderDrawLine(renderer, x[kTopRight], y[kTopRight], x[kBottomRight], y[kBottomRight]);
  SDL_RenderDrawLine(renderer, x[kBottomRight], y[kBottomRight], x[kBottomLeft], y[kBottomLeft]);
  SDL_RenderDrawLine(renderer, x[kBottomLeft], y[kBottomLeft], x[kTopLeft], y[kTopLeft]);
}

}  // namespace

// One counting sort of the visible sprites by layer, back layer first; a stable
// scatter keeps list order within each layer. Same order as one scan per layer, but
// each sprite record is read once for its layer and once to draw it.
void engine_draw_sprites(void) {
  const PtrList& sprites = engine.sprites;
  // Taken out of the shared buffers for the pass, so a pass can never see another's.
  PassBuffers buffers = std::exchange(pass_buffers, {});
  std::vector<uint16_t>& keys = buffers.keys;
  std::vector<Sprite*>& order = buffers.order;

  const uint64_t total = order_by_layer<Sprite>(
      sprites, [](const Sprite* s) { return s->visible ? uint16_t{s->layer} : kLayerHidden; },
      keys, order);

  // Layer order jumps around the heap; a sprite's record is fetched a few draws ahead
  // so that its first use does not wait on memory.
  FillPixel fill_pixel;
  for (uint64_t i = 0; i < total; ++i) {
    if (i + kPrefetchAhead < total) prefetch_sprite(order[i + kPrefetchAhead]);
    draw_one(order[i], fill_pixel);
  }
  pass_buffers = std::move(buffers);
}

void engine_draw_sprite(Sprite* sprite) {
  if (!sprite) return;
  FillPixel fill_pixel;
  draw_one(sprite, fill_pixel);
}
