// The render pass: phase 12 draws the sprites from the back layer (255) to the front (0)
// and in list order within a layer (phase 10, the bodies, is in engine/core/body_drawing.cpp).
// Every pixel rectangle is worked out afresh each frame from window fractions. On SDL's
// OpenGL renderers, runs of sprites that show only a picture of one texture in one tint
// are drawn together, which gives the same pixels as a copy each: as indexed quads from the
// engine's own vertex buffer (engine/core/gl_quads.cpp), or where that does not apply by one
// SDL_RenderGeometry call.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/core/gl_quads.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite_geometry.h"
#include "engine/scene/tilemap_internal.h"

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

// A sprite placed in window pixels.
struct Placed {
  SpriteRect r;  // the rectangle in window fractions, as drawn and hit
  SDL_Rect rect;  // the same in whole pixels
  Turn turn;      // how its fill and texture are turned
};

// Places the sprite in window pixels; false for a sprite that cannot be placed (NaN,
// infinite or astronomically far), which draws nothing.
bool place_sprite(const Sprite* s, Placed& out) {
  const double fw = engine.frame_w, fh = engine.frame_h;
  const SpriteRect r = sprite_effective_rect(s, engine.height_per_width);
  const double px = r.x * fw, py = r.y * fh, pw = r.w * fw, ph = r.h * fh;
  if (!drawable(px) || !drawable(py) || !drawable(pw) || !drawable(ph)) return false;
  double pivot_px = 0, pivot_py = 0;
  if (s->rotated) {
    if (!std::isfinite(s->angle)) return false;
    if (!s->pivot_at_centre) {
      pivot_px = s->pivot_x * fw;
      pivot_py = s->pivot_y * fh;
      if (!drawable(pivot_px) || !drawable(pivot_py)) return false;
    }
  }
  out = Placed{r, SDL_Rect{round_px(px), round_px(py), round_px(pw), round_px(ph)},
               Turn{s->rotated, s->pivot_at_centre, s->angle, static_cast<int>(pivot_px),
                    static_cast<int>(pivot_py)}};
  return true;
}

// Fills the sprite's rectangle; a turned one is copied from the 1 by 1 texture.
void fill_sprite(const Placed& p, Colour colour, FillPixel& fill_pixel) {
  if (colour.a == 0) return;
  if (!p.turn.turned) {
    set_colour(engine.renderer, colour);
    fill_rect(engine.renderer, p.rect);
  } else if (SDL_Texture* pixel = fill_pixel.with(colour)) {
    copy_picture(engine.renderer, pixel, nullptr, p.rect, p.turn);
  }
}

// Fills both bars beside a picture kept at its proportions.
void fill_bars(Colour colour, const SDL_Rect& one, const SDL_Rect& other) {
  set_colour(engine.renderer, colour);
  fill_rect(engine.renderer, one);
  fill_rect(engine.renderer, other);
}

// The rectangle the texture goes into: the sprite's own, or for keep_aspect the texture's
// proportions centred in it, with bars of bar_colour beside it on an upright sprite.
SDL_Rect texture_rect(const Sprite* s, const Texture* texture, const SDL_Rect& rect) {
  if (!texture || !s->keep_aspect) return rect;
  const AspectFit<int32_t> fit = fit_aspect(rect.w, rect.h, shown_aspect(texture, s->source),
                                            [](double v) { return round_clamped(v); });
  const bool bars = s->bar_colour.a != 0 && !s->rotated;
  SDL_Rect inside = rect;
  if (fit.spare == Spare::Columns) {
    const int32_t side = (rect.w - fit.size) / 2;
    if (bars) {
      fill_bars(s->bar_colour, SDL_Rect{rect.x, rect.y, side, rect.h},
                SDL_Rect{rect.x + rect.w - side, rect.y, side, rect.h});
    }
    inside.x = rect.x + side;
    inside.w = fit.size;
  } else if (fit.spare == Spare::Rows) {
    const int32_t side = (rect.h - fit.size) / 2;
    if (bars) {
      fill_bars(s->bar_colour, SDL_Rect{rect.x, rect.y, rect.w, side},
                SDL_Rect{rect.x, rect.y + rect.h - side, rect.w, side});
    }
    inside.y = rect.y + side;
    inside.h = fit.size;
  }
  return inside;
}

