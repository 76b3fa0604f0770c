// The recorder: a platform that reads the machine through SDL, as the plain one does,
// and writes every reading into the recording. Blocks go to the file at least once a
// second, so a crash or a kill keeps everything up to the last second.
#include <SDL.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_internal.h"
#include "engine/replay/replay_internal.h"

namespace {

// Pending blocks go to the file at the first frame a second after the last write, or
// when this many bytes wait.
constexpr size_t kFlushBytes = 1 << 18;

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

Recorder recorder;

const Platform& sdl() { return *platform_sdl(); }

// ---- the file ----------------------------------------------------------------------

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
    fprintf(stderr, "vorlath: recording stopped: frame %" PRIu64 " is too large\n",
            replay_frames);
    write_pending();
    if (recorder.out) fclose(recorder.out);
    recorder.out = nullptr;
  }
  if (recorder.out)
    replay_put_framed(&recorder.pending, 'B', recorder.block.bytes, recorder.block.size);
  recorder.block.size = 0;
}

// Reads the player's files as they are now into `taken` (one per name, in order), and
// gives their count. A file the reader could not take back (the header holds at most
// 64 MiB) stops the start before the recording is made; so do files too large together
// (start_file).
uint8_t snapshot_player_files(ReplaySnapshot* taken[kReplayMaxFiles]) {
  const char* names[kReplayMaxFiles];
  const uint8_t count = replay_player_file_names(names);
  for (uint8_t i = 0; i < count; ++i) {
    ReplaySnapshot& s = *(taken[i] = replay_add_snapshot());
    snprintf(s.name, sizeof s.name, "%s", names[i]);
    FILE* file = fopen(names[i], "rb");
    if (!file) continue;
    bool too_large = false;
    s.owned = replay_read_whole(file, &s.size, kReplayMaxHeader, &too_large);
    fclose(file);
    s.present = true;
    s.bytes = s.owned;
    if (too_large)
      replay_stop(kReplayRefusedStatus, "vorlath: cannot record: %s is larger than a "
                                        "recording can hold (64 MiB)", names[i]);
  }
  return count;
}

// A recording written over a player's file would destroy it, and the game's write at
// exit would destroy the recording.
void refuse_player_file_as_recording(const char* path) {
  const char* names[kReplayMaxFiles];
  const uint8_t count = replay_player_file_names(names);
  for (uint8_t i = 0; i < count; ++i)
    if (replay_same_file(path, names[i]))
      replay_stop(kReplayRefusedStatus,
                  "vorlath: cannot record to %s: it is the player's file %s", path, names[i]);
}

// A process that ends without shutdown (a fatal error, the out-of-memory stop) still
// leaves every whole frame in the file.
void write_pending_at_exit() {
  if (engine_is_recording()) write_pending();
}

// The header's bytes: the build's identity (where earlier builds wrote the bare version,
// which is all their readers take from it), the seed, the counter frequency and the
// player's files as start-up read them.
ReplayBuffer header_bytes(unsigned seed, ReplaySnapshot* const files[], uint8_t count) {
  ReplayBuffer header;
  const size_t identity_length = strlen(engine_build_identity());
  replay_put_u8(&header, static_cast<uint8_t>(identity_length));
  replay_put_bytes(&header, engine_build_identity(), identity_length);
  replay_put_u32(&header, seed);
  replay_put_u64(&header, recorder.frequency);
  replay_put_u8(&header, count);
  for (uint8_t i = 0; i < count; ++i) {
    const ReplaySnapshot& s = *files[i];
    replay_put_u8(&header, static_cast<uint8_t>(strlen(s.name)));
    replay_put_bytes(&header, s.name, strlen(s.name));
    replay_put_u8(&header, s.present ? 1 : 0);
    if (!s.present) continue;
    replay_put_varint(&header, s.size);
    replay_put_bytes(&header, s.bytes, s.size);
  }
  return header;
}

// Creates the file and writes its start: magic, format 1 and the header.
void start_file(const char* path, const ReplayBuffer& header) {
  static bool exit_hook = false;
  recorder.out = fopen(path, "wb");
  if (!recorder.out)
    replay_stop(kReplayRefusedStatus, "vorlath: cannot record to %s: %s", path, strerror(errno));
  if (!exit_hook) exit_hook = atexit(write_pending_at_exit) == 0;
  replay_put_bytes(&recorder.pending, kReplayMagic, kReplayMagicSize);
  replay_put_u32(&recorder.pending, kReplayFormatWithoutControllers);
  replay_put_framed(&recorder.pending, 'H', header.bytes, header.size);
  write_pending();
}

// ---- the platform: SDL's readings, written down ------------------------------------

uint64_t counter() { return recorder_take_counter(sdl().counter()); }
uint64_t frequency() { return recorder_take_frequency(sdl().frequency()); }
bool has_focus(SDL_Window* window) { return recorder_take_focus(sdl().has_focus(window)); }
void window_size(SDL_Window* window, int* w, int* h) {
  sdl().window_size(window, w, h);
  recorder_take_window_size(w, h);
}
uint32_t mouse(int* x, int* y) { return recorder_take_mouse(sdl().mouse(x, y), x, y); }

bool poll_event(InputEvent* event) {
  if (!sdl().poll_event(event)) {
    replay_put_u8(&recorder.block, 'Q');
    return false;
  }
  replay_put_event(&recorder.block, *event);
  return true;
}

