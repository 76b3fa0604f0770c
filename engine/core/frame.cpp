// The frame step: sixteen phases in a fixed order, the frame clock, background pacing,
// the quit flag and the drawing hooks.
#include <SDL.h>

#include <cmath>

#include "engine/audio/audio_internal.h"
#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/texture_collector.h"
#include "engine/core/viewport_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/tilemap_internal.h"
#include "engine/scene/font.h"
#include "engine/scene/scene_internal.h"

namespace {

// While the window is in the background a frame should last about this long.
constexpr double kBackgroundFrameMs = 50.0;

// Every reading goes through the platform in use: the machine's, written down while
// recording, or the recorded one during playback.
uint64_t read_counter() { return platform().counter(); }

void measure() {
  uint64_t now = read_counter();
  uint64_t elapsed = now - engine.last_counter;
  engine.frame_delta = static_cast<double>(elapsed) / static_cast<double>(platform().frequency());
  engine.last_counter = now;
  engine.collect_timer += engine.frame_delta;
}

void upkeep() {
  if (engine.collect_timer >= engine.collect_interval) {
    engine.collect_timer = 0;
    textures_collect();
    voices_sweep();
    sounds_sweep();
    return;
  }
  if (engine.collect_every_frame) pixel_textures_collect();
  textures_collect_if_piling();
}

// Only background frames sleep: what is left of 50 ms after the previous frame's work.
// A window still appearing at start-up has no focus yet either, but is not in the
// background: its first pictures are not held back.
void focus_and_pacing() {
  bool focus = platform().has_focus(engine.window);
  engine.has_focus.store(focus, std::memory_order_relaxed);
  if (focus || engine.frame_delta >= kBackgroundFrameMs / 1000.0 || engine_window_appearing()) {
    engine.pacing_delay = 0;
    return;
  }
  double left = kBackgroundFrameMs - (engine.frame_delta * 1000.0 - engine.pacing_delay);
  int16_t whole = static_cast<int16_t>(static_cast<int32_t>(std::trunc(left)));
  engine.pacing_delay = static_cast<uint8_t>(whole & 0xFF);
  platform().sleep(engine.pacing_delay);
}

// A window reporting a side of 0 (minimised on some platforms) must not make every
// window fraction divide by zero: such a side counts as one pixel. The viewport turns the
// window size into the frame's size (output pixels, or the logical size).
void take_window_size(int w, int h) { viewport_take_window_size(w, h); }

void read_window_size() {
  int w = 0, h = 0;
  platform().window_size(engine.window, &w, &h);
  take_window_size(w, h);
}

void call_hook(EngineHook hook) {
  if (!hook) return;
  hook(engine.window, engine.renderer);
  text_flush_cached();  // the hook's cached text, gathered into one call per font
}

}  // namespace

uint64_t vorlath::engine_counter_now(void) { return read_counter(); }

// Not a reading a replay keeps: the first frame reads the size again, as recorded.
void vorlath::engine_take_window_size_at_start(void) {
  int w = 0, h = 0;
  platform_sdl()->window_size(engine.window, &w, &h);
  take_window_size(w, h);
  camera_update();
}
uint32_t vorlath::engine_mouse_state(int* x, int* y) {
  return platform().mouse(x, y);
}

void engine_frame(void) {
  platform().frame_begin();
  ray_grid_forget();  // the program may have moved bodies since the last frame
  measure();                // 1
  upkeep();                 // 2
  focus_and_pacing();       // 3
  read_window_size();       // 4
  engine_dispatch_events(); // 5
  engine_watch_window_shown();
  engine_read_pointer();    // 6
  camera_update();          // 7
  particles_advance(engine.frame_delta);
  animations_advance(engine.frame_delta);
  tilemaps_advance(engine.frame_delta);
  engine_clear_frame();                   // 8
  viewport_begin_drawing();  // a logical size: the renderer scaled onto the picture
  call_hook(engine.hook_before_bodies);   // 9
  engine_draw_bodies();                   // 10
  call_hook(engine.hook_before_sprites);  // 11
  engine_draw_sprites();                  // 12
  call_hook(engine.hook_after_sprites);   // 13
  viewport_end_drawing();  // the whole output again, the bars filled
  if (engine.physics_enabled) world_update();  // 14
  engine_capture_frame();  // a screenshot, a rendered replay: before the picture goes
  SDL_RenderPresent(engine.renderer);     // 15
  run_deferred_calls();                   // 16
  platform().frame_end();
  // After the frame's checksum: the program's work belongs between two frames.
  if (engine.frame_hook) engine.frame_hook();
}

bool engine_quit_requested(void) { return engine.quit_requested; }
void engine_request_quit(Sprite*) { engine.quit_requested = true; }
void engine_cancel_quit(void) { engine.quit_requested = false; }
void engine_set_hook_before_bodies(EngineHook hook) { engine.hook_before_bodies = hook; }
void engine_set_hook_before_sprites(EngineHook hook) { engine.hook_before_sprites = hook; }
void engine_set_hook_after_sprites(EngineHook hook) { engine.hook_after_sprites = hook; }
void engine_set_frame_hook(EngineFrameHook hook) { engine.frame_hook = hook; }
bool engine_has_focus(void) { return engine.has_focus.load(std::memory_order_relaxed); }
double engine_frame_delta(void) { return engine.frame_delta; }
double engine_height_per_width(void) { return engine.height_per_width; }
void engine_set_collect_every_frame(bool every_frame) { engine.collect_every_frame = every_frame; }
void engine_set_collect_interval(double seconds) { engine.collect_interval = seconds; }
