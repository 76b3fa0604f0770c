// Sprites: creation and destruction, placement in window fractions or inside a parent,
// and the hit test against the sprite as it is drawn.
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/core/engine_internal.h"
#include "engine/core/viewport_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/sprite_geometry.h"

namespace {

bool hit_upright(const SpriteRect& r, double px, double py) {
  return r.x <= px && px <= r.x + r.w && r.y <= py && py <= r.y + r.h;
}

// The point is on the turned box when, walking its edges in order, the point's
// projection onto every edge (from that edge's start) has the same sign.
bool hit_rotated(const Sprite* sprite, const SpriteRect& r, double px, double py) {
  const double fw = engine.frame_w, fh = engine.frame_h;
  const double w = r.w * fw, h = r.h * fh;
  // A box without area has every projection 0, which would pass for "all the same"
  // and take every point of the window; nor can a box with a non-finite part be hit.
  if (w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h)) return false;
  const SpriteCorners c = sprite_turned_corners(sprite, r, fw, fh);
  const double x = px * fw, y = py * fh;
  constexpr int walk[5] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft, kTopLeft};
  bool first = false;
  for (int i = 0; i < 4; ++i) {
    const int from = walk[i], to = walk[i + 1];
    const double dot = (x - c.x[from]) * (c.x[to] - c.x[from]) +
                       (y - c.y[from]) * (c.y[to] - c.y[from]);
    if (std::isnan(dot)) return false;
    const bool ahead = dot > 0;
    if (i == 0) {
      first = ahead;
    } else if (ahead != first) {
      return false;
    }
  }
  return true;
}

}  // namespace

Sprite* sprite_create(Texture* texture, Texture* hover_texture) {
  Sprite* sprite = new (mem_alloc(sizeof(Sprite))) Sprite{};
  sprite->texture = texture;
  sprite->hover_texture = hover_texture;
  ptrlist_append(&engine.sprites, sprite);
  return sprite;
}

void sprite_destroy(Sprite* sprite) {
  if (!sprite) return;
  animations_forget_sprite(sprite);
  emitters_forget_sprite(sprite);
  ptrlist_remove(&engine.sprites, sprite);
  free(sprite);
}

void sprite_set_rect(Sprite* sprite, double x, double y, double w, double h) {
  sprite->x = x;
  sprite->y = y;
  sprite->w = w;
  sprite->h = h;
}

void sprite_place_in(Sprite* sprite, const Sprite* parent) {
  sprite->x = sprite->x * parent->w + parent->x;
  sprite->y = sprite->y * parent->h + parent->y;
  sprite->w = sprite->w * parent->w;
  sprite->h = sprite->h * parent->h;
}

bool sprite_hit(const Sprite* sprite, double px, double py) {
  if (!viewport_holds(px, py)) return false;  // on the bars around a logical picture
  const SpriteRect r = sprite_effective_rect(sprite, engine.height_per_width);
  return sprite->rotated ? hit_rotated(sprite, r, px, py) : hit_upright(r, px, py);
}

void sprite_absorb_click(Sprite*) {}