// Frames the area the texture was drawn into.
void frame_texture(const SDL_Rect& inside, Colour colour) {
  if (colour.a == 0) return;
  set_colour(engine.renderer, colour);
  SDL_RenderDrawRect(engine.renderer, &inside);
}

// Outlines the sprite: its rectangle, or the turned box of a rotated sprite.
void outline_sprite(const Sprite* s, const Placed& p, Colour colour) {
  if (colour.a == 0) return;
  SDL_Renderer* renderer = engine.renderer;
  set_colour(renderer, colour);
  if (!s->rotated) {
    SDL_RenderDrawRect(renderer, &p.rect);
    return;
  }
  const SpriteCorners c = sprite_turned_corners(s, p.r, engine.frame_w, engine.frame_h);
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

// Pictures of consecutive sprites gathered for one SDL_RenderGeometry call: all of one
// texture in one tint (the texture's blend mode is its own, so it is shared too). Each
// quad repeats what SDL's OpenGL renderer makes of one copy: the same corners, mirrored
// the same way, split into the same two triangles with their corners in the same order
// (the order decides how texture coordinates are interpolated, and so which texel a
// pixel right on a texel's edge takes), the same texture coordinates and colour.
struct QuadBatch {
  bool enabled = false;           // the renderer draws geometry as it draws copies
  SDL_Renderer* checked = nullptr;  // the renderer `enabled` was worked out for
  SDL_Texture* handle = nullptr;  // the texture of the gathered quads
  Colour tint{};
  int texture_w = 0, texture_h = 0;
  std::vector<QuadCorner> corners;  // four a quad
  std::vector<int> indices;         // for SDL_RenderGeometryRaw: kQuadTriangles a quad
};
QuadBatch batch;
bool batching_allowed = true;
bool own_buffer_allowed = true;
uint64_t batched_in_pass = 0;     // sprites of the last pass drawn through a batch
uint64_t own_buffer_in_pass = 0;  // of those, the ones drawn from the engine's vertex buffer

// SDL's OpenGL renderers: there a quad of geometry covers exactly the pixels of a copy.
bool renderer_draws_geometry_as_copies(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  return SDL_strcmp(info.name, "opengl") == 0 || SDL_strcmp(info.name, "opengles2") == 0;
}

// Draws what has been gathered, and leaves the texture tinted as a copy would have.
void flush_batch() {
  if (batch.corners.empty()) return;
  tint_texture(batch.handle, batch.tint);
  const size_t quads = batch.corners.size() / 4;
  if (own_buffer_allowed &&
      gl_quads_draw(engine.renderer, batch.handle, batch.tint, batch.corners.data(), quads)) {
    own_buffer_in_pass += quads;
  } else {
    for (size_t q = batch.indices.size() / 6; q < quads; ++q)
      for (int corner : kQuadTriangles) batch.indices.push_back(static_cast<int>(q * 4) + corner);
    const SDL_Color colour{batch.tint.r, batch.tint.g, batch.tint.b, batch.tint.a};
    const QuadCorner* c = batch.corners.data();
    SDL_RenderGeometryRaw(engine.renderer, batch.handle, &c->x, sizeof(QuadCorner), &colour, 0,
                          &c->u, sizeof(QuadCorner), static_cast<int>(batch.corners.size()),
                          batch.indices.data(), static_cast<int>(quads * 6), sizeof(int));
  }
  batch.corners.clear();
}

// Gathers the picture of an upright sprite when it can join the batch; false when it
// must be copied on its own. A turned sprite is always copied on its own: SDL turns it
// in a way a quad made here would not repeat to the last bit. A copy of a part reaching outside the texture is cut by SDL,
// and one with no area draws nothing: both are left to the copy.
bool gather_picture(SDL_Texture* handle, Colour tint, const TextureRegion& region,
                    const SDL_Rect& onto, uint8_t flip) {
  if (onto.w <= 0 || onto.h <= 0) return false;
  if (handle != batch.handle || !(tint == batch.tint)) {
    flush_batch();
    int w = 0, h = 0;
    if (SDL_QueryTexture(handle, nullptr, nullptr, &w, &h) != 0 || w <= 0 || h <= 0) {
      batch.handle = nullptr;
      return false;
    }
    batch.handle = handle;
    batch.tint = tint;
    batch.texture_w = w;
    batch.texture_h = h;
  }
  SDL_Rect part{0, 0, batch.texture_w, batch.texture_h};
  if (region_is_part(region)) {
    part = SDL_Rect{region.x, region.y, region.w, region.h};
    if (part.x < 0 || part.y < 0 || part.w > batch.texture_w - part.x ||
        part.h > batch.texture_h - part.y)
      return false;
  }
  const float tw = static_cast<float>(batch.texture_w), th = static_cast<float>(batch.texture_h);
  const float min_u = static_cast<float>(part.x) / tw;
  const float max_u = static_cast<float>(part.x + part.w) / tw;
  const float min_v = static_cast<float>(part.y) / th;
  const float max_v = static_cast<float>(part.y + part.h) / th;
  const float left = static_cast<float>(onto.x), top = static_cast<float>(onto.y);
  const float right = left + static_cast<float>(onto.w);
  const float bottom = top + static_cast<float>(onto.h);
  // A mirrored copy keeps its texture coordinates and swaps the corners they go to.
  const float x0 = flip & FLIP_HORIZONTAL ? right : left;
  const float x1 = flip & FLIP_HORIZONTAL ? left : right;
  const float y0 = flip & FLIP_VERTICAL ? bottom : top;
  const float y1 = flip & FLIP_VERTICAL ? top : bottom;
  // Round the quad; drawn as the two triangles Mesa makes of a four-corner strip (top
  // left, top right, bottom left; top right, bottom left, bottom right).
  batch.corners.push_back(QuadCorner{x0, y0, min_u, min_v});
  batch.corners.push_back(QuadCorner{x1, y0, max_u, min_v});
  batch.corners.push_back(QuadCorner{x1, y1, max_u, max_v});
  batch.corners.push_back(QuadCorner{x0, y1, min_u, max_v});
  ++batched_in_pass;
  return true;
}

// Draws one sprite, back to front: fill, keep-aspect bars, texture, the texture's frame,
// outline. Hover decides the look, including the texture. A sprite that shows only an
// upright picture joins the batch when batching is on; anything else drawn first draws
// the batch, so the order of the picture never changes.
void draw_one(Sprite* s, FillPixel& fill_pixel) {
  Placed p;
  if (!place_sprite(s, p)) return;
  const bool hovered = s->hover_enabled && sprite_hit(s, engine.mouse_x, engine.mouse_y);
  const Look look = look_of(s, hovered);
  SDL_Texture* handle = look.texture ? look.texture->handle : nullptr;
  if (batch.enabled && handle && !s->rotated && look.fill.a == 0 && look.outline.a == 0 &&
      look.texture_outline.a == 0 && s->bar_colour.a == 0) {
    if (gather_picture(handle, look.tint, s->source, texture_rect(s, look.texture, p.rect),
                       s->flip))
      return;
  }
  flush_batch();
  tint_texture(handle, look.tint);

  fill_sprite(p, look.fill, fill_pixel);
  const SDL_Rect inside = texture_rect(s, look.texture, p.rect);
  SDL_Rect part;
  if (handle) {
    copy_picture(engine.renderer, handle, region_rect(s->source, part), inside, p.turn,
                 renderer_flip(s->flip));
  }
  if (look.texture && !s->rotated) frame_texture(inside, look.texture_outline);
  outline_sprite(s, p, look.outline);
}

// Starts a pass: batching is on for a renderer that draws geometry as it draws copies.
void begin_batch() {
  if (batch.checked != engine.renderer) {
    batch.checked = engine.renderer;
    batch.enabled = renderer_draws_geometry_as_copies(engine.renderer);
  }
  if (!batching_allowed) {
    batch.enabled = false;
    batch.checked = nullptr;  // worked out again once batching is allowed again
  }
  batch.handle = nullptr;
  batched_in_pass = 0;
  own_buffer_in_pass = 0;
}

// Ends a pass: draws what is left and forgets the texture, which may be freed before the
// next pass.
void end_batch() {
  flush_batch();
  batch.handle = nullptr;
}

// Draws the waiting maps of `layer` and the layers behind it, and the waiting emitters
// behind it, back to front: a map after the emitters of the layers behind its own.
void draw_maps_and_emitters_behind(int layer) {
  while (tilemaps_next_layer >= 0 && tilemaps_next_layer >= layer) {
    const int map_layer = tilemaps_next_layer;
    particles_draw_behind(map_layer);
    tilemaps_draw_layer(map_layer);
  }
  particles_draw_behind(layer);
}

}  // namespace

