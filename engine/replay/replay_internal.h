// What the replay room's parts share: the session (replay.cpp) keeps the player's files,
// the frame count and the checksums; the recorder (recorder.cpp) and the player
// (player.cpp) are the two platforms a session may put in use; the render of a replay
// (replay_render.cpp) asks where playback is. Replay code only, its tests and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/platform/platform.h"
#include "engine/replay/replay.h"
#include "engine/replay/replay_file.h"

namespace vorlath {

constexpr int kReplayRefusedStatus = 2;
constexpr int kReplayDivergedStatus = 3;

// ---- the session ------------------------------------------------------------------
// A player's file as start-up read it.
struct ReplaySnapshot {
  char name[kReplayMaxNameLength + 1] = {};
  bool present = false;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint8_t* owned = nullptr;  // the bytes, when the recorder read them
};

// Adds a snapshot (of the kReplayMaxFiles) and gives it to be filled.
ReplaySnapshot* replay_add_snapshot(void);
// A player's file for reading from its snapshot; null when it was missing.
FILE* replay_open_snapshot(const char* name);
// The player's files: the engine's own and the ones the game added; gives their count.
uint8_t replay_player_file_names(const char* names[kReplayMaxFiles]);
// engine_frame calls so far in this session.
extern uint64_t replay_frames;
// Whether the frame ending now takes a checksum (every eighth, once per number).
bool replay_checksum_due(void);
// What a divergence would show: the sprites' and bodies' places, and the game's state.
ReplayChecksum replay_take_checksum(void);
// The game's summary for the closing line, into `text` of `size` bytes.
void replay_game_summary(char* text, size_t size);
// Reads a whole file, at most `limit` bytes (*too_large past it); a new buffer.
uint8_t* replay_read_whole(FILE* file, size_t* size, uint64_t limit, bool* too_large);
// Prints one line on stderr and ends the process with `status`.
[[noreturn]] void replay_stop(int status, const char* format, ...);
// Whether two paths name the same file (through links and other folders; also for a
// file not made yet).
bool replay_same_file(const char* a, const char* b);
// The player's file that `path` names, or null.
const char* replay_player_file_named(const char* path);

// ---- the recorder -----------------------------------------------------------------
// Reads the player's files and creates the recording at `path` with `seed` in its
// header; a path or files a recording cannot take stop the start (status 2).
void recorder_begin(const char* path, unsigned seed);
// Writes the last block and the end, and closes the file.
void recorder_finish(void);
// The recorder as a platform: SDL's readings, each written down.
const Platform* replay_recorder(void);
// What each reading adds to the recording: takes what SDL reported, writes it and gives
// it back.
uint64_t recorder_take_counter(uint64_t real);
uint64_t recorder_take_frequency(uint64_t real);
bool recorder_take_focus(bool real);
void recorder_take_window_size(int* w, int* h);
uint32_t recorder_take_mouse(uint32_t real, int* x, int* y);

// ---- the player -------------------------------------------------------------------
// Loads the recording at `path` (one that cannot be played stops the start, status 2)
// and gives its seed.
unsigned player_begin(const char* path);
// Checks the run's end against the recording and prints the closing line.
void player_finish(void);
// The player as a platform: the recorded readings instead of the machine's.
const Platform* replay_player(void);
// During playback: the frame being played and the recording's number of frames.
void replay_position(uint64_t* frame, uint64_t* frames);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
