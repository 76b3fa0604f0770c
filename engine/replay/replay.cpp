// Recording a play session and playing it back frame for frame: the recorder behind the
// engine's seams, the player that feeds a recording through them instead, the
// checksums both take every few frames, and the player's files as the recording keeps
// them. The file's layout is described in engine/core/replay.h.
#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/atomic_file.h"
#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/replay_file.h"
#include "engine/core/replay_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

struct ReplayState {
  ReplayChecksum* checksum;
};

uint8_t vorlath::replay_mode = kReplayOff;

namespace {

constexpr uint64_t kChecksumEvery = 8;  // frames
// Pending blocks go to the file at the first frame a second after the last write, or
// when this many bytes wait.
constexpr size_t kFlushBytes = 1 << 18;
constexpr int kRefusedStatus = 2;
constexpr int kDivergedStatus = 3;
constexpr const char* kEngineFiles[] = {"settings.txt", "keybinds.txt"};

// A player's file as start-up read it.
struct Snapshot {
  char name[kReplayMaxNameLength + 1] = {};
  bool present = false;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint8_t* owned = nullptr;  // the bytes, when the recorder read them
};

struct Recorder {
  FILE* out = nullptr;
  ReplayBuffer block;    // records of the block being filled
  ReplayBuffer pending;  // whole blocks not yet written
  uint64_t frequency = 0;
  uint64_t counter = 0;  // the last counter reading
  uint64_t last_write = 0;
  int64_t w = -1, h = -1;
  int64_t mouse_x = 0, mouse_y = 0;
  uint64_t buttons = 0;
  bool have_mouse = false;
  bool pads = false;           // a controller record waits or was written
  bool format_raised = false;  // the file says format 2
};

struct Player {
  ReplayRecording recording;
  size_t pos = 0;
  uint64_t counter = 0;
  int64_t w = 0, h = 0;
  int64_t mouse_x = 0, mouse_y = 0;
  uint64_t buttons = 0;
  uint64_t checks = 0;   // checksums compared
  bool ended = false;    // the run has read past the last whole block
};

char* requested_record = nullptr;
char* requested_replay = nullptr;
char added_names[kReplayMaxFiles][kReplayMaxNameLength + 1];
uint8_t added_count = 0;
void (*state_hook)(ReplayState*) = nullptr;
void (*summary_hook)(char*, size_t) = nullptr;

Snapshot snapshots[kReplayMaxFiles];
uint8_t snapshot_count = 0;
uint64_t frames = 0;  // engine_frame calls so far
uint64_t last_checksum_frame = 0;
Recorder recorder;
Player player;

// ---- shared ---------------------------------------------------------------------

[[noreturn]] void stop(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stdout);
  exit(status);
}

const Snapshot* find_snapshot(const char* name) {
  for (uint8_t i = 0; i < snapshot_count; ++i)
    if (strcmp(snapshots[i].name, name) == 0) return &snapshots[i];
  return nullptr;
}

void release_snapshots() {
  for (uint8_t i = 0; i < snapshot_count; ++i) free(snapshots[i].owned);
  for (Snapshot& s : snapshots) s = Snapshot{};
  snapshot_count = 0;
}

void add_check(ReplayChecksum* sum, const char* name, uint64_t value) {
  size_t length = name ? strlen(name) : 0;
  if (sum->count >= kReplayMaxChecks || length == 0 || length > kReplayMaxCheckName) return;
  memcpy(sum->names[sum->count], name, length + 1);
  sum->values[sum->count++] = value;
}

