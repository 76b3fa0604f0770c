// The engine's one seam to the machine it runs on: the clock, the window's focus and
// size, the mouse, the input events, the player's files, the window's show, the
// processor count and the controllers a device turns out to be. The frame step, event
// dispatch, start-up and the controllers read the machine only through it. Three
// implementations stand behind it: the plain one over SDL, the recorder (SDL, with every
// reading written to a recording) and the player (the readings of a recording).
// Engine code only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/platform/input_event.h"

struct SDL_Window;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace vorlath {

// A controller as the engine saw it when it was connected: opened or not, and when
// opened its SDL instance id (which its events carry), SDL controller type, name and
// mapping text. The texts are not NUL-terminated and point into the bytes they were
// read from (a recording's, or SDL's while the device is open).
struct FoundController {
  bool opened = false;
  int32_t id = -1;
  uint8_t type = 0;
  const char* name = nullptr;
  size_t name_length = 0;
  const char* mapping = nullptr;
  size_t mapping_length = 0;
};

// What the engine takes from the machine. Every member is set in each implementation.
struct Platform {
  uint64_t (*counter)(void);                      // the performance counter
  uint64_t (*frequency)(void);                    // its ticks per second
  bool (*has_focus)(SDL_Window* window);          // whether the window has input focus
  void (*window_size)(SDL_Window* window, int* w, int* h);  // in pixels
  uint32_t (*mouse)(int* x, int* y);              // position in window pixels, buttons
  // The next pending input event the engine handles; false when none is left this frame.
  bool (*poll_event)(InputEvent* event);
  void (*sleep)(uint32_t milliseconds);           // pacing of background frames
  void (*show_window)(SDL_Window* window);
  int (*cpu_count)(void);
  // A player's file for reading ("r"), as it was at start-up; null when it was missing.
  FILE* (*open_player_file)(const char* name);
  // Writes a player's file atomically; false when it was not written.
  bool (*write_player_file)(const char* name, void (*write)(FILE* stream, void* context),
                            void* context);
  // A connected device: opens it when it is a controller not open already (`is_open`
  // tells by instance id) and says what was found. The handle, or null for a device not
  // opened and for a recorded controller stood in for.
  SDL_GameController* (*open_controller)(int device_index, bool (*is_open)(int32_t id),
                                         FoundController* found);
  void (*frame_begin)(void);  // first in every engine_frame
  void (*frame_end)(void);    // last in every engine_frame, before the frame hook
  bool plays_back;            // a recording is played: nothing real reaches the game
};

// The implementation in use (the plain one until start-up picks another).
extern const Platform* platform_in_use;
inline const Platform& platform(void) { return *platform_in_use; }
// Puts an implementation in use; none: the plain one.
void platform_use(const Platform* implementation);
// The plain implementation over SDL (with the test seams below).
const Platform* platform_sdl(void);

// Start-up's first step: puts the implementation this run asks for in use (a recording
// made or played, by engine_record / engine_replay or the environment) and gives the seed
// for srand: `clock_seed`, or the recorded one. A recording that cannot be played or made
// ends the process with one line and status 2. Defined beside the recorder and player.
unsigned platform_begin(unsigned clock_seed);
// Shutdown's first step: a recording gets its end, a replay prints its summary line (or
// stops with status 3); the plain implementation is in use again.
void platform_end(void);

// ---- test seams of the plain implementation ----------------------------------------
// The platform calls through which the frame step reads time and focus and sleeps.
// Tests replace them to drive frames with exact deltas; a null member means SDL's own.
struct EngineSeams {
  uint64_t (*counter)(void);                 // SDL_GetPerformanceCounter
  uint64_t (*frequency)(void);               // SDL_GetPerformanceFrequency
  uint32_t (*window_flags)(SDL_Window*);     // SDL_GetWindowFlags
  void (*delay)(uint32_t milliseconds);      // SDL_Delay
  uint32_t (*mouse_state)(int* x, int* y);   // SDL_GetMouseState
};
// Replaces the seams; members left null use SDL's functions.
void engine_set_seams(EngineSeams seams);
// Replaces how the frame step reads the window size (SDL_GetWindowSize); none: SDL's.
// Tests use it for sizes no real window reports, such as 0.
void engine_set_window_size_seam(void (*window_size)(SDL_Window* window, int* w, int* h));
// Replaces how start-up and the window watch show the window (SDL_ShowWindow); none:
// SDL's. Tests use it to lose a show, as a window system under load may.
void engine_set_show_window_seam(void (*show)(SDL_Window* window));
// Where bulk_run reads the processor count (tests pin it); none means SDL_GetCPUCount.
void bulk_set_cpu_count_source(int (*source)(void));

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
