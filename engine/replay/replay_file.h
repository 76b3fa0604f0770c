// The replay file's bytes: writing its parts, and reading and checking a whole file
// before it is played (layout in engine/replay/replay.h). No engine state is touched here,
// so the reader can be fuzzed on its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/platform/platform.h"

namespace vorlath {

// Format 2 adds the controller records ('P', 'p'); a recording without them is written
// as format 1, which the earlier programs read.
constexpr uint32_t kReplayFormat = 2;
constexpr uint32_t kReplayFormatWithoutControllers = 1;
constexpr size_t kReplayMagicSize = 8;
extern const uint8_t kReplayMagic[kReplayMagicSize];
constexpr uint8_t kReplayMaxFiles = 8;
constexpr size_t kReplayMaxNameLength = 63;
constexpr uint8_t kReplayMaxChecks = 16;
constexpr size_t kReplayMaxCheckName = 31;
constexpr size_t kReplaySummarySize = 200;
// No frame of ours comes near this many record bytes; a longer block is corrupt.
constexpr uint64_t kReplayMaxBlock = 1u << 20;
// A larger file is refused before it is read.
constexpr uint64_t kReplayMaxFileSize = 1ull << 30;
// The header (the player's files with them) is at most this long: 64 MiB.
constexpr uint64_t kReplayMaxHeader = 1u << 26;
// The largest window side a recording may ask for (SDL's own limit) ...
constexpr int64_t kReplayMaxWindowSide = 16384;
// ... and the most pixels: 8192 by 8192, past every screen or row of screens made. A
// larger window is impossible, and a recording asking for one is refused.
constexpr int64_t kReplayMaxWindowPixels = int64_t{1} << 26;
// A controller's name and SDL mapping text are kept up to these lengths.
constexpr size_t kReplayMaxPadName = 255;
constexpr size_t kReplayMaxPadMapping = 4096;

// A growing byte buffer (checked allocation).
struct ReplayBuffer {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};
void replay_buffer_free(ReplayBuffer* buffer);
void replay_put_bytes(ReplayBuffer* buffer, const void* bytes, size_t size);
void replay_put_u8(ReplayBuffer* buffer, uint8_t value);
void replay_put_u32(ReplayBuffer* buffer, uint32_t value);
void replay_put_u64(ReplayBuffer* buffer, uint64_t value);
void replay_put_varint(ReplayBuffer* buffer, uint64_t value);
void replay_put_zigzag(ReplayBuffer* buffer, int64_t value);
// Appends tag, varint length, the bytes and their CRC-32 (a block, the header, the end).
void replay_put_framed(ReplayBuffer* buffer, uint8_t tag, const uint8_t* bytes, size_t size);
// CRC-32 (the zip polynomial) of the bytes.
uint32_t replay_crc32(const uint8_t* bytes, size_t size);

// One event as recorded: the engine's own record of it (its fields by type in replay.h).
using ReplayEvent = InputEvent;
// Whether events of this SDL type are recorded.
bool replay_event_recorded(uint32_t type);
void replay_put_event(ReplayBuffer* buffer, const ReplayEvent& event);

// The named hashes of one checksum. The file keeps each folded to 32 bits, in order,
// without its name: the run that compares knows the names.
struct ReplayChecksum {
  uint8_t count = 0;
  char names[kReplayMaxChecks][kReplayMaxCheckName + 1] = {};
  uint64_t values[kReplayMaxChecks] = {};
};
void replay_put_checksum(ReplayBuffer* buffer, const ReplayChecksum& checksum);
// A 64-bit hash folded to the 32 bits a checksum record keeps.
uint32_t replay_fold_hash(uint64_t hash);

// A controller as the engine saw it when it was connected; while recording its texts
// point into SDL's, when read back into the bytes they were read from.
using ReplayPad = FoundController;
// 'P' with the fields of an opened controller, 'p' for a device that was not opened. The
// texts are cut to their longest kept lengths.
void replay_put_pad(ReplayBuffer* buffer, const ReplayPad& pad);

// One decoded record. `tag` is its tag byte; the rest by tag: 'C' delta; 'r' value;
// 's' w, h; 'm' x, y, buttons; 'E' event; 'K' checksum; 'P' / 'p' pad.
struct ReplayRecord {
  uint8_t tag = 0;
  int64_t delta = 0;
  uint64_t value = 0;
  int64_t w = 0, h = 0;
  int64_t x = 0, y = 0;
  uint64_t buttons = 0;
  ReplayEvent event;
  ReplayChecksum checksum;
  ReplayPad pad;
};
// Decodes the record at *pos of `bytes` and moves *pos past it; false (nothing moved) when
// it is malformed or out of range.
bool replay_decode_record(const uint8_t* bytes, size_t size, size_t* pos, ReplayRecord* record);

// A player's file as the recording holds it (bytes point into ReplayRecording::data).
struct ReplayPlayerFile {
  char name[kReplayMaxNameLength + 1] = {};
  bool present = false;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// A whole recording, read and checked.
struct ReplayRecording {
  uint8_t* data = nullptr;  // the file's bytes, owned
  size_t size = 0;
  char engine_version[256] = {};
  uint32_t seed = 0;
  uint64_t frequency = 0;
  uint8_t file_count = 0;
  ReplayPlayerFile files[kReplayMaxFiles];
  uint8_t* records = nullptr;  // the records of every whole block, one stream, owned
  size_t records_size = 0;
  size_t* block_starts = nullptr;  // where each block begins in `records`, owned
  uint64_t blocks = 0;             // whole blocks: start-up and one per frame
  bool complete = false;           // ends with the end part
  bool pads = false;               // holds controller records: playback stands in for them
  char summary[kReplaySummarySize + 1] = {};  // the recorded run's closing summary
};

// Reads and checks a recording from `size` bytes (copied). False with a one-line reason
// in `error` (of `error_size` bytes) when it cannot be played; `out` then holds nothing.
// A file that stops in the middle of a block keeps the blocks before it.
bool replay_parse(const uint8_t* bytes, size_t size, ReplayRecording* out, char* error,
                  size_t error_size);
// Releases what replay_parse allocated and empties the record.
void replay_recording_free(ReplayRecording* recording);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