// What a divergence would show: the sprites' and bodies' places, and the game's state.
ReplayChecksum take_checksum() {
  ReplayChecksum sum;
  uint64_t hash = replay_hash_bytes(replay_hash_start(), &engine.sprites.count, 8);
  for (uint64_t i = 0; i < engine.sprites.count; ++i) {
    const Sprite* s = ptrlist_at<Sprite>(engine.sprites, i);
    const double place[4] = {s->x, s->y, s->w, s->h};
    const uint8_t flags[2] = {s->layer, static_cast<uint8_t>(s->visible)};
    hash = replay_hash_bytes(hash, place, sizeof place);
    hash = replay_hash_bytes(hash, flags, sizeof flags);
  }
  add_check(&sum, "sprites", hash);
  hash = replay_hash_bytes(replay_hash_start(), &engine.bodies.count, 8);
  for (uint64_t i = 0; i < engine.bodies.count; ++i) {
    const Body* b = ptrlist_at<Body>(engine.bodies, i);
    const double place[5] = {b->x, b->y, b->angle, b->vx, b->vy};
    hash = replay_hash_bytes(hash, place, sizeof place);
  }
  add_check(&sum, "bodies", hash);
  // Only a run with animations has this part, so a run without any checks as before.
  if (animations_count() != 0) add_check(&sum, "animations", animations_hash(replay_hash_start()));
  if (state_hook) {
    ReplayState state{&sum};
    state_hook(&state);
  }
  return sum;
}

void game_summary(char* text, size_t size) {
  text[0] = 0;
  if (summary_hook) summary_hook(text, size);
  text[size - 1] = 0;
}

FILE* open_bytes(const uint8_t* bytes, size_t size) {
  static char empty[1];
  void* buffer = size ? const_cast<uint8_t*>(bytes) : static_cast<void*>(empty);
  return fmemopen(buffer, size, "r");
}

// ---- recording ------------------------------------------------------------------

// The file starts as format 1, which the earlier programs read; the first controller
// record to reach it makes it format 2 first.
void raise_format() {
  uint8_t format[4];
  for (int i = 0; i < 4; ++i) format[i] = static_cast<uint8_t>(kReplayFormat >> (8 * i));
  recorder.format_raised = true;
  const long end = ftell(recorder.out);
  if (end < 0 || fseek(recorder.out, kReplayMagicSize, SEEK_SET) != 0) return;
  fwrite(format, 1, sizeof format, recorder.out);
  fseek(recorder.out, end, SEEK_SET);
}

void write_pending() {
  if (!recorder.out || recorder.pending.size == 0) return;
  if (recorder.pads && !recorder.format_raised) raise_format();
  bool ok = fwrite(recorder.pending.bytes, 1, recorder.pending.size, recorder.out) ==
                recorder.pending.size &&
            fflush(recorder.out) == 0;
  recorder.pending.size = 0;
  recorder.last_write = recorder.counter;
  if (ok) return;
  // The game goes on; the recording keeps what reached the file.
  fprintf(stderr, "vorlath: recording stopped: %s\n", strerror(errno));
  fclose(recorder.out);
  recorder.out = nullptr;
}

void close_block() {
  if (recorder.block.size > kReplayMaxBlock) {
    fprintf(stderr, "vorlath: recording stopped: frame %" PRIu64 " is too large\n", frames);
    write_pending();
    if (recorder.out) fclose(recorder.out);
    recorder.out = nullptr;
  }
  if (recorder.out)
    replay_put_framed(&recorder.pending, 'B', recorder.block.bytes, recorder.block.size);
  recorder.block.size = 0;
}

uint8_t* read_whole(FILE* file, size_t* size, uint64_t limit, bool* too_large) {
  ReplayBuffer buffer;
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
  return buffer.bytes;
}

// The player's files: the engine's own and the ones the game added.
uint8_t player_file_names(const char* names[kReplayMaxFiles]) {
  uint8_t count = 0;
  for (const char* name : kEngineFiles) names[count++] = name;
  for (uint8_t i = 0; i < added_count && count < kReplayMaxFiles; ++i) names[count++] = added_names[i];
  return count;
}

