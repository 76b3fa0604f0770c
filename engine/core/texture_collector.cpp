// The texture collector: frees the textures that no body or sprite shows and nothing
// keeps, through calls deferred to the end of the frame. A full pass runs on the worker
// threads; an early pass runs when unused text textures pile up between full ones.
#include "engine/core/texture_collector.h"

#include <algorithm>
#include <vector>

#include "engine/base/ptrlist.h"
#include "engine/core/engine_internal.h"
#include "engine/core/workers.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

namespace {

// Text textures made since the last early pass before another one runs. Each text
// texture of the countdown holds about 90 KB of pixels, so this bounds what can pile
// up between passes to a few megabytes, and a pass over a few hundred pointers every
// 64 frames costs next to nothing.
constexpr uint64_t kPileThreshold = 64;

bool early_collection = true;
// Texture count right after the last collection pass queued its destructions.
uint64_t textures_after_last_pass = 0;

bool texture_is_registered(const Texture* texture) {
  void** items = engine.textures.items;
  return std::find(items, items + engine.textures.count, texture) != items + engine.textures.count;
}

// The deferred half of a collection: by the end of the frame the texture may have
// been handed out again by the cache (a countdown or title text asked for once more)
// or queued twice by passes of nested frames, so it is destroyed only when it is
// still registered and still unreferenced.
void destroy_if_still_unused(void* argument) {
  Texture* texture = static_cast<Texture*>(argument);
  if (texture_is_registered(texture) && texture_is_unreferenced(texture)) texture_destroy(texture);
}

// Every texture a body or a sprite shows (or shows on hover), sorted for binary search.
std::vector<const Texture*> referenced_textures() {
  std::vector<const Texture*> used;
  used.reserve(engine.bodies.count + engine.sprites.count * 2);
  for (uint64_t i = 0; i < engine.bodies.count; ++i) {
    if (const Texture* t = ptrlist_at<Body>(engine.bodies, i)->texture) used.push_back(t);
  }
  for (uint64_t i = 0; i < engine.sprites.count; ++i) {
    const Sprite* sprite = ptrlist_at<Sprite>(engine.sprites, i);
    if (sprite->texture) used.push_back(sprite->texture);
    if (sprite->hover_texture) used.push_back(sprite->hover_texture);
  }
  std::sort(used.begin(), used.end());
  return used;
}

bool is_text_texture(const Texture* texture) {
  return !texture_is_pixels(texture) && texture->is_text == 1;
}

// The early pass: one sweep over the sprites, one over the textures; every text
// texture nothing shows is queued for the same re-checked destruction as a full pass.
void collect_unused_text_textures() {
  std::vector<const Texture*> used = referenced_textures();
  uint64_t queued = 0;
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    Texture* texture = ptrlist_at<Texture>(engine.textures, i);
    if (!is_text_texture(texture) || texture->keep_count != 0) continue;
    if (std::binary_search(used.begin(), used.end(), texture)) continue;
    defer_call(destroy_if_still_unused, texture);
    ++queued;
  }
  textures_after_last_pass = engine.textures.count - queued;
}

}  // namespace

void vorlath::textures_set_early_collection(bool enabled) { early_collection = enabled; }

// A kept texture counts as referenced: the game (or a sheet, and through it an animation)
// holds it without showing it.
bool vorlath::texture_is_unreferenced(const Texture* texture) {
  if (texture->keep_count != 0) return false;
  for (uint64_t i = 0; i < engine.bodies.count; ++i) {
    if (ptrlist_at<Body>(engine.bodies, i)->texture == texture) return false;
  }
  for (uint64_t i = 0; i < engine.sprites.count; ++i) {
    const Sprite* sprite = ptrlist_at<Sprite>(engine.sprites, i);
    if (sprite->texture == texture || sprite->hover_texture == texture) return false;
  }
  return true;
}

void vorlath::texture_collect_if_unreferenced(Texture* texture) {
  if (texture_is_unreferenced(texture)) defer_call(destroy_if_still_unused, texture);
}

void vorlath::textures_collect(void) {
  bulk_run(&engine.textures, [](void* texture) {
    texture_collect_if_unreferenced(static_cast<Texture*>(texture));
  });
  // Everything unused is on its way out; count growth from what will be left.
  textures_after_last_pass = engine.textures.count;
}

void vorlath::pixel_textures_collect(void) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    Texture* texture = ptrlist_at<Texture>(engine.textures, i);
    if (texture_is_pixels(texture)) texture_collect_if_unreferenced(texture);
  }
}

void vorlath::textures_collect_if_piling(void) {
  // After shutdown and a new start-up (or a pass that freed more than expected) the
  // count can lie below the mark; start counting again from there.
  if (engine.textures.count < textures_after_last_pass) {
    textures_after_last_pass = engine.textures.count;
  }
  if (!early_collection) return;
  if (engine.textures.count - textures_after_last_pass < kPileThreshold) return;
  collect_unused_text_textures();
}
