// The engine-wide state and the internal entry points of the frame phases.
// Engine and test code only: games use engine/core/engine.h.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdint>

#include "engine/base/ptrlist.h"
#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/base/ptrlist.h"

struct Slider;
struct TextBox;
struct Texture;

namespace vorlath {

// The single engine instance's members, grouped by owner.
struct Engine {
  // start-up and settings
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  TTF_Font* font = nullptr;
  bool fullscreen = false;
  bool vsync = false;
  std::atomic<bool> mute_while_away{true};
  std::atomic<double> master_volume{1.0};
  SDL_mutex* engine_mutex = nullptr;
  void* contact_points = nullptr;  // 16 points of two doubles, for the collision code

  // frame timing and pacing
  uint64_t last_counter = 0;
  double frame_delta = 0;
  double collect_timer = 0;
  double collect_interval = 20.0;
  bool collect_every_frame = false;
  std::atomic<bool> has_focus{true};
  uint8_t pacing_delay = 0;
  double height_per_width = 0;
  bool quit_requested = false;
  EngineHook hook_before_bodies = nullptr;
  EngineHook hook_before_sprites = nullptr;
  EngineHook hook_after_sprites = nullptr;
  EngineFrameHook frame_hook = nullptr;
  bool physics_enabled = false;
  int32_t frame_w = 0;
  int32_t frame_h = 0;

  // input state
  double mouse_x = 0.5;
  double mouse_y = 0.5;
  TextBox* active_text_box = nullptr;
  Slider* active_slider = nullptr;

  // engine-wide lists
  PtrList textures;
  PtrList sprites;
  PtrList sliders;
  PtrList text_boxes;
  PtrList deferred_calls;          // slots before deferred_taken are taken (null)
  uint64_t deferred_taken = 0;     // guarded by engine_mutex, as is deferred_calls
  PtrList bodies;

  // camera
  double camera_centre_x = 0, camera_centre_y = 0;
  double view_size = 10.0;
  uint8_t fit_mode = 3;
  double view_w = 0, view_h = 0;
  double mouse_world_x = 0, mouse_world_y = 0;

  // physics world
  uint8_t gravity_mode = 1;
  double gravity_strength = -9.8;
  double gravity_angle = 90.0;
  bool fixed_step_enabled = true;
  double fixed_step = 1.0 / 120;
  double step_accumulator = 0;
  uint64_t contact_count = 0;

  // FPS counter
  Sprite* fps_sprite = nullptr;
  double fps = 0;
  double fps_window_time = 0;
  uint64_t fps_window_frames = 0;
  uint64_t total_frames = 0;
  double total_time = 0;
};

extern Engine engine;

// Called by the frame step after its events: while the window system has not yet put the
// window on the screen (exposed it) a while after start-up, shows it again, and ends
// with the fatal-error box when several attempts have not brought it up. Does nothing
// once the window has been exposed, and nothing on video drivers without a screen.
void engine_watch_window_shown(void);
// True while the window is being watched and has not yet been seen on the screen: a
// window that is still appearing is not in the background, so its frames are not paced.
bool engine_window_appearing(void);
// A relative asset path in the program's folder, for a second try after the working
// directory: a new string, or none for an absolute or empty path or an unknown folder.
char* engine_path_beside_program(const char* path);
// Frees the answer of engine_player_folder (shutdown).
void engine_release_player_folder(void);
// The performance counter through the platform.
uint64_t engine_counter_now(void);
// Start-up's reading of the window size (phase 4, not a reading a replay keeps) and of the camera's
// view (phase 7), so that both hold from engine_init on.
void engine_take_window_size_at_start(void);
// The mouse position in window pixels through the platform.
uint32_t engine_mouse_state(int* x, int* y);

// Reads a settings file into the engine's settings (all six fields or none) and gives the
// window size it names in pixels, 1280 by 720 when it names none.
void settings_read_file(const char* path, int* width, int* height);
// The window a settings file's first line asks for, each side cut to 16 bits as start-up
// takes it (a side of 0 or over 16384 then gives the default size instead); false, with
// nothing written, when the line does not convert. Reads from the stream's position on.
bool settings_window_size(FILE* file, int* width, int* height);

// This build's identity, which recordings keep: the version and a hash of the sources of
// the engine, the menus and the game ("1.0.0-3f2a9c1b7d4e"). A static text.
const char* engine_build_identity(void);

// Everything engine_shutdown does except ending the process; resets every member so
// that engine_init can run again (tests bring the engine up and down many times).
void engine_release_all(void);

// Phase 5: handles every pending event.
void engine_dispatch_events(void);
// Phase 6: reads the mouse and feeds a dragged slider.
void engine_read_pointer(void);
// A press of mouse button b where the mouse position is now, handled as a button-down
// event there (sprite click, bindings, text box); the controller's pointer clicks so.
void engine_pointer_press(uint8_t button);
// A release of mouse button b at the mouse position (ends a slider drag, bindings).
void engine_pointer_release(uint8_t button);
// Phase 7: the camera's view extents and the mouse's world position.
void camera_update(void);
// Phase 8: clears the frame to the clear colour (engine_set_clear_colour); with a logical
// size only the picture takes it and the bars start transparent black.
void engine_clear_frame(void);
// Phase 10: draws every body, back layer first.
void engine_draw_bodies(void);
// Phase 12: draws every visible sprite, back layer first, list order within a layer.
void engine_draw_sprites(void);
// Draws one sprite (the per-sprite part of phase 12).
void engine_draw_sprite(Sprite* sprite);
// Whether runs of sprites may be drawn by one geometry call on the OpenGL renderers (on by
// default); off draws every sprite with a copy of its own.
void render_set_batching(bool enabled);
// How many sprites the last pass drew through a batch.
uint64_t render_batched_sprites(void);
// Whether batches may be drawn from the engine's own vertex buffer on the OpenGL renderers
// (on by default); off sends them through SDL_RenderGeometry.
void render_set_own_vertex_buffer(bool enabled);
// How many sprites the last pass drew from the engine's own vertex buffer.
uint64_t render_own_buffer_sprites(void);
// Renews the FPS readout's "FPS: %u" text; only while it is shown.
void fps_refresh_text(void);

// ---- bulk jobs and deferred calls -----------------------------------------------------
// One worker's share of a bulk job.
struct BulkJob {
  void** items;          // first slot of this worker's range
  uint64_t count;        // elements in the range
  BulkFunction function;
};

// A call queued for the main thread.
struct DeferredCall {
  DeferredFunction function;
  void* argument;
};

// The worker thread's function (data is a BulkJob).
int bulk_worker(void* job);
// Phase 16: runs and releases every queued call, oldest first (main thread).
void run_deferred_calls(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
