// The player: a platform that gives the recorded readings instead of the machine's. It
// never sleeps for pacing, writes none of the player's files and stands in for the
// recorded controllers; every few frames it compares the run's checksum with the
// recorded one and stops at the first difference, naming the frame and what differs.
#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/replay/replay_internal.h"

namespace {

struct Player {
  ReplayRecording recording;
  size_t pos = 0;
  uint64_t counter = 0;
  int64_t w = 0, h = 0;
  int64_t mouse_x = 0, mouse_y = 0;
  uint64_t buttons = 0;
  uint64_t checks = 0;   // checksums compared
  bool ended = false;    // the run has read past the last whole block
  bool build_unknown = false;  // the recording does not name the build that made it
};

Player player;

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
  // Of a recording that names no build, the build that made it may be another.
  replay_stop(kReplayDivergedStatus, "replay differs at frame %" PRIu64 ": %s%s", replay_frames,
              what, player.build_unknown ? " (the recording does not name the build that made it)" : "");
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
  const uint64_t next_block = replay_frames + 1;
  if (next_block < player.recording.blocks &&
      player.pos >= player.recording.block_starts[next_block])
    diverge("the run reads %s where the recording starts frame %" PRIu64, describe_tag(tag),
            next_block);
  player.pos = pos;
  return true;
}

// ---- the platform: the recorded readings -------------------------------------------

uint64_t counter() {
  ReplayRecord r;
  if (next_record('C', 'C', &r)) player.counter += static_cast<uint64_t>(r.delta);
  return player.counter;
}

uint64_t frequency() {
  ReplayRecord r;
  if (next_record('R', 'r', &r) && r.tag == 'r') return r.value;
  return player.recording.frequency;
}

bool has_focus(SDL_Window*) {
  ReplayRecord r;
  return !next_record('A', 'a', &r) || r.tag == 'A';
}

void window_size(SDL_Window*, int* w, int* h) {
  ReplayRecord r;
  if (next_record('S', 's', &r) && r.tag == 's') {
    player.w = r.w;
    player.h = r.h;
  }
  *w = static_cast<int>(player.w);
  *h = static_cast<int>(player.h);
}

