// Sprites. Placeholder.
#include <cstdlib>
#include <new>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"

Sprite* sprite_create(Texture* texture, Texture* hover_texture) {
  Sprite* sprite = new (mem_alloc(sizeof(Sprite))) Sprite{};
  sprite->texture = texture;
  sprite->hover_texture = hover_texture;
  ptrlist_append(&engine.sprites, sprite);
  return sprite;
}
void sprite_destroy(Sprite* sprite) {
  if (!sprite) return;
  ptrlist_remove(&engine.sprites, sprite);
  free(sprite);
}
void sprite_set_rect(Sprite*, double, double, double, double) {}
void sprite_place_in(Sprite*, const Sprite*) {}
bool sprite_hit(const Sprite*, double, double) { return false; }
void sprite_absorb_click(Sprite*) {}
