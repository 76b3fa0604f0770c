// A replay session: which platform a run reads from (the plain one, the recorder or the
// player), the player's files as the session keeps them, the checksums the recorder
// writes and the player compares every few frames, and the public operations. The
// recorder is in recorder.cpp, the player in player.cpp; the file's layout is described
// in engine/replay/replay.h.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/memory.h"
#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/replay/replay_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/tilemap_internal.h"
#include "engine/scene/scene_internal.h"

// Wraps the checksum being built, so a game's state hook can add named values through
// replay_state_add without seeing ReplayChecksum itself.
struct ReplayState {
  // Points at the local ReplayChecksum that replay_take_checksum is filling, which ends when that
  // function returns.
  ReplayChecksum* checksum;
};

// Reset to zero by platform_begin; replay_checksum_due reads it to decide whether the current
// frame takes a checksum.
uint64_t vorlath::replay_frames = 0;

namespace {

// Checksums fall on frames 8, 16, 24 and so on; frame 0 takes none, because replay_checksum_due
// sees it as already taken.
constexpr uint64_t kChecksumEvery = 8;  // frames
// These come before every name added through engine_add_player_file, so they fill the first two of
// the kReplayMaxFiles slots.
constexpr const char* kEngineFiles[] = {"settings.txt", "keybinds.txt"};

// Copies made by engine_record and engine_replay. When set they win over the environment, and
// platform_end frees them.
char* requested_record = nullptr;
char* requested_replay = nullptr;
char added_names[kReplayMaxFiles][kReplayMaxNameLength + 1];
uint8_t added_count = 0;
void (*state_hook)(ReplayState*) = nullptr;
void (*summary_hook)(char*, size_t) = nullptr;

ReplaySnapshot snapshots[kReplayMaxFiles];
uint8_t snapshot_count = 0;
// The frame number whose checksum was last taken, so that each number is checked at most once even
// when frames nest.
uint64_t last_checksum_frame = 0;

const ReplaySnapshot* find_snapshot(const char* name) {
  for (uint8_t i = 0; i < snapshot_count; ++i)
    if (strcmp(snapshots[i].name, name) == 0) return &snapshots[i];
  return nullptr;
}

void release_snapshots() {
  // Each owned buffer is freed before every slot is wiped, so the next session starts with no
  // snapshots.
  for (uint8_t i = 0; i < snapshot_count; ++i) free(snapshots[i].owned);
  for (ReplaySnapshot& s : snapshots) s = ReplaySnapshot{};
  snapshot_count = 0;
}

void add_check(ReplayChecksum* sum, const char* name, uint64_t value) {
  size_t length = name ? strlen(name) : 0;
  // Checks past kReplayMaxChecks, and names that are null, empty or longer than
  // kReplayMaxCheckName, are dropped without notice.
  if (sum->count >= kReplayMaxChecks || length == 0 || length > kReplayMaxCheckName) return;
  memcpy(sum->names[sum->count], name, length + 1);
  sum->values[sum->count++] = value;
}

FILE* open_bytes(const uint8_t* bytes, size_t size) {
  static char empty[1];
  // An empty snapshot gets a static one-byte buffer instead of its own pointer. fmemopen reads in
  // place, so the bytes must stay allocated until the stream is closed.
  void* buffer = size ? const_cast<uint8_t*>(bytes) : static_cast<void*>(empty);
  return fmemopen(buffer, size, "r");
}

// The folder a path lies in and its last part ("." and the path for a bare name).
void split_path(const char* path, std::string* folder, std::string* last) {
  // Examples: "a/b/c" gives "a/b" and "c", "/x" gives "/" and "x", and "c" gives "." and "c".
  const std::string p = path;
  const size_t slash = p.find_last_of('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  *last = slash == std::string::npos ? p : p.substr(slash + 1);
}

char* copy_path(const char* path) {
  if (!path) return nullptr;
  size_t n = strlen(path) + 1;
  char* copy = static_cast<char*>(mem_realloc(nullptr, n));
  memcpy(copy, path, n);
  return copy;
}

const char* chosen(const char* requested, const char* variable) {
  // An explicit request wins. An environment variable that is set but empty counts as unset.
  if (requested) return requested;
  const char* value = getenv(variable);
  return value && *value ? value : nullptr;
}

}  // namespace

// ---- what the recorder and the player share ---------------------------------------------

void vorlath::replay_stop(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stdout);
  exit(status);
}

ReplaySnapshot* vorlath::replay_add_snapshot(void) { return &snapshots[snapshot_count++]; }