// Reads the player's files as they are now. A file the reader could not take back (the
// header holds at most 64 MiB) stops the start before the recording is made; so do
// files too large together (start_recording).
void snapshot_player_files() {
  const char* names[kReplayMaxFiles];
  const uint8_t count = player_file_names(names);
  for (uint8_t i = 0; i < count; ++i) {
    Snapshot& s = snapshots[snapshot_count++];
    snprintf(s.name, sizeof s.name, "%s", names[i]);
    FILE* file = fopen(names[i], "rb");
    if (!file) continue;
    bool too_large = false;
    s.owned = read_whole(file, &s.size, kReplayMaxHeader, &too_large);
    fclose(file);
    s.present = true;
    s.bytes = s.owned;
    if (too_large)
      stop(kRefusedStatus, "vorlath: cannot record: %s is larger than a recording can hold "
                           "(64 MiB)", names[i]);
  }
}

// The folder a path lies in and its last part ("." and the path for a bare name).
void split_path(const char* path, std::string* folder, std::string* last) {
  const std::string p = path;
  const size_t slash = p.find_last_of('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  *last = slash == std::string::npos ? p : p.substr(slash + 1);
}

// Whether two paths name the same file: the same device and inode once every link is
// followed, or, for a file not made yet, the same name in the same folder.
bool same_file(const char* a, const char* b) {
  struct stat sa {}, sb {};
  const bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
  if (has_a || has_b) return has_a && has_b && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::string folder_a, last_a, folder_b, last_b;
  split_path(a, &folder_a, &last_a);
  split_path(b, &folder_b, &last_b);
  return last_a == last_b && same_file(folder_a.c_str(), folder_b.c_str()) &&
         stat(folder_a.c_str(), &sa) == 0;
}

// A recording written over a player's file would destroy it, and the game's write at
// exit would destroy the recording.
void refuse_player_file_as_recording(const char* path) {
  const char* names[kReplayMaxFiles];
  const uint8_t count = player_file_names(names);
  for (uint8_t i = 0; i < count; ++i)
    if (same_file(path, names[i]))
      stop(kRefusedStatus, "vorlath: cannot record to %s: it is the player's file %s", path,
           names[i]);
}

// A process that ends without shutdown (a fatal error, the out-of-memory stop) still
// leaves every whole frame in the file.
void write_pending_at_exit() {
  if (replay_mode == kReplayRecording) write_pending();
}

void start_recording(const char* path) {
  static bool exit_hook = false;
  refuse_player_file_as_recording(path);
  snapshot_player_files();
  recorder.frequency = SDL_GetPerformanceFrequency();
  if (recorder.frequency == 0) recorder.frequency = 1;

  ReplayBuffer header;
  const size_t version_length = strlen(engine_version());
  replay_put_u8(&header, static_cast<uint8_t>(version_length));
  replay_put_bytes(&header, engine_version(), version_length);
  replay_put_u32(&header, 0);  // the seed, filled in by replay_begin
  replay_put_u64(&header, recorder.frequency);
  replay_put_u8(&header, snapshot_count);
  for (uint8_t i = 0; i < snapshot_count; ++i) {
    const Snapshot& s = snapshots[i];
    replay_put_u8(&header, static_cast<uint8_t>(strlen(s.name)));
    replay_put_bytes(&header, s.name, strlen(s.name));
    replay_put_u8(&header, s.present ? 1 : 0);
    if (!s.present) continue;
    replay_put_varint(&header, s.size);
    replay_put_bytes(&header, s.bytes, s.size);
  }
  // The reader takes back a header of at most 64 MiB: a larger one is not recorded.
  if (header.size > kReplayMaxHeader)
    stop(kRefusedStatus, "vorlath: cannot record: the player's files are larger than a "
                         "recording can hold (64 MiB)");
  recorder.out = fopen(path, "wb");
  if (!recorder.out) stop(kRefusedStatus, "vorlath: cannot record to %s: %s", path, strerror(errno));
  if (!exit_hook) exit_hook = atexit(write_pending_at_exit) == 0;
  recorder.block = header;  // kept until the seed is known
}

void write_header(unsigned seed) {
  ReplayBuffer& header = recorder.block;
  const size_t seed_at = 1 + strlen(engine_version());
  for (int i = 0; i < 4; ++i) header.bytes[seed_at + i] = static_cast<uint8_t>(seed >> (8 * i));
  replay_put_bytes(&recorder.pending, kReplayMagic, kReplayMagicSize);
  replay_put_u32(&recorder.pending, kReplayFormatWithoutControllers);
  replay_put_framed(&recorder.pending, 'H', header.bytes, header.size);
  header.size = 0;
  write_pending();
}

void finish_recording() {
  close_block();
  char summary[kReplaySummarySize + 1];
  game_summary(summary, sizeof summary);
  if (recorder.out)
    replay_put_framed(&recorder.pending, 'X', reinterpret_cast<uint8_t*>(summary),
                      strlen(summary));
  write_pending();
  if (recorder.out) fclose(recorder.out);
  replay_buffer_free(&recorder.block);
  replay_buffer_free(&recorder.pending);
  recorder = Recorder{};
}

// ---- playback -------------------------------------------------------------------

const char* describe_tag(uint8_t tag) {
  switch (tag) {
    case 'C': return "a counter reading";
    case 'R': case 'r': return "the counter frequency";
    case 'A': case 'a': return "the window flags";
    case 'S': case 's': return "the window size";
    case 'M': case 'm': return "the mouse";
    case 'E': return "the next event";
    case 'Q': return "the end of the events";
    case 'K': return "a checksum";
    case 'P': case 'p': return "a controller";
    default: return "a frame's start";
  }
}

[[noreturn]] void diverge(const char* format, ...) {
  char what[512];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  stop(kDivergedStatus, "replay differs at frame %" PRIu64 ": %s", frames, what);
}

// The recording is over: the run gets neutral answers and is asked to end.
void reach_end() {
  player.ended = true;
  engine.quit_requested = true;
}

// The next record, which must be one of the two tags the run now reads; false past the
// end of the recording.
bool next_record(uint8_t tag, uint8_t other, ReplayRecord* record) {
  if (player.ended || player.pos >= player.recording.records_size) {
    reach_end();
    return false;
  }
  size_t pos = player.pos;
  // Every record was checked when the file was read.
  replay_decode_record(player.recording.records, player.recording.records_size, &pos, record);
  if (record->tag != tag && record->tag != other)
    diverge("the run reads %s where the recording holds %s", describe_tag(tag),
            describe_tag(record->tag));
  // A block boundary inside the run's reads means the run skipped a frame's start.
  const uint64_t next_block = frames + 1;
  if (next_block < player.recording.blocks &&
      player.pos >= player.recording.block_starts[next_block])
    diverge("the run reads %s where the recording starts frame %" PRIu64, describe_tag(tag),
            next_block);
  player.pos = pos;
  return true;
}

void load_recording(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) stop(kRefusedStatus, "vorlath: replay %s: %s", path, strerror(errno));
  size_t size = 0;
  bool too_large = false;
  uint8_t* bytes = read_whole(file, &size, kReplayMaxFileSize, &too_large);
  bool read_failed = ferror(file) != 0;
  fclose(file);
  if (too_large || read_failed) {
    free(bytes);
    stop(kRefusedStatus, "vorlath: replay %s: %s", path,
         too_large ? "the file is too large" : "the file cannot be read");
  }
  char error[256];
  bool ok = replay_parse(bytes, size, &player.recording, error, sizeof error);
  free(bytes);
  if (!ok) stop(kRefusedStatus, "vorlath: replay %s: %s", path, error);
  const ReplayRecording& r = player.recording;
  for (uint8_t i = 0; i < r.file_count; ++i) {
    Snapshot& s = snapshots[snapshot_count++];
    memcpy(s.name, r.files[i].name, sizeof s.name);
    s.present = r.files[i].present;
    s.bytes = r.files[i].bytes;
    s.size = r.files[i].size;
  }
}