// What the engine found is written down, with the controller's SDL mapping, so that
// playback can stand in for it on a machine without it.
SDL_GameController* open_controller(int device_index, bool (*is_open)(int32_t),
                                    FoundController* found) {
  SDL_GameController* handle = sdl().open_controller(device_index, is_open, found);
  char* mapping = handle ? SDL_GameControllerMapping(handle) : nullptr;
  found->mapping = mapping;
  found->mapping_length = mapping ? SDL_strlen(mapping) : 0;
  replay_put_pad(&recorder.block, *found);
  recorder.pads = true;
  SDL_free(mapping);
  found->mapping = nullptr;
  found->mapping_length = 0;
  return handle;
}

void frame_begin() {
  ++replay_frames;
  close_block();
  if (recorder.pending.size >= kFlushBytes ||
      recorder.counter - recorder.last_write >= recorder.frequency)
    write_pending();
}

void frame_end() {
  if (replay_checksum_due()) replay_put_checksum(&recorder.block, replay_take_checksum());
}

void sleep(uint32_t ms) { sdl().sleep(ms); }
void show_window(SDL_Window* window) { sdl().show_window(window); }
int cpu_count() { return sdl().cpu_count(); }
bool write_player_file(const char* name, void (*write)(FILE*, void*), void* context) {
  return sdl().write_player_file(name, write, context);
}

constexpr Platform kRecorder{counter,     frequency,   has_focus,         window_size,
                             mouse,       poll_event,  sleep,             show_window,
                             cpu_count,   replay_open_snapshot,           write_player_file,
                             open_controller,          frame_begin,       frame_end,
                             false};

}  // namespace

// ---- the recorder's readings ---------------------------------------------------------

uint64_t vorlath::recorder_take_counter(uint64_t real) {
  replay_put_u8(&recorder.block, 'C');
  replay_put_zigzag(&recorder.block, static_cast<int64_t>(real - recorder.counter));
  recorder.counter = real;
  return real;
}

uint64_t vorlath::recorder_take_frequency(uint64_t real) {
  if (real == recorder.frequency) {
    replay_put_u8(&recorder.block, 'R');
  } else {
    replay_put_u8(&recorder.block, 'r');
    replay_put_varint(&recorder.block, real ? real : 1);
  }
  return real;
}

bool vorlath::recorder_take_focus(bool real) {
  replay_put_u8(&recorder.block, real ? 'A' : 'a');
  return real;
}

void vorlath::recorder_take_window_size(int* w, int* h) {
  // SDL never reports a side beyond its limit; the file cannot hold one.
  int64_t rw = *w < 0 ? 0 : *w > kReplayMaxWindowSide ? kReplayMaxWindowSide : *w;
  int64_t rh = *h < 0 ? 0 : *h > kReplayMaxWindowSide ? kReplayMaxWindowSide : *h;
  if (rw == recorder.w && rh == recorder.h) {
    replay_put_u8(&recorder.block, 'S');
    return;
  }
  replay_put_u8(&recorder.block, 's');
  replay_put_varint(&recorder.block, static_cast<uint64_t>(rw));
  replay_put_varint(&recorder.block, static_cast<uint64_t>(rh));
  recorder.w = rw;
  recorder.h = rh;
}

uint32_t vorlath::recorder_take_mouse(uint32_t real, int* x, int* y) {
  const int64_t mx = *x, my = *y;
  if (recorder.have_mouse && mx == recorder.mouse_x && my == recorder.mouse_y &&
      real == recorder.buttons) {
    replay_put_u8(&recorder.block, 'M');
    return real;
  }
  replay_put_u8(&recorder.block, 'm');
  replay_put_zigzag(&recorder.block, mx);
  replay_put_zigzag(&recorder.block, my);
  replay_put_varint(&recorder.block, real);
  recorder.mouse_x = mx;
  recorder.mouse_y = my;
  recorder.buttons = real;
  recorder.have_mouse = true;
  return real;
}

// ---- start and end -------------------------------------------------------------------

const Platform* vorlath::replay_recorder(void) { return &kRecorder; }

void vorlath::recorder_begin(const char* path, unsigned seed) {
  refuse_player_file_as_recording(path);
  ReplaySnapshot* files[kReplayMaxFiles];
  const uint8_t count = snapshot_player_files(files);
  recorder.frequency = SDL_GetPerformanceFrequency();
  if (recorder.frequency == 0) recorder.frequency = 1;
  ReplayBuffer header = header_bytes(seed, files, count);
  // The reader takes back a header of at most 64 MiB: a larger one is not recorded.
  if (header.size > kReplayMaxHeader)
    replay_stop(kReplayRefusedStatus, "vorlath: cannot record: the player's files are larger "
                                      "than a recording can hold (64 MiB)");
  start_file(path, header);
  replay_buffer_free(&header);
}

void vorlath::recorder_finish(void) {
  close_block();
  char summary[kReplaySummarySize + 1];
  replay_game_summary(summary, sizeof summary);
  if (recorder.out)
    replay_put_framed(&recorder.pending, 'X', reinterpret_cast<uint8_t*>(summary),
                      strlen(summary));
  write_pending();
  if (recorder.out) fclose(recorder.out);
  replay_buffer_free(&recorder.block);
  replay_buffer_free(&recorder.pending);
  recorder = Recorder{};
}