FILE* vorlath::replay_open_snapshot(const char* name) {
  const ReplaySnapshot* s = find_snapshot(name);
  // Null both for a name that has no snapshot and for a file that was missing when its snapshot
  // was taken.
  if (!s || !s->present) return nullptr;
  return open_bytes(s->bytes, s->size);
}

uint8_t vorlath::replay_player_file_names(const char* names[kReplayMaxFiles]) {
  uint8_t count = 0;
  for (const char* name : kEngineFiles) names[count++] = name;
  // The order is the engine files, then the added names in the order they were added, stopping at
  // kReplayMaxFiles.
  for (uint8_t i = 0; i < added_count && count < kReplayMaxFiles; ++i) names[count++] = added_names[i];
  return count;
}

bool vorlath::replay_checksum_due(void) {
  // Example: at frame 16 the first call returns true and stores 16. A nested frame that ends later
  // with the same number gets false.
  if (replay_frames % kChecksumEvery != 0 || replay_frames == last_checksum_frame) return false;
  last_checksum_frame = replay_frames;
  return true;
}

ReplayChecksum vorlath::replay_take_checksum(void) {
  ReplayChecksum sum;
  // Each part hashes its element count first, so lists of different lengths differ even when their
  // shared elements match.
  uint64_t hash = replay_hash_bytes(replay_hash_start(), &engine.sprites.count, 8);
  for (uint64_t i = 0; i < engine.sprites.count; ++i) {
    const Sprite* s = ptrlist_at<Sprite>(engine.sprites, i);
    // Only position, size, layer and visibility enter the hash, so other sprite fields cannot
    // change the checksum.
    const double place[4] = {s->x, s->y, s->w, s->h};
    const uint8_t flags[2] = {s->layer, static_cast<uint8_t>(s->visible)};
    hash = replay_hash_bytes(hash, place, sizeof place);
    hash = replay_hash_bytes(hash, flags, sizeof flags);
  }
  add_check(&sum, "sprites", hash);
  hash = replay_hash_bytes(replay_hash_start(), &engine.bodies.count, 8);
  for (uint64_t i = 0; i < engine.bodies.count; ++i) {
    const Body* b = ptrlist_at<Body>(engine.bodies, i);
    // Bodies are hashed in list order, so reordering the list changes the hash even when every
    // body's values are unchanged.
    const double place[5] = {b->x, b->y, b->angle, b->vx, b->vy};
    hash = replay_hash_bytes(hash, place, sizeof place);
  }
  add_check(&sum, "bodies", hash);
  // Only a run with animations has this part, so a run without any checks as before.
  if (animations_count() != 0) add_check(&sum, "animations", animations_hash(replay_hash_start()));
  if (particles_emitter_count() != 0)
    add_check(&sum, "particles", particles_hash(replay_hash_start()));
  if (tilemaps_animated_count() != 0)
    add_check(&sum, "tile animations", tilemaps_hash(replay_hash_start()));
  if (state_hook) {
    ReplayState state{&sum};
    state_hook(&state);
  }
  return sum;
}

void vorlath::replay_game_summary(char* text, size_t size) {
  // The text starts empty, so a missing hook gives no summary. The last byte is forced to NUL
  // whatever the hook wrote.
  text[0] = 0;
  if (summary_hook) summary_hook(text, size);
  text[size - 1] = 0;
}

uint8_t* vorlath::replay_read_whole(FILE* file, size_t* size, uint64_t limit, bool* too_large) {
  ReplayBuffer buffer;
  // Reads in 64 KiB chunks. A chunk that would take the total past `limit` is not kept, and
  // *too_large reports the cut.
  uint8_t chunk[65536];
  size_t n;
  *too_large = false;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (buffer.size + n > limit) {
      *too_large = true;
      break;
    }
    replay_put_bytes(&buffer, chunk, n);
  }
  *size = buffer.size;
  // The buffer's memory passes to the caller.
  return buffer.bytes;
}

// The same device and inode once every link is followed, or, for a file not made yet,
// the same name in the same folder.
bool vorlath::replay_same_file(const char* a, const char* b) {
  struct stat sa {}, sb {};
  const bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
  // If either path exists, both must exist and share device and inode. One existing and the other
  // not means they are different files.
  if (has_a || has_b) return has_a && has_b && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::string folder_a, last_a, folder_b, last_b;
  split_path(a, &folder_a, &last_a);
  split_path(b, &folder_b, &last_b);
  // If neither exists, the last parts must match and the folders must pass this same test and
  // exist. Example: a missing "saves/x.txt" and "./saves/x.txt" both end in "x.txt", and "saves"
  // and "./saves" stat to one folder.
  return last_a == last_b && replay_same_file(folder_a.c_str(), folder_b.c_str()) &&
         stat(folder_a.c_str(), &sa) == 0;
}

