// Frame counting in windows of at least one second, and the readout: a black box in
// the top-left corner whose "FPS: %u" text is renewed when a window closes.
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/core/fps.h"
#include "engine/scene/scene.h"

namespace {

constexpr double kWindowSeconds = 1.0;
constexpr uint32_t kTextColour = 0xFFFFFFFF;

}  // namespace

void fps_update(void) {
  double delta = engine.frame_delta;
  engine.fps_window_time += delta;
  engine.total_time += delta;
  ++engine.fps_window_frames;
  ++engine.total_frames;
  if (engine.fps_window_time < kWindowSeconds) return;
  engine.fps = static_cast<double>(engine.fps_window_frames) / engine.fps_window_time;
  if (engine.fps_sprite) fps_refresh_text();
  // What the window ran over one second is dropped, not carried into the next one.
  engine.fps_window_frames = 0;
  engine.fps_window_time = 0;
}

double fps_current(void) { return engine.fps; }

// Before any frame there is no rate to speak of: 0 rather than 0 / 0.
double fps_average(void) {
  if (engine.total_time <= 0) return 0;
  return static_cast<double>(engine.total_frames) / engine.total_time;
}

void fps_show(void) {
  if (engine.fps_sprite) return;
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite->x = 0;
  sprite->y = 0;
  sprite->w = 0.1;
  sprite->h = 0.05;
  sprite->layer = 0;
  sprite->fill = Colour{0, 0, 0, 255};
  sprite->outline = Colour{255, 255, 255, 255};
  engine.fps_sprite = sprite;
  fps_refresh_text();
}

void fps_hide(void) {
  if (!engine.fps_sprite) return;
  sprite_destroy(engine.fps_sprite);
  engine.fps_sprite = nullptr;
}

void fps_set_shown(bool shown) {
  if (shown) {
    fps_show();
  } else {
    fps_hide();
  }
}

void vorlath::fps_refresh_text(void) {
  if (!engine.fps_sprite) return;
  uint32_t shown = static_cast<uint32_t>(round_half_away(engine.fps));
  char* text = string_format("FPS: %u", shown);
  engine.fps_sprite->texture = texture_from_text(text, kTextColour);
  free(text);
}