void finish_playback() {
  char summary[kReplaySummarySize + 1];
  game_summary(summary, sizeof summary);
  const ReplayRecording& r = player.recording;
  // A run that ends before the recording's last frame has not played it.
  if (!player.ended && player.pos < r.records_size)
    diverge("the run ends where the recording goes on to frame %" PRIu64, r.blocks - 1);
  if (r.complete && !player.ended && strcmp(summary, r.summary) != 0)
    diverge("the run ends with \"%s\" where the recording ends with \"%s\"", summary, r.summary);
  const bool cut = !r.complete || player.ended;
  printf("replay: %" PRIu64 " frames%s, %" PRIu64 " checksums match%s%s%s\n", frames,
         cut ? " (the recording stops there)" : "", player.checks, summary[0] ? "; " : "",
         summary, cut ? "" : "; the end matches the recorded run");
  fflush(stdout);
  render_finish();
  replay_recording_free(&player.recording);
  player = Player{};
}

char* copy_path(const char* path) {
  if (!path) return nullptr;
  size_t n = strlen(path) + 1;
  char* copy = static_cast<char*>(mem_realloc(nullptr, n));
  memcpy(copy, path, n);
  return copy;
}

const char* chosen(const char* requested, const char* variable) {
  if (requested) return requested;
  const char* value = getenv(variable);
  return value && *value ? value : nullptr;
}

}  // namespace

