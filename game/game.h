// The game: levels of grey boxes to click before the countdown runs out, bursting
// fragments, the level title with the best level, and the logo splash.
#pragma once
#include <cstdint>

#include "engine/base/ptrlist.h"

struct Sprite;
struct Binding;
struct ReplayState;

// A piece of a burst box, flying apart and fading out within one second.
struct Fragment {
  Sprite* sprite;  // owned
  double elapsed;  // seconds since the burst
  double vx;       // window widths per second, positive to the right
  double vy;       // window heights per second, positive downward
};

// The game's state (a single instance).
struct Game {
  uint64_t level = 0;          // 0 only before the first level and during a timeout
  uint64_t best_level = 0;     // highest level ever started
  double time_left = 0;        // seconds
  Sprite* title_sprite = nullptr;
  Sprite* timer_sprite = nullptr;
  bool level_failed = false;   // the last level change was a timeout
  double flash_time = 1000.0;  // seconds since the last level change
  bool fps_shown = false;
  PtrList boxes;               // of Sprite
  PtrList fragments;           // of Fragment
  bool splash_skipped = false;
};

extern Game game;

void game_register_fps_toggle(void);
// The "Screenshot" binding (F12): saves the picture on the screen (engine_screenshot).
void game_register_screenshot(void);
void game_toggle_fps(Binding* ignored);
void game_create_texts(void);
void game_load_best(void);
void game_save_best(void);
void game_start_level(void);
void game_box_clicked(Sprite* box);
void game_burst_box(Sprite* box);
void game_add_fragment(double left, double top, double right, double bottom, double fx,
                       double fy);
void game_update_countdown(void);
void game_update_fragments(void);
void game_update_flash(void);
// The game's per-frame work, in the loop's order: countdown, fragments, title flash. Reads
// the last frame's time (engine_frame_delta).
void game_update(void);
// The engine's frame hook while the game runs: fps_update, then game_update with the time of
// the frame just run.
void game_after_frame(void);
// Hands the game's per-frame work to the engine: game_update once (for the frame before the
// loop), then every frame step ends with game_after_frame, so the countdown runs on in the
// frames the key bind editor runs while it waits for an input.
void game_start_frames(void);
// One iteration of the game's loop: engine_frame, which ends with the game's work once
// game_start_frames has run.
void game_frame(void);
// Names "topscore.txt" as a player's file and gives replays the game's checksum and
// summary; call before engine_init.
void game_register_replay(void);
// A replay checksum's part of the game: level, boxes and their places, time left, best level.
void game_replay_state(ReplayState* state);
// "final level N, best level M" into `text` of `size` bytes.
void game_replay_summary(char* text, size_t size);

// The logo splash, run to its end.
void game_splash(void);
void splash_skip_pressed(Binding* ignored);
bool splash_blocks_pause(void);
