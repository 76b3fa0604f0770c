// Bulk jobs on worker threads, calls deferred to the end of the frame on the main
// thread, and the texture collector that frees the textures nothing points at.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

int cpu_count() { return platform().cpu_count(); }

void run_range(void** items, uint64_t count, BulkFunction fn) {
  for (uint64_t i = 0; i < count; ++i) fn(items[i]);
}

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

void bulk_run(const PtrList* list, BulkFunction fn) {
  if (!list || list->count == 0) return;
  uint64_t count = list->count;
  // A machine that reports no processors still has the one this code runs on.
  int cpus = cpu_count();
  uint64_t workers = cpus < 1 ? 1 : static_cast<uint64_t>(cpus);
  if (count < workers) workers = count;
  uint64_t range = count / workers + 1;

  BulkJob* jobs = static_cast<BulkJob*>(mem_alloc(static_cast<uint32_t>(sizeof(BulkJob) * workers)));
  SDL_Thread** threads =
      static_cast<SDL_Thread**>(mem_alloc(static_cast<uint32_t>(sizeof(SDL_Thread*) * workers)));
  for (uint64_t i = 0; i < workers; ++i) {
    threads[i] = nullptr;
    uint64_t start = i * range;
    if (start >= count) continue;
    jobs[i] = BulkJob{list->items + start, std::min(range, count - start), fn};
    threads[i] = SDL_CreateThread(bulk_worker, "quernBulk", &jobs[i]);
    if (!threads[i]) run_range(jobs[i].items, jobs[i].count, fn);
  }
  for (uint64_t i = 0; i < workers; ++i) {
    if (threads[i]) SDL_WaitThread(threads[i], nullptr);
  }
  free(threads);
  free(jobs);
}

int vorlath::bulk_worker(void* data) {
  const BulkJob* job = static_cast<const BulkJob*>(data);
  run_range(job->items, job->count, job->function);
  return 0;
}

void defer_call(DeferredFunction fn, void* argument) {
  DeferredCall* call = static_cast<DeferredCall*>(mem_alloc(sizeof(DeferredCall)));
  call->function = fn;
  call->argument = argument;
  SDL_LockMutex(engine.engine_mutex);
  ptrlist_append(&engine.deferred_calls, call);
  SDL_UnlockMutex(engine.engine_mutex);
}

namespace {

// Takes the oldest queued call off the queue, or none when it is empty. Taken slots are
// cleared and skipped by keeping the index of the first untaken one, so a long queue is
// never shifted down; the list is emptied once everything in it has been taken.
DeferredCall* take_oldest_call() {
  SDL_LockMutex(engine.engine_mutex);
  PtrList& queue = engine.deferred_calls;
  DeferredCall* call = nullptr;
  if (engine.deferred_taken < queue.count) {
    call = ptrlist_at<DeferredCall>(queue, engine.deferred_taken);
    queue.items[engine.deferred_taken++] = nullptr;
  }
  if (engine.deferred_taken == queue.count && queue.count != 0) {
    ptrlist_clear(&queue, nullptr);
    engine.deferred_taken = 0;
  }
  SDL_UnlockMutex(engine.engine_mutex);
  return call;
}

}  // namespace

// Each call is taken off the queue before it runs and runs without the lock held. A
// call may run frames of its own (a modal message from a collision callback): the
// inner passes go on with the calls after it and never meet it again, and worker
// threads of the collector queueing in those frames never wait on this thread. Calls
// queued meanwhile join the end of the same queue, so the order stays oldest first.
void vorlath::run_deferred_calls(void) {
  while (DeferredCall* call = take_oldest_call()) {
    call->function(call->argument);
    free(call);
  }
}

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