// ---- public operations ----------------------------------------------------------------

void engine_record(const char* path) {
  free(requested_record);
  requested_record = copy_path(path);
}

void engine_replay(const char* path) {
  free(requested_replay);
  requested_replay = copy_path(path);
}

bool engine_is_recording(void) { return replay_mode == kReplayRecording; }
bool engine_is_replaying(void) { return replay_mode == kReplayPlaying; }

void engine_add_player_file(const char* name) {
  if (!name || !*name || strlen(name) > kReplayMaxNameLength) return;
  for (uint8_t i = 0; i < added_count; ++i)
    if (strcmp(added_names[i], name) == 0) return;
  if (added_count + 2 >= kReplayMaxFiles) return;
  snprintf(added_names[added_count++], sizeof added_names[0], "%s", name);
}

FILE* engine_open_player_file(const char* name) {
  if (replay_mode == kReplayOff) return fopen(name, "r");
  const Snapshot* s = find_snapshot(name);
  if (!s || !s->present) return nullptr;
  return open_bytes(s->bytes, s->size);
}

bool engine_write_player_file(const char* name, void (*write)(FILE*, void*), void* context) {
  if (replay_mode == kReplayPlaying) return false;
  return write_file_atomically(name, write, context);
}

void replay_set_state_hook(void (*hook)(ReplayState*)) { state_hook = hook; }
void replay_set_summary_hook(void (*hook)(char*, size_t)) { summary_hook = hook; }
void replay_state_add(ReplayState* state, const char* name, uint64_t value) {
  if (state) add_check(state->checksum, name, value);
}