void vorlath::render_set_batching(bool enabled) { batching_allowed = enabled; }
uint64_t vorlath::render_batched_sprites(void) { return batched_in_pass; }
void vorlath::render_set_own_vertex_buffer(bool enabled) { own_buffer_allowed = enabled; }
uint64_t vorlath::render_own_buffer_sprites(void) { return own_buffer_in_pass; }

namespace {
// The colour every frame starts from; the program's, kept across engine restarts.
// Transparent black by default, as the frame always was.
uint32_t clear_colour = 0;
}  // namespace

void engine_set_clear_colour(uint32_t colour) { clear_colour = colour; }
uint32_t engine_get_clear_colour(void) { return clear_colour; }

void vorlath::engine_clear_frame(void) {
  SDL_Renderer* renderer = engine.renderer;
  const Colour c = colour_from_value(clear_colour);
  int32_t logical_w = 0;
  engine_get_logical_size(&logical_w, nullptr, nullptr);
  if (logical_w == 0 || clear_colour == 0) {
    set_colour(renderer, c);
    SDL_RenderClear(renderer);
    return;
  }
  // SDL clears the whole output; the picture is filled over it, its alpha written as it is.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  SDL_Rect picture{};
  engine_picture_rect(&picture.x, &picture.y, &picture.w, &picture.h);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  set_colour(renderer, c);
  fill_rect(renderer, picture);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

// One counting sort of the visible sprites by layer, back layer first; a stable
// scatter keeps list order within each layer. Same order as one scan per layer, but
// each sprite record is read once for its layer and once to draw it.
void vorlath::engine_draw_sprites(void) {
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
  begin_batch();
  particles_begin_pass();  // each emitter after the sprites of its layer
  tilemaps_begin_pass();   // each map before the sprites of its layer
  for (uint64_t i = 0; i < total; ++i) {
    if (i + kPrefetchAhead < total) prefetch_sprite(order[i + kPrefetchAhead]);
    if (particles_next_layer > order[i]->layer || tilemaps_next_layer >= order[i]->layer) {
      flush_batch();
      draw_maps_and_emitters_behind(order[i]->layer);
    }
    draw_one(order[i], fill_pixel);
  }
  end_batch();
  draw_maps_and_emitters_behind(-1);
  pass_buffers = std::move(buffers);
}

void vorlath::engine_draw_sprite(Sprite* sprite) {
  if (!sprite) return;
  FillPixel fill_pixel;
  begin_batch();
  draw_one(sprite, fill_pixel);
  end_batch();
}
