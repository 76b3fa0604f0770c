// The engine's side of replays: the calls the frame step, event dispatch, start-up and
// shutdown make so that a session can be recorded and played back. Engine code only.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "engine/core/replay.h"

namespace vorlath {

struct ReplayPad;

constexpr uint8_t kReplayOff = 0;
constexpr uint8_t kReplayRecording = 1;
constexpr uint8_t kReplayPlaying = 2;
// What this run does with replays; set by replay_begin, back to off by replay_finish.
extern uint8_t replay_mode;

// engine_init's first step: starts recording or loads the recording to play (a file that
// cannot be played ends the process with one line and status 2). Returns the seed for
// srand: `clock_seed`, or the recorded one during playback.
unsigned replay_begin(unsigned clock_seed);
// engine_release_all's first step: a recording gets its last block and its end; a replay
// prints its summary line (or stops with status 3 when the end differs).
void replay_finish(void);

// The seams: each takes what the platform reported and gives what the engine should use
// (while recording the same, written down; during playback the recorded value).
uint64_t replay_take_counter(uint64_t real);
uint64_t replay_take_frequency(uint64_t real);
uint32_t replay_take_window_flags(uint32_t real);
void replay_take_window_size(int* w, int* h);
uint32_t replay_take_mouse(uint32_t real, int* x, int* y);
// SDL_PollEvent for event dispatch: during playback the recorded events.
int replay_poll_event(SDL_Event* event);
// Whether playback stands in for the recorded controllers, so that the machine's own
// are never asked (a recording that holds what each connected controller was).
bool replay_stands_in_controllers(void);
// A device reported as connected: while recording, what the engine found (`pad`) is
// written down; when playback stands in, *pad becomes the recorded one. Otherwise
// nothing happens.
void replay_take_controller(ReplayPad* pad);
// Whether two paths name the same file (through links and other folders; also for a
// file not made yet).
bool replay_same_file(const char* a, const char* b);
// The player's file that `path` names, or null.
const char* replay_player_file_named(const char* path);
// During playback: the frame being played and the recording's number of frames.
void replay_position(uint64_t* frame, uint64_t* frames);
// Called first and last in every engine_frame.
void replay_frame_begin(void);
void replay_frame_end(void);

inline uint64_t replay_counter(uint64_t real) {
  return replay_mode ? replay_take_counter(real) : real;
}
inline uint64_t replay_frequency(uint64_t real) {
  return replay_mode ? replay_take_frequency(real) : real;
}
inline uint32_t replay_window_flags(uint32_t real) {
  return replay_mode ? replay_take_window_flags(real) : real;
}
inline void replay_window_size(int* w, int* h) {
  if (replay_mode) replay_take_window_size(w, h);
}
inline uint32_t replay_mouse(uint32_t real, int* x, int* y) {
  return replay_mode ? replay_take_mouse(real, x, y) : real;
}
// Whether the frame step may sleep for pacing (never during playback).
inline bool replay_may_sleep(void) { return replay_mode != kReplayPlaying; }

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