uint64_t replay_hash_start(void) { return 0xcbf29ce484222325ull; }
uint64_t replay_hash_bytes(uint64_t hash, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

// ---- engine side ------------------------------------------------------------------------

unsigned vorlath::replay_begin(unsigned clock_seed) {
  const char* record_path = chosen(requested_record, "VORLATH_RECORD");
  const char* replay_path = chosen(requested_replay, "VORLATH_REPLAY");
  frames = 0;
  last_checksum_frame = 0;
  if (record_path && replay_path)
    stop(kRefusedStatus, "vorlath: a run either records or replays, not both");
  if (replay_path) {
    load_recording(replay_path);
    render_begin(replay_path);
    // A replay takes no input: Ctrl+C ends it at once instead of becoming an event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    replay_mode = kReplayPlaying;
    return player.recording.seed;
  }
  if (chosen(nullptr, "VORLATH_RENDER"))
    fprintf(stderr, "vorlath: VORLATH_RENDER is ignored: it renders a replay (VORLATH_REPLAY)\n");
  if (record_path) {
    start_recording(record_path);
    write_header(clock_seed);
    replay_mode = kReplayRecording;
  }
  return clock_seed;
}

void vorlath::replay_finish(void) {
  if (replay_mode == kReplayRecording) finish_recording();
  if (replay_mode == kReplayPlaying) finish_playback();
  release_snapshots();
  replay_mode = kReplayOff;
  free(requested_record);
  free(requested_replay);
  requested_record = requested_replay = nullptr;
}

uint64_t vorlath::replay_take_counter(uint64_t real) {
  if (replay_mode == kReplayRecording) {
    replay_put_u8(&recorder.block, 'C');
    replay_put_zigzag(&recorder.block, static_cast<int64_t>(real - recorder.counter));
    recorder.counter = real;
    return real;
  }
  ReplayRecord r;
  if (next_record('C', 'C', &r)) player.counter += static_cast<uint64_t>(r.delta);
  return player.counter;
}

uint64_t vorlath::replay_take_frequency(uint64_t real) {
  if (replay_mode == kReplayRecording) {
    if (real == recorder.frequency) {
      replay_put_u8(&recorder.block, 'R');
    } else {
      replay_put_u8(&recorder.block, 'r');
      replay_put_varint(&recorder.block, real ? real : 1);
    }
    return real;
  }
  ReplayRecord r;
  if (next_record('R', 'r', &r) && r.tag == 'r') return r.value;
  return player.recording.frequency;
}

uint32_t vorlath::replay_take_window_flags(uint32_t real) {
  if (replay_mode == kReplayRecording) {
    replay_put_u8(&recorder.block, (real & SDL_WINDOW_INPUT_FOCUS) ? 'A' : 'a');
    return real;
  }
  ReplayRecord r;
  if (!next_record('A', 'a', &r)) return SDL_WINDOW_INPUT_FOCUS;
  return r.tag == 'A' ? SDL_WINDOW_INPUT_FOCUS : 0;
}

void vorlath::replay_take_window_size(int* w, int* h) {
  if (replay_mode == kReplayRecording) {
    // SDL never reports a side beyond its limit; the file cannot hold one.
    int64_t rw = *w < 0 ? 0 : *w > kReplayMaxWindowSide ? kReplayMaxWindowSide : *w;
    int64_t rh = *h < 0 ? 0 : *h > kReplayMaxWindowSide ? kReplayMaxWindowSide : *h;
    if (rw == recorder.w && rh == recorder.h) {
      replay_put_u8(&recorder.block, 'S');
    } else {
      replay_put_u8(&recorder.block, 's');
      replay_put_varint(&recorder.block, static_cast<uint64_t>(rw));
      replay_put_varint(&recorder.block, static_cast<uint64_t>(rh));
      recorder.w = rw;
      recorder.h = rh;
    }
    return;
  }
  ReplayRecord r;
  if (next_record('S', 's', &r) && r.tag == 's') {
    player.w = r.w;
    player.h = r.h;
  }
  *w = static_cast<int>(player.w);
  *h = static_cast<int>(player.h);
}

uint32_t vorlath::replay_take_mouse(uint32_t real, int* x, int* y) {
  if (replay_mode == kReplayRecording) {
    const int64_t mx = *x, my = *y;
    if (recorder.have_mouse && mx == recorder.mouse_x && my == recorder.mouse_y &&
        real == recorder.buttons) {
      replay_put_u8(&recorder.block, 'M');
    } else {
      replay_put_u8(&recorder.block, 'm');
      replay_put_zigzag(&recorder.block, mx);
      replay_put_zigzag(&recorder.block, my);
      replay_put_varint(&recorder.block, real);
      recorder.mouse_x = mx;
      recorder.mouse_y = my;
      recorder.buttons = real;
      recorder.have_mouse = true;
    }
    return real;
  }
  ReplayRecord r;
  if (next_record('M', 'm', &r) && r.tag == 'm') {
    player.mouse_x = r.x;
    player.mouse_y = r.y;
    player.buttons = r.buttons;
  }
  *x = static_cast<int>(player.mouse_x);
  *y = static_cast<int>(player.mouse_y);
  return static_cast<uint32_t>(player.buttons);
}

namespace {

int64_t clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// The fields of an SDL event that dispatch reads, as the file holds them.
ReplayEvent from_sdl(const SDL_Event& e) {
  constexpr int64_t kFar = 1 << 24;
  ReplayEvent r;
  r.type = e.type;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      r.v[0] = static_cast<uint32_t>(e.key.keysym.sym);
      r.v[1] = static_cast<uint32_t>(e.key.keysym.scancode);
      r.v[2] = e.key.keysym.mod;
      r.v[3] = e.key.repeat;
      break;
    case SDL_TEXTINPUT:
      r.text_length = static_cast<uint8_t>(strnlen(e.text.text, sizeof r.text - 1));
      memcpy(r.text, e.text.text, r.text_length);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      r.v[0] = e.button.button;
      r.v[1] = e.button.clicks;
      r.v[2] = clamp(e.button.x, -kFar, kFar);
      r.v[3] = clamp(e.button.y, -kFar, kFar);
      break;
    case SDL_MOUSEWHEEL:
      r.v[0] = clamp(e.wheel.x, -4096, 4096);
      r.v[1] = clamp(e.wheel.y, -4096, 4096);
      r.v[2] = e.wheel.direction ? 1 : 0;
      break;
    case SDL_WINDOWEVENT: {
      const bool size = e.window.event == SDL_WINDOWEVENT_RESIZED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      r.v[0] = e.window.event;
      r.v[1] = clamp(e.window.data1, size ? 0 : -kFar, size ? kReplayMaxWindowSide : kFar);
      r.v[2] = clamp(e.window.data2, size ? 0 : -kFar, size ? kReplayMaxWindowSide : kFar);
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      r.v[0] = e.caxis.which;
      r.v[1] = e.caxis.axis;
      r.v[2] = e.caxis.value;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      r.v[0] = e.cbutton.which;
      r.v[1] = e.cbutton.button;
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
      r.v[0] = e.cdevice.which;
      break;
    default:
      break;
  }
  return r;
}

void to_sdl(const ReplayEvent& r, SDL_Event* e) {
  memset(e, 0, sizeof *e);
  e->type = r.type;
  switch (r.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e->key.state = r.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e->key.keysym.sym = static_cast<SDL_Keycode>(static_cast<uint32_t>(r.v[0]));
      e->key.keysym.scancode = static_cast<SDL_Scancode>(static_cast<uint32_t>(r.v[1]));
      e->key.keysym.mod = static_cast<uint16_t>(r.v[2]);
      e->key.repeat = static_cast<uint8_t>(r.v[3]);
      break;
    case SDL_TEXTINPUT:
      memcpy(e->text.text, r.text, r.text_length + 1);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e->button.state = r.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e->button.button = static_cast<uint8_t>(r.v[0]);
      e->button.clicks = static_cast<uint8_t>(r.v[1]);
      e->button.x = static_cast<int32_t>(r.v[2]);
      e->button.y = static_cast<int32_t>(r.v[3]);
      break;
    case SDL_MOUSEWHEEL:
      e->wheel.x = static_cast<int32_t>(r.v[0]);
      e->wheel.y = static_cast<int32_t>(r.v[1]);
      e->wheel.direction = static_cast<uint32_t>(r.v[2]);
      e->wheel.preciseX = static_cast<float>(r.v[0]);
      e->wheel.preciseY = static_cast<float>(r.v[1]);
      break;
    case SDL_WINDOWEVENT:
      e->window.event = static_cast<uint8_t>(r.v[0]);
      e->window.data1 = static_cast<int32_t>(r.v[1]);
      e->window.data2 = static_cast<int32_t>(r.v[2]);
      break;
    case SDL_CONTROLLERAXISMOTION:
      e->caxis.which = static_cast<SDL_JoystickID>(r.v[0]);
      e->caxis.axis = static_cast<uint8_t>(r.v[1]);
      e->caxis.value = static_cast<int16_t>(r.v[2]);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      e->cbutton.state = r.type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e->cbutton.which = static_cast<SDL_JoystickID>(r.v[0]);
      e->cbutton.button = static_cast<uint8_t>(r.v[1]);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
      e->cdevice.which = static_cast<int32_t>(r.v[0]);
      break;
    default:
      break;
  }
}

}  // namespace

int vorlath::replay_poll_event(SDL_Event* event) {
  if (replay_mode == kReplayOff) return SDL_PollEvent(event);
  if (replay_mode == kReplayRecording) {
    int got = SDL_PollEvent(event);
    if (!got) {
      replay_put_u8(&recorder.block, 'Q');
    } else if (replay_event_recorded(event->type)) {
      replay_put_event(&recorder.block, from_sdl(*event));
    }
    return got;
  }
  ReplayRecord r;
  if (!next_record('E', 'Q', &r) || r.tag == 'Q') {
    // The real window's events are still read, once the frame's recorded ones are over,
    // and dropped: the window system hears its answers (the start-up show watch hears
    // the window appear), and nothing real reaches the game.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
  }
  to_sdl(r.event, event);
  return 1;
}

bool vorlath::replay_stands_in_controllers(void) {
  return replay_mode == kReplayPlaying && player.recording.pads;
}

void vorlath::replay_take_controller(ReplayPad* pad) {
  if (replay_mode == kReplayRecording) {
    replay_put_pad(&recorder.block, *pad);
    recorder.pads = true;
    return;
  }
  if (!replay_stands_in_controllers()) return;
  ReplayRecord r;
  *pad = next_record('P', 'p', &r) ? r.pad : ReplayPad{};
}

bool vorlath::replay_same_file(const char* a, const char* b) { return same_file(a, b); }

const char* vorlath::replay_player_file_named(const char* path) {
  static const char* names[kReplayMaxFiles];
  const uint8_t count = player_file_names(names);
  for (uint8_t i = 0; i < count; ++i)
    if (same_file(path, names[i])) return names[i];
  return nullptr;
}

void vorlath::replay_position(uint64_t* frame, uint64_t* total) {
  *frame = frames;
  *total = player.recording.blocks > 1 ? player.recording.blocks - 1 : 1;
}

void vorlath::replay_frame_begin(void) {
  if (replay_mode == kReplayOff) return;
  ++frames;
  if (replay_mode == kReplayRecording) {
    close_block();
    if (recorder.pending.size >= kFlushBytes ||
        recorder.counter - recorder.last_write >= recorder.frequency)
      write_pending();
    return;
  }
  const ReplayRecording& r = player.recording;
  if (frames >= r.blocks || player.ended) {
    // The run goes on past the recording's last whole frame: the replay ends here.
    player.ended = true;
    --frames;
    finish_playback();
    exit(0);
  }
  if (player.pos != r.block_starts[frames]) {
    ReplayRecord next;
    size_t pos = player.pos;
    replay_decode_record(r.records, r.records_size, &pos, &next);
    diverge("the run starts a new frame where the recording holds %s", describe_tag(next.tag));
  }
}

void vorlath::replay_frame_end(void) {
  if (replay_mode == kReplayOff) return;
  if (frames % kChecksumEvery == 0 && frames != last_checksum_frame) {
    last_checksum_frame = frames;
    const ReplayChecksum now = take_checksum();
    if (replay_mode == kReplayRecording) {
      replay_put_checksum(&recorder.block, now);
      return;
    }
    ReplayRecord r;
    if (!next_record('K', 'K', &r)) return;
    const ReplayChecksum& then = r.checksum;
    if (then.count != now.count)
      diverge("the run's checksum has %u parts where the recording's has %u", now.count,
              then.count);
    for (uint8_t i = 0; i < now.count; ++i) {
      const uint32_t replayed = replay_fold_hash(now.values[i]);
      if (then.values[i] != replayed)
        diverge("%s (recorded %08" PRIx32 ", replayed %08" PRIx32 ")", now.names[i],
                static_cast<uint32_t>(then.values[i]), replayed);
    }
    ++player.checks;
  }
  // Past the recording's last record the run is asked to end, as the recorded one was
  // (or as far as a recording cut short can tell).
  if (replay_mode == kReplayPlaying && player.pos >= player.recording.records_size)
    engine.quit_requested = true;
}