const char* vorlath::replay_player_file_named(const char* path) {
  static const char* names[kReplayMaxFiles];
  const uint8_t count = replay_player_file_names(names);
  // Maps a path, however it is spelt, to the listed player's file it names.
  for (uint8_t i = 0; i < count; ++i)
    if (replay_same_file(path, names[i])) return names[i];
  return nullptr;
}

// ---- the session's start and end ----------------------------------------------------------

unsigned vorlath::platform_begin(unsigned clock_seed) {
  // Both paths are resolved first, so a run that asks for both is refused before anything starts.
  const char* record_path = chosen(requested_record, "VORLATH_RECORD");
  const char* replay_path = chosen(requested_replay, "VORLATH_REPLAY");
  // The counters are reset so that a later session in the same process numbers its frames and
  // checksums from zero.
  replay_frames = 0;
  last_checksum_frame = 0;
  if (record_path && replay_path)
    replay_stop(kReplayRefusedStatus, "vorlath: a run either records or replays, not both");
  if (replay_path) {
    // A replay returns the recorded seed instead of clock_seed, so the game draws the same random
    // numbers as the recorded run.
    const unsigned seed = player_begin(replay_path);
    render_begin(replay_path);
    // A replay takes no input: Ctrl+C ends it at once instead of becoming an event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    platform_use(replay_player());
    return seed;
  }
  if (chosen(nullptr, "VORLATH_RENDER"))
    fprintf(stderr, "vorlath: VORLATH_RENDER is ignored: it renders a replay (VORLATH_REPLAY)\n");
  if (record_path) {
    // The recorder gets clock_seed, and the same value is returned, so the game uses the seed the
    // file holds.
    recorder_begin(record_path, clock_seed);
    platform_use(replay_recorder());
  }
  return clock_seed;
}

void vorlath::platform_end(void) {
  // These checks look at the platform in use, so they must run before platform_use(nullptr) clears
  // it.
  if (engine_is_recording()) recorder_finish();
  if (engine_is_replaying()) player_finish();
  release_snapshots();
  platform_use(nullptr);
  // With the requests freed, the next session falls back to the environment unless it is asked
  // again.
  free(requested_record);
  free(requested_replay);
  requested_record = requested_replay = nullptr;
}

// ---- public operations ----------------------------------------------------------------

void engine_record(const char* path) {
  // A null path clears an earlier request, because copy_path returns null for it.
  free(requested_record);
  requested_record = copy_path(path);
}

void engine_replay(const char* path) {
  free(requested_replay);
  requested_replay = copy_path(path);
}

// Compares the installed platform with the recorder's, so the answer follows what platform_begin
// chose.
bool engine_is_recording(void) { return platform_in_use == replay_recorder(); }
bool engine_is_replaying(void) { return platform_in_use == replay_player(); }

void engine_add_player_file(const char* name) {
  // Null, empty and over-long names are ignored, and so are names already added.
  if (!name || !*name || strlen(name) > kReplayMaxNameLength) return;
  for (uint8_t i = 0; i < added_count; ++i)
    if (strcmp(added_names[i], name) == 0) return;
  // Refuses a name once the two engine files and the added names together would exceed
  // kReplayMaxFiles.
  if (added_count + 2 >= kReplayMaxFiles) return;
  snprintf(added_names[added_count++], sizeof added_names[0], "%s", name);
}

// Goes through the current platform, so the plain one, the recorder and the player each decide
// what opening means.
FILE* engine_open_player_file(const char* name) { return platform().open_player_file(name); }

bool engine_write_player_file(const char* name, void (*write)(FILE*, void*), void* context) {
  return platform().write_player_file(name, write, context);
}

void replay_set_state_hook(void (*hook)(ReplayState*)) { state_hook = hook; }
void replay_set_summary_hook(void (*hook)(char*, size_t)) { summary_hook = hook; }
void replay_state_add(ReplayState* state, const char* name, uint64_t value) {
  if (state) add_check(state->checksum, name, value);
}

// The 64-bit FNV offset basis.
uint64_t replay_hash_start(void) { return 0xcbf29ce484222325ull; }
uint64_t replay_hash_bytes(uint64_t hash, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // Each byte is xored in before the multiply by the 64-bit FNV prime, so the same bytes in the
  // same order give the same hash.
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}
