// Replays: a recording of a whole play session that plays back to the same frames.
//
// Recording starts in engine_init when the environment names a file (VORLATH_RECORD=path)
// or when engine_record was called before it. The file holds everything the engine took
// from outside: the random seed, the player's files as read at start-up, and per frame
// the performance-counter readings, the focus flag, the window size, the mouse position
// and every event dispatch handled, and what each connected controller was. It is written
// as the session runs and flushed at least once a second, so a crash or a kill keeps
// everything up to the last second. A record path that names one of the player's files
// (however it is spelt), or player's files larger than a recording holds (64 MiB), stop
// the start with one line and exit status 2 before anything is written.
//
// Playback (VORLATH_REPLAY=path, or engine_replay before engine_init) starts from the
// recorded seed and files, feeds the recorded readings and events instead of the real
// ones, never sleeps for pacing and ends with the recording. It writes none of the
// player's files, and asks the machine for none of its controllers: the recorded ones are
// stood in for. Every few frames the recording holds a checksum of the engine's sprites
// and bodies and of whatever the game adds (replay_set_state_hook); playback compares
// them and stops at the first difference, naming the frame and what differs (exit
// status 3); so does a run that ends before the recording's last frame. At the end it
// prints one line: frames, checksums, and the game's summary (replay_set_summary_hook). A
// recording made by another build (its identity in the header) is said to be so first, and
// plays as far as the two builds agree. A file that cannot be played (missing, empty,
// truncated in its header, corrupted, of a newer format, asking for an impossible window
// in a recorded size or in its settings.txt) is refused with one line on stderr and exit
// status 2 before anything is opened or written.
//
// File layout (integers little-endian; "varint" is an unsigned LEB128 number of at most
// ten bytes; "zigzag" a signed number mapped to a varint as (n << 1) ^ (n >> 63)):
//
//   magic       8 bytes "VORLRPL\x1a"
//   format      u32: 1, or 2 when the file holds controller records ('P', 'p'; the
//               recorder writes 1 and raises it before the first of them reaches the
//               file); a larger one is refused as made by a newer program
//   header      'H', varint length (at most 64 MiB), that many bytes, u32 CRC-32 of them:
//                 u8 length + the build's identity text: the engine's version, a dash and
//                 12 hexadecimal digits of a hash of the sources ("1.0.0-3f2a9c1b7d4e";
//                 recordings from before it hold the version alone, and readers of either
//                 only keep the text); u32 srand seed; u64 counter frequency;
//                 u8 file count, per file: u8 name length + name, u8 present (0 or 1),
//                 and when present varint length + the file's bytes exactly as read
//   blocks      'B', varint length (at most 1 MiB), that many record bytes, u32 CRC-32
//                 of them. The first block holds what start-up read; every engine_frame
//                 starts a new one, so block N belongs to frame N. A frame run from a
//                 callback (the key bind editor waits that way) starts its own block, and
//                 the rest of the outer frame follows in the inner frame's block: the
//                 records form one stream in the order the engine read them.
//   end         'X', varint length, the game's summary text, u32 CRC-32 of it; written
//               at shutdown. A file that stops at a block boundary, or inside a block,
//               plays to its last whole block; one that stops before its first block,
//               or has a part with a wrong CRC, is refused.
//
// Records, each a tag byte and its fields:
//   'C' zigzag  performance counter: difference from the previous reading (first: from 0)
//   'R'         counter frequency as in the header;   'r' varint: another frequency (> 0)
//   'A' / 'a'   window flags read: with / without input focus
//   'S'         window size as last time;   's' varint width, varint height (0..16384,
//               and at most 2^26 pixels: a larger window is impossible and refused)
//   'M'         mouse as last time;   'm' zigzag x, zigzag y, varint button state
//   'E' varint SDL event type, then by type: key down/up: varint key code, varint scan
//               code, varint modifiers, u8 repeat; text input: u8 length (< 32) + UTF-8
//               bytes; mouse button down/up: u8 button, u8 clicks, zigzag x, zigzag y;
//               wheel: zigzag x, zigzag y, varint direction (|y| at most 4096); window:
//               u8 window event, zigzag data1, zigzag data2 (sizes as for 's'); controller
//               button down/up: zigzag device, u8 button; controller axis: zigzag device,
//               u8 axis, zigzag value; controller added/removed/remapped: zigzag device;
//               quit: nothing. Other event types are not recorded.
//   'Q'         no more events this poll
//   'P'         after a controller added event: the controller the engine opened:
//               zigzag SDL instance id (0..2^31-1), u8 SDL controller type, u8 length +
//               name, varint length (at most 4096) + SDL mapping text (texts without NUL)
//   'p'         after a controller added event: the device was not opened
//   'K' u8 count (at most 16), then per part a u32: its 64-bit hash folded (low ^ high).
//               Taken at the end of a frame whose number is a multiple of eight (once per
//               number: an outer frame ending after its inner ones takes none).
//               The parts are, in order, the sprites, the bodies, and what the game adds;
//               the run that compares names the part that differs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Collects the named hashes of one checksum (valid only during the state hook's call).
struct ReplayState;

// Records the session to `path` from engine_init on; call before engine_init. The path is
// copied. VORLATH_RECORD in the environment does the same.
void engine_record(const char* path);
// Plays the recording at `path` back from engine_init on; call before engine_init. The
// path is copied. VORLATH_REPLAY in the environment does the same.
void engine_replay(const char* path);
// Whether this run is recording, or playing a recording back.
bool engine_is_recording(void);
bool engine_is_replaying(void);  // see engine_is_recording

// Names a file of the player's (relative to the working directory) that the game reads
// at start-up through engine_open_player_file and writes at exit through
// engine_write_player_file. Call before engine_init; "settings.txt" and "keybinds.txt"
// are always included. The name is copied; at most eight names.
void engine_add_player_file(const char* name);
// Opens a player's file for reading ("r"): the file itself, or in a recording or a replay
// its bytes as they were at start-up. Null when it was missing. Close with fclose.
FILE* engine_open_player_file(const char* name);
// Writes a player's file as write_file_atomically does; during a replay nothing is
// written. Returns whether it was written.
bool engine_write_player_file(const char* name, void (*write)(FILE* stream, void* context),
                              void* context);

// Adds what the game's state looks like to each checksum; none removes it. The hook is
// called on the main thread at the end of every few frames, while recording or playing.
void replay_set_state_hook(void (*hook)(ReplayState* state));
// Adds one named value to a checksum; `name` is a static text of 1..31 bytes.
void replay_state_add(ReplayState* state, const char* name, uint64_t value);
// Folds bytes into a 64-bit hash (FNV-1a); start from replay_hash_start().
uint64_t replay_hash_start(void);
uint64_t replay_hash_bytes(uint64_t hash, const void* bytes, size_t size);  // see above
// Writes the game's summary for the replay's closing line (for example its final level)
// into `text` of `size` bytes; none leaves it out. Called at shutdown.
void replay_set_summary_hook(void (*hook)(char* text, size_t size));