uint32_t mouse(int* x, int* y) {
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

bool poll_event(InputEvent* event) {
  ReplayRecord r;
  if (!next_record('E', 'Q', &r) || r.tag == 'Q') {
    // The real window's events are still read, once the frame's recorded ones are over,
    // and dropped: the window system hears its answers (the start-up show watch hears
    // the window appear), and nothing real reaches the game.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return false;
  }
  *event = r.event;
  return true;
}

void sleep(uint32_t) {}  // playback runs as fast as it can
void show_window(SDL_Window* window) { platform_sdl()->show_window(window); }
int cpu_count() { return platform_sdl()->cpu_count(); }
bool write_player_file(const char*, void (*)(FILE*, void*), void*) { return false; }

// A recording that holds what each connected controller was is stood in for, so that
// the machine's own are never asked; an earlier one (format 1) opens the machine's.
SDL_GameController* open_controller(int device_index, bool (*is_open)(int32_t),
                                    FoundController* found) {
  if (!player.recording.pads) return platform_sdl()->open_controller(device_index, is_open, found);
  ReplayRecord r;
  *found = next_record('P', 'p', &r) ? r.pad : FoundController{};
  return nullptr;
}

void frame_begin() {
  ++replay_frames;
  const ReplayRecording& r = player.recording;
  if (replay_frames >= r.blocks || player.ended) {
    // The run goes on past the recording's last whole frame: the replay ends here.
    player.ended = true;
    --replay_frames;
    player_finish();
    exit(0);
  }
  if (player.pos != r.block_starts[replay_frames]) {
    ReplayRecord next;
    size_t pos = player.pos;
    replay_decode_record(r.records, r.records_size, &pos, &next);
    diverge("the run starts a new frame where the recording holds %s", describe_tag(next.tag));
  }
}

void compare_checksum() {
  const ReplayChecksum now = replay_take_checksum();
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

void frame_end() {
  if (replay_checksum_due()) compare_checksum();
  // Past the recording's last record the run is asked to end, as the recorded one was
  // (or as far as a recording cut short can tell).
  if (player.pos >= player.recording.records_size) engine.quit_requested = true;
}

// The window the recording's settings.txt asks for, as start-up would take it; false when
// it asks for none (no file, a first line that does not convert).
bool kept_settings_window(const ReplayRecording& r, int* w, int* h) {
  for (uint8_t i = 0; i < r.file_count; ++i) {
    const ReplayPlayerFile& f = r.files[i];
    if (strcmp(f.name, "settings.txt") != 0 || !f.present || f.size == 0) continue;
    FILE* file = fmemopen(const_cast<uint8_t*>(f.bytes), f.size, "r");
    if (!file) return false;
    const bool asks = settings_window_size(file, w, h);
    fclose(file);
    return asks;
  }
  return false;
}

// A side start-up takes (a side of 0 or over the limit gives the default size instead),
// and more pixels in all than any screen has: the same bound as for the recorded sizes.
bool impossible_window(int w, int h) {
  return w > 0 && h > 0 && w <= kReplayMaxWindowSide && h <= kReplayMaxWindowSide &&
         int64_t{w} * h > kReplayMaxWindowPixels;
}

// Whether a recorded identity names its build: the version, a dash and twelve
// hexadecimal digits. Recordings from before identities name the version alone.
bool names_a_build(const char* identity) {
  const char* dash = strrchr(identity, '-');
  if (!dash || strlen(dash + 1) != 12) return false;
  for (const char* c = dash + 1; *c; ++c)
    if (!isxdigit(static_cast<unsigned char>(*c))) return false;
  return true;
}

// Another build may run the game differently: that is said before anything is played,
// and the replay goes on as far as the two agree. A recording that names no build (made
// before builds were told apart) is said to be of another one only when its version
// differs; a difference found later says that its build is not known.
void say_which_build(const ReplayRecording& r) {
  const char* ours = engine_build_identity();
  const char* theirs = r.engine_version;
  player.build_unknown = !names_a_build(theirs);
  if (strcmp(theirs, ours) == 0) return;
  if (player.build_unknown && strcmp(theirs, engine_version()) == 0) return;
  fprintf(stderr, "replay: recorded by build %s, this is build %s; it plays as far as they agree\n",
          theirs[0] ? theirs : "(none named)", ours);
  fflush(stderr);
}

constexpr Platform kPlayer{counter,     frequency,   has_focus,         window_size,
                           mouse,       poll_event,  sleep,             show_window,
                           cpu_count,   replay_open_snapshot,           write_player_file,
                           open_controller,          frame_begin,       frame_end,
                           true};

}  // namespace

const Platform* vorlath::replay_player(void) { return &kPlayer; }

unsigned vorlath::player_begin(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) replay_stop(kReplayRefusedStatus, "vorlath: replay %s: %s", path, strerror(errno));
  size_t size = 0;
  bool too_large = false;
  uint8_t* bytes = replay_read_whole(file, &size, kReplayMaxFileSize, &too_large);
  bool read_failed = ferror(file) != 0;
  fclose(file);
  if (too_large || read_failed) {
    free(bytes);
    replay_stop(kReplayRefusedStatus, "vorlath: replay %s: %s", path,
                too_large ? "the file is too large" : "the file cannot be read");
  }
  char error[256];
  bool ok = replay_parse(bytes, size, &player.recording, error, sizeof error);
  free(bytes);
  if (!ok) replay_stop(kReplayRefusedStatus, "vorlath: replay %s: %s", path, error);
  const ReplayRecording& r = player.recording;
  int w = 0, h = 0;
  if (kept_settings_window(r, &w, &h) && impossible_window(w, h))
    replay_stop(kReplayRefusedStatus,
                "vorlath: replay %s: its settings.txt asks for an impossible window (%d by %d)",
                path, w, h);
  say_which_build(r);
  for (uint8_t i = 0; i < r.file_count; ++i) {
    ReplaySnapshot& s = *replay_add_snapshot();
    memcpy(s.name, r.files[i].name, sizeof s.name);
    s.present = r.files[i].present;
    s.bytes = r.files[i].bytes;
    s.size = r.files[i].size;
  }
  return r.seed;
}

void vorlath::player_finish(void) {
  char summary[kReplaySummarySize + 1];
  replay_game_summary(summary, sizeof summary);
  const ReplayRecording& r = player.recording;
  // A run that ends before the recording's last frame has not played it.
  if (!player.ended && player.pos < r.records_size)
    diverge("the run ends where the recording goes on to frame %" PRIu64, r.blocks - 1);
  if (r.complete && !player.ended && strcmp(summary, r.summary) != 0)
    diverge("the run ends with \"%s\" where the recording ends with \"%s\"", summary, r.summary);
  const bool cut = !r.complete || player.ended;
  printf("replay: %" PRIu64 " frames%s, %" PRIu64 " checksums match%s%s%s\n", replay_frames,
         cut ? " (the recording stops there)" : "", player.checks, summary[0] ? "; " : "",
         summary, cut ? "" : "; the end matches the recorded run");
  fflush(stdout);
  render_finish();
  replay_recording_free(&player.recording);
  player = Player{};
}

void vorlath::replay_position(uint64_t* frame, uint64_t* total) {
  *frame = replay_frames;
  *total = player.recording.blocks > 1 ? player.recording.blocks - 1 : 1;
}
