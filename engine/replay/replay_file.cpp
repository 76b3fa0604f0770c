// The replay file's bytes: the writers of its parts, the record decoder, and the reader
// that checks a whole file (its header, every block's length and CRC, every record's
// fields and ranges) before a single frame is played.
#include "engine/replay/replay_file.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/memory.h"

// The eight bytes every replay begins with. is_replay compares the start of the file against them.
const uint8_t vorlath::kReplayMagic[kReplayMagicSize] = {'V', 'O', 'R', 'L', 'R', 'P', 'L', 0x1a};

namespace {

constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
// Pixel and mouse positions outside ±16777216 are refused.
constexpr int64_t kFar = 1 << 24;  // pixel positions beyond this are nonsense
constexpr int64_t kMaxWheel = 4096;

// How one event type is laid out: up to four fields, each a kind ('v' varint, 'z'
// zigzag, 'b' byte, 't' text) and the range its value must lie in.
struct Field {
  // One of 'v', 'z', 'b' or 't'. Any other value falls to the text case in both decode_event and
  // put_fields.
  char kind;
  // Inclusive bounds. For 't', max is the longest text length.
  int64_t min, max;
};
struct EventLayout {
  uint32_t type;
  uint8_t count;
  Field fields[4];
};

constexpr Field kKeyCode{'v', 0, UINT32_MAX};
constexpr Field kCount8{'b', 0, 255};
constexpr Field kPixel{'z', -kFar, kFar};
constexpr Field kDevice{'z', kInt32Min, kInt32Max};

// Both the writer and the reader use this one table, so each event is written and read with the
// same fields in the same order. A type added here becomes recorded through replay_event_recorded.
const EventLayout kLayouts[] = {
    {SDL_QUIT, 0, {}},
    {SDL_KEYDOWN, 4, {kKeyCode, kKeyCode, {'v', 0, 0xFFFF}, kCount8}},
    {SDL_KEYUP, 4, {kKeyCode, kKeyCode, {'v', 0, 0xFFFF}, kCount8}},
    {SDL_TEXTINPUT, 1, {{'t', 0, 31}}},
    {SDL_MOUSEBUTTONDOWN, 4, {kCount8, kCount8, kPixel, kPixel}},
    {SDL_MOUSEBUTTONUP, 4, {kCount8, kCount8, kPixel, kPixel}},
    {SDL_MOUSEWHEEL, 3, {{'z', -kMaxWheel, kMaxWheel}, {'z', -kMaxWheel, kMaxWheel}, {'v', 0, 1}}},
    {SDL_WINDOWEVENT, 3, {kCount8, kPixel, kPixel}},
    {SDL_CONTROLLERAXISMOTION, 3, {kDevice, kCount8, {'z', INT16_MIN, INT16_MAX}}},
    {SDL_CONTROLLERBUTTONDOWN, 2, {kDevice, kCount8}},
    {SDL_CONTROLLERBUTTONUP, 2, {kDevice, kCount8}},
    {SDL_CONTROLLERDEVICEADDED, 1, {kDevice}},
    {SDL_CONTROLLERDEVICEREMOVED, 1, {kDevice}},
    {SDL_CONTROLLERDEVICEREMAPPED, 1, {kDevice}},
};

// A linear scan. It returns null for types the table lacks, which is how unrecorded events are
// skipped and unknown ones refused.
const EventLayout* layout_of(uint32_t type) {
  for (const EventLayout& layout : kLayouts)
    if (layout.type == type) return &layout;
  return nullptr;
}

uint32_t crc_table_entry(uint32_t n) {
  uint32_t c = n;
  // Passes n through eight shift steps with the reflected CRC-32 polynomial.
  for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

struct CrcTable {
  uint32_t entries[256];
  // Fills all 256 entries. replay_crc32 builds one static table the first time it is called.
  CrcTable() {
    for (uint32_t n = 0; n < 256; ++n) entries[n] = crc_table_entry(n);
  }
};

// Bounded reading from a byte range: every read fails, and keeps failing, past its end.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size, size_t pos = 0)
      : bytes_(bytes), size_(size), pos_(pos) {}
  size_t pos() const { return pos_; }
  // Guarded so that a start position past the end reads as nothing left instead of wrapping
  // around.
  size_t left() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  bool ok() const { return ok_; }

  bool u8(uint8_t* out) {
    // Assigning false to ok_ makes a failure sticky: later reads fail even if bytes remain.
    if (!ok_ || left() < 1) return ok_ = false;
    *out = bytes_[pos_++];
    return true;
  }
  bool u32(uint32_t* out) {
    if (!ok_ || left() < 4) return ok_ = false;
    uint32_t v = 0;
    // Little-endian, built from the highest byte down: bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ + i];
    pos_ += 4;
    *out = v;
    return true;
  }
  bool u64(uint64_t* out) {
    if (!ok_ || left() < 8) return ok_ = false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes_[pos_ + i];
    pos_ += 8;
    *out = v;
    return true;
  }
  bool varint(uint64_t* out) {
    uint64_t v = 0;
    // At most ten bytes of seven bits each. A tenth byte that still sets the continuation bit ends
    // the loop and is refused.
    for (int shift = 0; shift < 70; shift += 7) {
      uint8_t byte = 0;
      if (!u8(&byte)) return false;
      // The tenth byte may only carry the top bit of 64.
      if (shift == 63 && byte > 1) return ok_ = false;
      v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      // Example: 0xAC 0x02 gives 0x2C plus 2 << 7, which is 300.
      if (!(byte & 0x80)) {
        *out = v;
        return true;
      }
    }
    return ok_ = false;
  }
  bool zigzag(int64_t* out) {
    uint64_t v = 0;
    if (!varint(&v)) return false;
    *out = static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    return true;
  }
  bool bytes(size_t n, const uint8_t** out) {
    if (!ok_ || left() < n) return ok_ = false;
    *out = bytes_ + pos_;
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t pos_;
  bool ok_ = true;
};

bool in_range(int64_t v, const Field& field) { return v >= field.min && v <= field.max; }

bool decode_event(Reader& in, ReplayEvent* event) {
  uint64_t type = 0;
  // The type is a varint that must fit in 32 bits and match a row of kLayouts.
  if (!in.varint(&type) || type > UINT32_MAX) return false;
  const EventLayout* layout = layout_of(static_cast<uint32_t>(type));
  if (!layout) return false;
  *event = ReplayEvent{};
  event->type = static_cast<uint32_t>(type);
  for (uint8_t i = 0; i < layout->count; ++i) {
    const Field& field = layout->fields[i];
    int64_t v = 0;
    switch (field.kind) {
      case 'v': {
        uint64_t u = 0;
        // Unsigned fields need only the upper bound, since their minimum is zero.
        if (!in.varint(&u) || u > static_cast<uint64_t>(field.max)) return false;
        v = static_cast<int64_t>(u);
        break;
      }
      case 'z':
        if (!in.zigzag(&v)) return false;
        break;
      case 'b': {
        uint8_t b = 0;
        if (!in.u8(&b)) return false;
        v = b;
        break;
      }
      default: {  // text
        uint8_t length = 0;
        const uint8_t* text = nullptr;
        // The length byte may not exceed the field's max, and the text may hold no NUL, because it
        // is stored NUL-terminated.
        if (!in.u8(&length) || length > field.max || !in.bytes(length, &text)) return false;
        if (memchr(text, 0, length)) return false;
        memcpy(event->text, text, length);
        event->text[length] = 0;
        event->text_length = length;
        // Text goes into event->text rather than v[i], so it skips the range check below.
        continue;
      }
    }
    // Each numeric field must lie within its row's bounds. For example, a wheel value of 5000 is
    // refused.
    if (!in_range(v, field)) return false;
    event->v[i] = v;
  }
  // A window that is to change its size asks for one that a window can have.
  if (event->type == SDL_WINDOWEVENT && (event->v[0] == SDL_WINDOWEVENT_RESIZED ||
                                         event->v[0] == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    // Tighter than kPixel: each size must be 0..kReplayMaxWindowSide.
    for (int i = 1; i <= 2; ++i)
      if (event->v[i] < 0 || event->v[i] > kReplayMaxWindowSide) return false;
  }
  return true;
}

// A text of `length` bytes without a NUL in it.
bool read_text(Reader& in, uint64_t length, const char** text) {
  const uint8_t* bytes = nullptr;
  // The text is not NUL-terminated, so callers keep its length next to the pointer.
  if (!in.bytes(static_cast<size_t>(length), &bytes) || memchr(bytes, 0, length)) return false;
  *text = reinterpret_cast<const char*>(bytes);
  return true;
}

bool decode_pad(Reader& in, ReplayPad* pad) {
  int64_t id = 0;
  uint8_t name_length = 0;
  uint64_t mapping_length = 0;
  *pad = ReplayPad{};
  // The id must be 0..INT32_MAX, the name at most 255 bytes by its length byte, and the mapping at
  // most kReplayMaxPadMapping. Name and mapping point into the bytes being decoded.
  if (!in.zigzag(&id) || id < 0 || id > kInt32Max || !in.u8(&pad->type) ||
      !in.u8(&name_length) || !read_text(in, name_length, &pad->name) ||
      !in.varint(&mapping_length) || mapping_length > kReplayMaxPadMapping ||
      !read_text(in, mapping_length, &pad->mapping))
    return false;
  // Only a 'P' record yields an opened pad; 'p' leaves the zeroed one.
  pad->opened = true;
  pad->id = static_cast<int32_t>(id);
  pad->name_length = name_length;
  pad->mapping_length = static_cast<size_t>(mapping_length);
  return true;
}

bool decode_checksum(Reader& in, ReplayChecksum* sum) {
  uint8_t count = 0;
  // The file holds only the folded values, not the part names, so sum->names is left untouched.
  if (!in.u8(&count) || count > kReplayMaxChecks) return false;
  sum->count = count;
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    if (!in.u32(&value)) return false;
    sum->values[i] = value;
  }
  return true;
}

void put_fields(ReplayBuffer* buffer, const EventLayout& layout, const ReplayEvent& event) {
  for (uint8_t i = 0; i < layout.count; ++i) {
    // Writes each field in its layout's kind, mirroring decode_event.
    switch (layout.fields[i].kind) {
      case 'v':
        replay_put_varint(buffer, static_cast<uint64_t>(event.v[i]));
        break;
      case 'z':
        replay_put_zigzag(buffer, event.v[i]);
        break;
      case 'b':
        replay_put_u8(buffer, static_cast<uint8_t>(event.v[i]));
        break;
      default:
        replay_put_u8(buffer, event.text_length);
        replay_put_bytes(buffer, event.text, event.text_length);
        break;
    }
  }
}

// The header's fields, from inside its CRC-checked bytes.
bool parse_header(const uint8_t* bytes, size_t size, ReplayRecording* out) {
  Reader in(bytes, size);
  uint8_t length = 0;
  const uint8_t* text = nullptr;
  // The build identity is one length byte followed by that many bytes without NUL, copied and
  // terminated.
  if (!in.u8(&length) || !in.bytes(length, &text) || memchr(text, 0, length)) return false;
  memcpy(out->engine_version, text, length);
  out->engine_version[length] = 0;
  if (!in.u32(&out->seed) || !in.u64(&out->frequency) || out->frequency == 0) return false;
  if (!in.u8(&out->file_count) || out->file_count > kReplayMaxFiles) return false;
  for (uint8_t i = 0; i < out->file_count; ++i) {
    ReplayPlayerFile& file = out->files[i];
    uint8_t present = 0;
    if (!in.u8(&length) || length == 0 || length > kReplayMaxNameLength ||
        !in.bytes(length, &text) || memchr(text, 0, length))
      return false;
    memcpy(file.name, text, length);
    file.name[length] = 0;
    if (!in.u8(&present) || present > 1) return false;
    file.present = present == 1;
    if (!file.present) continue;
    uint64_t file_size = 0;
    // The size is checked against what is left before the bytes are taken. file.bytes points into
    // the header, which lies in the parsed copy of the file.
    if (!in.varint(&file_size) || file_size > in.left() || !in.bytes(file_size, &file.bytes))
      return false;
    file.size = static_cast<size_t>(file_size);
  }
  // The fields must fill the header exactly, so spare bytes make it corrupted.
  return in.left() == 0;
}

// What lies at `in`: a framed part (tag, length, bytes, CRC). Whole: its bytes; Cut: the
// file ends inside it; Bad: its length or CRC is wrong.
enum class Part { Whole, Cut, Bad };
Part read_framed(Reader& in, uint64_t max_length, const uint8_t** bytes, size_t* size) {
  uint64_t length = 0;
  // Works on a copy, so `in` moves past the part only when it is Whole. Cut and Bad leave `in`
  // where it was.
  Reader probe = in;
  // A varint that runs out of bytes means the file stops here. One that fails with bytes still
  // left is malformed.
  if (!probe.varint(&length)) return probe.left() == 0 ? Part::Cut : Part::Bad;
  // A length over the limit is Bad even if the file is also cut short.
  if (length > max_length) return Part::Bad;
  // The payload and its 4-byte CRC must both be present: a length of 5 needs 9 more bytes.
  if (probe.left() < length + 4) return Part::Cut;
  const uint8_t* payload = nullptr;
  uint32_t crc = 0;
  probe.bytes(static_cast<size_t>(length), &payload);
  probe.u32(&crc);
  // The CRC covers only the payload, not the tag or the length.
  if (crc != replay_crc32(payload, static_cast<size_t>(length))) return Part::Bad;
  in = probe;
  *bytes = payload;
  *size = static_cast<size_t>(length);
  return Part::Whole;
}

// A window of w by h pixels could not have been.
bool impossible_window(int64_t w, int64_t h) { return w * h > kReplayMaxWindowPixels; }

// Every record of a block must decode, within its ranges. A record asking for an
// impossible window sets *w and *h to its size.
enum class Records { Fine, Corrupted, ImpossibleWindow };
// w and h point at the stream's last requested size, which carries over from block to block.
Records check_records(const uint8_t* bytes, size_t size, bool* pads, int64_t* w, int64_t* h) {
  size_t pos = 0;
  ReplayRecord record;
  while (pos < size) {
    if (!replay_decode_record(bytes, size, &pos, &record)) return Records::Corrupted;
    // Any controller record, opened or not, marks the whole recording as having pads.
    if (record.tag == 'P' || record.tag == 'p') *pads = true;
    const ReplayEvent& e = record.event;
    if (record.tag == 's') {
      *w = record.w;
      *h = record.h;
    } else if (record.tag == 'E' && e.type == SDL_WINDOWEVENT &&
               (e.v[0] == SDL_WINDOWEVENT_RESIZED || e.v[0] == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      *w = e.v[1];
      *h = e.v[2];
    } else {
      // Only size records and resize events are checked against the pixel limit.
      continue;
    }
    // Each side is already at most kReplayMaxWindowSide, so the product cannot overflow. With the
    // 2^26 pixels the header gives, 8192 by 8192 passes and 16384 by 8192 is refused.
    if (impossible_window(*w, *h)) return Records::ImpossibleWindow;
  }
  return Records::Fine;
}

// Where a reason for refusing a file goes.
struct Complaint {
  char* text;
  size_t size;
};

void say(const Complaint& complaint, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(complaint.text, complaint.size, format, args);
  va_end(args);
}

// Step 1: the bytes start as a replay does.
bool is_replay(const uint8_t* bytes, size_t size, const Complaint& complaint) {
  // An empty file gets its own reason, separate from wrong magic.
  if (size == 0) {
    say(complaint, "the file is empty");
    return false;
  }
  if (size < kReplayMagicSize || memcmp(bytes, kReplayMagic, kReplayMagicSize) != 0) {
    say(complaint, "not a Vorlath replay");
    return false;
  }
  return true;
}

// Step 2: a format this program plays, then the header part and its fields.
bool read_format_and_header(Reader& in, ReplayRecording* out, const Complaint& complaint) {
  uint32_t format = 0;
  uint8_t tag = 0;
  if (!in.u32(&format)) {
    say(complaint, "the file stops inside its header");
    return false;
  }
  // A newer format is refused with both numbers. Format 0 is treated as corruption.
  if (format > kReplayFormat) {
    say(complaint, "made by a newer program (format %u; this one plays format %u)", format,
        kReplayFormat);
    return false;
  }
  if (format == 0) {
    say(complaint, "corrupted header");
    return false;
  }
  if (!in.u8(&tag)) {
    say(complaint, "the file stops inside its header");
    return false;
  }
  const uint8_t* header = nullptr;
  size_t header_size = 0;
  // Any tag other than 'H' counts as a bad part.
  const Part part = tag == 'H' ? read_framed(in, kReplayMaxHeader, &header, &header_size) : Part::Bad;
  if (part == Part::Cut) {
    say(complaint, "the file stops inside its header");
    return false;
  }
  // A part that passes its CRC can still fail parse_header; both cases give the same reason.
  if (part == Part::Bad || !parse_header(header, header_size, out)) {
    say(complaint, "corrupted header");
    return false;
  }
  return true;
}

// The blocks read so far: each whole one's records join one stream.
struct Stream {
  ReplayBuffer records;
  // Offsets are appended as raw size_t bytes and read back later as a size_t array. For example,
  // blocks of 10 and 6 record bytes give starts 0 and 10.
  ReplayBuffer starts;  // where each block begins in `records`
  uint64_t blocks = 0;
  // Kept across blocks, so a resize in one frame and the records that follow are judged against
  // the same size.
  int64_t window_w = 0, window_h = 0;  // the size the records last asked for
};

// One framed part after the header: a block joins the stream, the end part gives the
// summary. Whole: read on; Cut: the file ends inside it (the recording ends there);
// Bad: refused with a reason; the end part answers Cut as well, as nothing may follow.
Part read_part(Reader& in, ReplayRecording* out, Stream* stream, const Complaint& complaint) {
  uint8_t tag = 0;
  in.u8(&tag);
  if (tag != 'B' && tag != 'X') {
    // The reason names the last whole frame, which is the block count minus one.
    say(complaint, "corrupted after frame %llu",
        static_cast<unsigned long long>(stream->blocks ? stream->blocks - 1 : 0));
    return Part::Bad;
  }
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  const Part part = read_framed(in, tag == 'X' ? kReplaySummarySize : kReplayMaxBlock, &payload,
                                &payload_size);
  // If the file stops inside a part, the recording ends there, and the whole blocks before it
  // still play.
  if (part == Part::Cut) return Part::Cut;
  Records records_are = Records::Fine;
  if (part == Part::Whole && tag == 'B')
    records_are = check_records(payload, payload_size, &out->pads, &stream->window_w,
                                &stream->window_h);
  if (records_are == Records::ImpossibleWindow) {
    say(complaint, "asks for an impossible window (%lld by %lld) at frame %llu",
        static_cast<long long>(stream->window_w), static_cast<long long>(stream->window_h),
        static_cast<unsigned long long>(stream->blocks));
    return Part::Bad;
  }
  if (part == Part::Bad || records_are == Records::Corrupted ||
      (tag == 'X' && (in.left() != 0 || memchr(payload, 0, payload_size)))) {
    say(complaint, "corrupted at frame %llu", static_cast<unsigned long long>(stream->blocks));
    return Part::Bad;
  }
  if (tag == 'X') {
    memcpy(out->summary, payload, payload_size);
    out->summary[payload_size] = 0;
    out->complete = true;
    // Returning Cut stops the loop in read_blocks, because nothing may follow the end part.
    return Part::Cut;
  }
  const size_t start = stream->records.size;
  // The offset is stored before the bytes are appended, so it marks where this block begins.
  replay_put_bytes(&stream->starts, &start, sizeof start);
  replay_put_bytes(&stream->records, payload, payload_size);
  ++stream->blocks;
  return Part::Whole;
}

// Step 3: the blocks, each whole one checked, up to the end part or the first part the
// file stops inside; at least one whole block.
bool read_blocks(Reader& in, ReplayRecording* out, const Complaint& complaint) {
  Stream stream;
  Part part = Part::Whole;
  while (part == Part::Whole && in.left() > 0) part = read_part(in, out, &stream, complaint);
  if (part != Part::Bad && stream.blocks == 0) {
    say(complaint, "the file stops before its first frame");
    part = Part::Bad;
  }
  if (part == Part::Bad) {
    // On refusal the gathered buffers are freed here, since nothing else owns them yet.
    replay_buffer_free(&stream.records);
    replay_buffer_free(&stream.starts);
    return false;
  }
  // On success the buffers pass to `out`, and replay_recording_free releases them.
  out->records = stream.records.bytes;
  out->records_size = stream.records.size;
  out->block_starts = reinterpret_cast<size_t*>(stream.starts.bytes);
  out->blocks = stream.blocks;
  return true;
}

}  // namespace

void vorlath::replay_buffer_free(ReplayBuffer* buffer) {
  free(buffer->bytes);
  *buffer = ReplayBuffer{};
}

void vorlath::replay_put_bytes(ReplayBuffer* buffer, const void* bytes, size_t size) {
  // Appending zero bytes does nothing, so an untouched buffer holds no allocation.
  if (size == 0) return;
  if (buffer->size + size > buffer->capacity) {
    size_t capacity = buffer->capacity ? buffer->capacity : 256;
    while (capacity < buffer->size + size) capacity *= 2;
    buffer->bytes = static_cast<uint8_t*>(mem_realloc(buffer->bytes, capacity));
    buffer->capacity = capacity;
  }
  memcpy(buffer->bytes + buffer->size, bytes, size);
  buffer->size += size;
}

void vorlath::replay_put_u8(ReplayBuffer* buffer, uint8_t value) {
  // Writes directly when there is room; otherwise replay_put_bytes grows the buffer.
  if (buffer->size < buffer->capacity) {
    buffer->bytes[buffer->size++] = value;
    return;
  }
  replay_put_bytes(buffer, &value, 1);
}

void vorlath::replay_put_u32(ReplayBuffer* buffer, uint32_t value) {
  uint8_t bytes[4];
  // Least significant byte first, matching Reader::u32.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  replay_put_bytes(buffer, bytes, 4);
}

void vorlath::replay_put_u64(ReplayBuffer* buffer, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  replay_put_bytes(buffer, bytes, 8);
}

void vorlath::replay_put_varint(ReplayBuffer* buffer, uint64_t value) {
  uint8_t bytes[10];
  size_t n = 0;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    // Seven bits per byte, with the high bit set while more bytes follow: 300 gives 0xAC 0x02, and
    // 0 gives the single byte 0.
    bytes[n++] = value ? byte | 0x80 : byte;
  } while (value);
  replay_put_bytes(buffer, bytes, n);
}

void vorlath::replay_put_zigzag(ReplayBuffer* buffer, int64_t value) {
  // Small magnitudes stay short: -1 gives 1, 1 gives 2 and -2 gives 3.
  replay_put_varint(buffer, (static_cast<uint64_t>(value) << 1) ^
                                static_cast<uint64_t>(value >> 63));
}

void vorlath::replay_put_framed(ReplayBuffer* buffer, uint8_t tag, const uint8_t* bytes, size_t size) {
  replay_put_u8(buffer, tag);
  replay_put_varint(buffer, size);
  replay_put_bytes(buffer, bytes, size);
  replay_put_u32(buffer, replay_crc32(bytes, size));
}

uint32_t vorlath::replay_crc32(const uint8_t* bytes, size_t size) {
  static const CrcTable table;
  // Standard CRC-32 with the initial and final inversion; the bytes "123456789" give 0xCBF43926.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table.entries[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t vorlath::replay_fold_hash(uint64_t hash) {
  // Folds the high half into the low half: 0x0000000100000002 gives 3.
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool vorlath::replay_event_recorded(uint32_t type) { return layout_of(type) != nullptr; }

void vorlath::replay_put_event(ReplayBuffer* buffer, const ReplayEvent& event) {
  const EventLayout* layout = layout_of(event.type);
  // An event type with no layout writes nothing, not even the tag.
  if (!layout) return;
  replay_put_u8(buffer, 'E');
  replay_put_varint(buffer, event.type);
  put_fields(buffer, *layout, event);
}

void vorlath::replay_put_pad(ReplayBuffer* buffer, const ReplayPad& pad) {
  if (!pad.opened) {
    replay_put_u8(buffer, 'p');
    return;
  }
  // A text is cut at a NUL, which the reader would refuse, or at its longest kept length.
  auto kept = [](const char* text, size_t length, size_t longest) -> size_t {
    // A null text counts as length 0, and a NUL ends it early: "Pad\0x" with length 5 keeps 3.
    if (!text) return 0;
    const void* nul = memchr(text, 0, length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    return length < longest ? length : longest;
  };
  const size_t name_length = kept(pad.name, pad.name_length, kReplayMaxPadName);
  const size_t mapping_length = kept(pad.mapping, pad.mapping_length, kReplayMaxPadMapping);
  replay_put_u8(buffer, 'P');
  // A negative id is written as 0, since the reader refuses ids below 0.
  replay_put_zigzag(buffer, pad.id < 0 ? 0 : pad.id);
  replay_put_u8(buffer, pad.type);
  replay_put_u8(buffer, static_cast<uint8_t>(name_length));
  replay_put_bytes(buffer, pad.name, name_length);
  replay_put_varint(buffer, mapping_length);
  replay_put_bytes(buffer, pad.mapping, mapping_length);
}

void vorlath::replay_put_checksum(ReplayBuffer* buffer, const ReplayChecksum& checksum) {
  replay_put_u8(buffer, 'K');
  replay_put_u8(buffer, checksum.count);
  // Only the folded 32-bit values are written, not the part names.
  for (uint8_t i = 0; i < checksum.count; ++i)
    replay_put_u32(buffer, replay_fold_hash(checksum.values[i]));
}

bool vorlath::replay_decode_record(const uint8_t* bytes, size_t size, size_t* pos, ReplayRecord* record) {
  // Reads from *pos without moving it; *pos advances only after a whole record decodes.
  Reader in(bytes, size, *pos);
  uint8_t tag = 0;
  if (!in.u8(&tag)) return false;
  record->tag = tag;
  bool ok = true;
  switch (tag) {
    case 'C':
      ok = in.zigzag(&record->delta);
      break;
    case 'r':
      // A frequency record of zero is refused.
      ok = in.varint(&record->value) && record->value != 0;
      break;
    case 's': {
      uint64_t w = 0, h = 0;
      // Each side is capped here; the pixel-count limit is checked by check_records.
      ok = in.varint(&w) && in.varint(&h) && w <= kReplayMaxWindowSide &&
           h <= kReplayMaxWindowSide;
      record->w = static_cast<int64_t>(w);
      record->h = static_cast<int64_t>(h);
      break;
    }
    case 'm':
      ok = in.zigzag(&record->x) && in.zigzag(&record->y) && in.varint(&record->buttons) &&
           record->x >= -kFar && record->x <= kFar && record->y >= -kFar &&
           record->y <= kFar && record->buttons <= UINT32_MAX;
      break;
    case 'E':
      ok = decode_event(in, &record->event);
      break;
    case 'K':
      ok = decode_checksum(in, &record->checksum);
      break;
    case 'P':
      ok = decode_pad(in, &record->pad);
      break;
    case 'p':
      // 'p' carries no fields. The pad is zeroed, so opened is false.
      record->pad = ReplayPad{};
      break;
    case 'R':
    case 'A':
    case 'a':
    case 'S':
    case 'M':
    case 'Q':
      break;
    default:
      // Any tag not listed fails the record.
      ok = false;
  }
  if (!ok) return false;
  *pos = in.pos();
  return true;
}

bool vorlath::replay_parse(const uint8_t* bytes, size_t size, ReplayRecording* out, char* error,
                           size_t error_size) {
  *out = ReplayRecording{};
  Complaint complaint{error, error_size};
  if (!is_replay(bytes, size, complaint)) return false;
  // The bytes are copied first, because header file contents are kept as pointers into this copy.
  out->data = static_cast<uint8_t*>(mem_realloc(nullptr, size));
  memcpy(out->data, bytes, size);
  out->size = size;
  // Reading resumes after the magic that is_replay already checked.
  Reader in(out->data, size, kReplayMagicSize);
  if (!read_format_and_header(in, out, complaint) || !read_blocks(in, out, complaint)) {
    // On failure everything gathered is freed and `out` is reset; the reason is left in `error`.
    replay_recording_free(out);
    return false;
  }
  return true;
}

void vorlath::replay_recording_free(ReplayRecording* recording) {
  // Frees the file copy, the record stream and the block offsets. The reset afterwards leaves the
  // recording empty.
  free(recording->data);
  free(recording->records);
  free(recording->block_starts);
  *recording = ReplayRecording{};
}
