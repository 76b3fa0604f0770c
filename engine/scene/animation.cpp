// Frame animations: the list of live animations, their advance by the frame step's time,
// the frame they show on their sprite and body, and their end callbacks.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/memory.h"
#include "engine/core/engine_internal.h"
#include "engine/replay/replay.h"
#include "engine/core/workers.h"
#include "engine/physics/physics.h"
#include "engine/scene/animation.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/sheet.h"
#include "engine/scene/sprite.h"

namespace {

std::vector<Animation*> live;

bool is_live(const Animation* animation) {
  for (const Animation* a : live) {
    if (a == animation) return true;
  }
  return false;
}

// The sprite and the body show the frame at the animation's position.
void show(const Animation* a) {
  if (!a->sheet) return;
  const TextureRegion region = a->sheet->frames[a->frames[a->position]];
  if (a->sprite) {
    a->sprite->texture = a->sheet->texture;
    a->sprite->source = region;
  }
  if (a->body) {
    a->body->texture = a->sheet->texture;
    a->body->source = region;
  }
}

// Runs on the main thread at the end of the frame in which the animation ended; skipped
// when the animation has been destroyed (or its end taken back by animation_set_frame).
void run_end_callback(void* argument) {
  Animation* a = static_cast<Animation*>(argument);
  if (!is_live(a) || !a->end_pending) return;
  a->end_pending = false;
  if (a->on_end) a->on_end(a);
}

// Moves the animation on by `steps` frames of its mode.
void step(Animation* a, uint64_t steps) {
  const uint64_t count = a->frame_count;
  switch (a->mode) {
    case ANIMATION_ONCE: {
      if (a->ended) return;
      const uint64_t to = a->position + steps;
      if (to < count) {
        a->position = static_cast<uint32_t>(to);
        return;
      }
      a->position = static_cast<uint32_t>(count - 1);
      a->ended = true;
      a->elapsed = 0;
      a->end_pending = true;
      defer_call(run_end_callback, a);
      return;
    }
    case ANIMATION_BACK_AND_FORTH: {
      if (count < 2) return;
      const uint64_t round = 2 * (count - 1);
      const uint64_t phase = (a->phase + steps % round) % round;
      a->phase = static_cast<uint32_t>(phase);
      a->position = static_cast<uint32_t>(phase < count ? phase : round - phase);
      return;
    }
    default:
      a->position = static_cast<uint32_t>((a->position + steps % count) % count);
      return;
  }
}

void advance(Animation* a, double seconds) {
  if (!a->sheet || a->paused || a->ended || !(a->fps > 0) || !std::isfinite(a->fps)) return;
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  a->elapsed += seconds;
  const double whole = std::floor(a->elapsed * a->fps);
  if (whole < 1) return;
  // Far more steps than any frame list has come round to the same frame; 2^40 is a
  // whole number of rounds of no list, but any count of them lands on a real frame.
  const uint64_t steps = whole > 1099511627776.0 ? 1099511627776ull : static_cast<uint64_t>(whole);
  a->elapsed -= whole / a->fps;
  if (!(a->elapsed >= 0)) a->elapsed = 0;
  step(a, steps);
}

void remove_live(Animation* animation) {
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == animation) {
      live.erase(it);
      return;
    }
  }
}

}  // namespace

Animation* animation_create(const Sheet* sheet, const uint32_t* frames, uint32_t count,
                            double fps, uint8_t mode) {
  if (!sheet) return nullptr;
  if (!frames) count = sheet->frame_count;
  if (count == 0) return nullptr;
  for (uint32_t i = 0; frames && i < count; ++i) {
    if (frames[i] >= sheet->frame_count) return nullptr;
  }
  Animation* a = new (mem_alloc(sizeof(Animation))) Animation{};
  a->frames = static_cast<uint32_t*>(mem_realloc(nullptr, sizeof(uint32_t) * count));
  for (uint32_t i = 0; i < count; ++i) a->frames[i] = frames ? frames[i] : i;
  a->frame_count = count;
  a->sheet = sheet;
  a->fps = fps;
  a->mode = mode;
  live.push_back(a);
  return a;
}

void animation_destroy(Animation* animation) {
  if (!animation) return;
  remove_live(animation);
  free(animation->frames);
  free(animation);
}

void animation_set_paused(Animation* animation, bool paused) { animation->paused = paused; }

void animation_set_frame(Animation* animation, uint32_t position) {
  if (position >= animation->frame_count) position = animation->frame_count - 1;
  animation->position = position;
  animation->phase = position;
  animation->elapsed = 0;
  animation->ended = false;
  animation->end_pending = false;
  show(animation);
}

void animation_set_fps(Animation* animation, double fps) { animation->fps = fps; }

uint32_t animation_current_frame(const Animation* animation) {
  return animation->frames[animation->position];
}

void vorlath::animations_advance(double seconds) {
  for (Animation* a : live) {
    advance(a, seconds);
    show(a);
  }
}

uint64_t vorlath::animations_hash(uint64_t hash) {
  for (const Animation* a : live) {
    const uint32_t frame = animation_current_frame(a);
    hash = replay_hash_bytes(hash, &frame, sizeof frame);
  }
  return hash;
}

uint64_t vorlath::animations_count(void) { return live.size(); }

void vorlath::animations_forget_sprite(const Sprite* sprite) {
  for (Animation* a : live) {
    if (a->sprite == sprite) a->sprite = nullptr;
  }
}

void vorlath::animations_forget_body(const Body* body) {
  for (Animation* a : live) {
    if (a->body == body) a->body = nullptr;
  }
  // The scene's one word from a body being destroyed: emitters following it hear it too.
  emitters_forget_body(body);
}

void vorlath::animations_forget_sheet(const Sheet* sheet) {
  for (Animation* a : live) {
    if (a->sheet == sheet) a->sheet = nullptr;
  }
}

void vorlath::animations_destroy_all(void) {
  while (!live.empty()) animation_destroy(live.back());
  std::vector<Animation*>().swap(live);
}
