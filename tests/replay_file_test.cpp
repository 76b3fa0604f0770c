// The replay file reader on files made here with the writer's own parts: a small
// recording read back record for record, a table of broken files that must each be
// refused with their reason, and the recording cut at every byte.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/replay_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const ReplayBuffer& b) { return Bytes(b.bytes, b.bytes + b.size); }

struct Built {
  Bytes file;
  std::vector<size_t> block_ends;  // file offset just after each whole block
};

// Magic, format, header, then the blocks (each a list of records already encoded) and,
// when `end` is given, the end part.
Built build(uint32_t format, const std::vector<Bytes>& blocks, const char* end,
            uint64_t frequency = 1000000000) {
  ReplayBuffer header;
  replay_put_u8(&header, 5);
  replay_put_bytes(&header, "1.0.0", 5);
  replay_put_u32(&header, 1234);
  replay_put_u64(&header, frequency);
  replay_put_u8(&header, 2);
  replay_put_u8(&header, 12);
  replay_put_bytes(&header, "settings.txt", 12);
  replay_put_u8(&header, 1);
  replay_put_varint(&header, 3);
  replay_put_bytes(&header, "0 1", 3);
  replay_put_u8(&header, 12);
  replay_put_bytes(&header, "topscore.txt", 12);
  replay_put_u8(&header, 0);

  ReplayBuffer file;
  replay_put_bytes(&file, kReplayMagic, kReplayMagicSize);
  replay_put_u32(&file, format);
  replay_put_framed(&file, 'H', header.bytes, header.size);
  Built built;
  for (const Bytes& block : blocks) {
    replay_put_framed(&file, 'B', block.data(), block.size());
    built.block_ends.push_back(file.size);
  }
  if (end) replay_put_framed(&file, 'X', reinterpret_cast<const uint8_t*>(end), strlen(end));
  built.file = bytes_of(file);
  replay_buffer_free(&header);
  replay_buffer_free(&file);
  return built;
}

// One frame's records as the engine writes them, with a left click at (x, y).
Bytes frame(int64_t delta, int64_t w, int64_t h, bool click) {
  ReplayBuffer b;
  replay_put_u8(&b, 'C');
  replay_put_zigzag(&b, delta);
  replay_put_u8(&b, 'R');
  replay_put_u8(&b, 'A');
  replay_put_u8(&b, 's');
  replay_put_varint(&b, static_cast<uint64_t>(w));
  replay_put_varint(&b, static_cast<uint64_t>(h));
  if (click) {
    ReplayEvent e;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.v[0] = 1;
    e.v[1] = 1;
    e.v[2] = 40;
    e.v[3] = 30;
    replay_put_event(&b, e);
    ReplayEvent t;
    t.type = SDL_TEXTINPUT;
    t.text_length = 2;
    memcpy(t.text, "\xc3\xa9", 3);
    replay_put_event(&b, t);
  }
  replay_put_u8(&b, 'Q');
  replay_put_u8(&b, 'm');
  replay_put_zigzag(&b, -5);
  replay_put_zigzag(&b, 7);
  replay_put_varint(&b, 1);
  ReplayChecksum sum;
  sum.count = 1;
  strcpy(sum.names[0], "level");
  sum.values[0] = 3;
  replay_put_checksum(&b, sum);
  Bytes out = bytes_of(b);
  replay_buffer_free(&b);
  return out;
}

std::vector<Bytes> good_blocks() {
  Bytes startup{'C', 0x80, 0x01};  // one counter reading
  return {startup, frame(16000000, 640, 480, true), frame(17000000, 640, 480, false),
          frame(15000000, 800, 600, true)};
}

struct Parsed {
  bool ok = false;
  std::string error;
  ReplayRecording recording;
};

Parsed parse(const Bytes& file) {
  Parsed p;
  char error[256] = {};
  p.ok = replay_parse(file.data(), file.size(), &p.recording, error, sizeof error);
  p.error = error;
  return p;
}

TEST(ReplayFile, AWrittenRecordingReadsBackRecordForRecord) {
  Built built = build(kReplayFormat, good_blocks(), "final level 2, best level 4");
  Parsed p = parse(built.file);
  ASSERT_TRUE(p.ok) << p.error;
  ReplayRecording& r = p.recording;
  EXPECT_STREQ(r.engine_version, "1.0.0");
  EXPECT_EQ(r.seed, 1234u);
  EXPECT_EQ(r.frequency, 1000000000u);
  ASSERT_EQ(r.file_count, 2);
  EXPECT_STREQ(r.files[0].name, "settings.txt");
  ASSERT_TRUE(r.files[0].present);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.files[0].bytes), r.files[0].size), "0 1");
  EXPECT_FALSE(r.files[1].present) << "a missing file stays missing";
  EXPECT_EQ(r.blocks, 4u);
  EXPECT_TRUE(r.complete);
  EXPECT_STREQ(r.summary, "final level 2, best level 4");

  // Frame 1's records, in order, with their values.
  size_t pos = r.block_starts[1];
  ReplayRecord rec;
  std::string tags;
  std::vector<ReplayRecord> seen;
  while (pos < r.block_starts[2]) {
    ASSERT_TRUE(replay_decode_record(r.records, r.records_size, &pos, &rec));
    tags += static_cast<char>(rec.tag);
    seen.push_back(rec);
  }
  EXPECT_EQ(tags, "CRAsEEQmK");
  EXPECT_EQ(seen[0].delta, 16000000);
  EXPECT_EQ(seen[3].w, 640);
  EXPECT_EQ(seen[4].event.type, static_cast<uint32_t>(SDL_MOUSEBUTTONDOWN));
  EXPECT_EQ(seen[4].event.v[2], 40);
  EXPECT_STREQ(seen[5].event.text, "\xc3\xa9");
  EXPECT_EQ(seen[7].x, -5);
  EXPECT_EQ(seen[7].buttons, 1u);
  EXPECT_EQ(seen[8].checksum.count, 1);
  EXPECT_EQ(seen[8].checksum.values[0], 3u);
  replay_recording_free(&r);
}

// A frame whose one record is replaced by `record` (encoded), with a valid CRC.
Bytes with_frame(const Bytes& record) {
  std::vector<Bytes> blocks = good_blocks();
  blocks.push_back(record);
  return build(kReplayFormat, blocks, nullptr).file;
}

Bytes event_record(uint32_t type, std::vector<int64_t> v) {
  ReplayEvent e;
  e.type = type;
  for (size_t i = 0; i < v.size(); ++i) e.v[i] = v[i];
  ReplayBuffer b;
  replay_put_event(&b, e);
  Bytes out = bytes_of(b);
  replay_buffer_free(&b);
  return out;
}

Bytes size_record(uint64_t w, uint64_t h) {
  ReplayBuffer b;
  replay_put_u8(&b, 's');
  replay_put_varint(&b, w);
  replay_put_varint(&b, h);
  Bytes out = bytes_of(b);
  replay_buffer_free(&b);
  return out;
}

Bytes flipped(Bytes file, size_t at) {
  file[at] ^= 0x20;
  return file;
}

TEST(ReplayFile, BrokenFilesAreRefusedWithTheirReason) {
  const Bytes good = build(kReplayFormat, good_blocks(), "end").file;
  const size_t header_byte = kReplayMagicSize + 4 + 3;  // inside the header's bytes
  const size_t block_byte = build(kReplayFormat, {}, nullptr).file.size() + 3;
  Bytes trailing = good;
  trailing.push_back('B');
  Bytes unknown_tag = good;
  unknown_tag[build(kReplayFormat, good_blocks(), nullptr).file.size()] = 'Z';
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "the file is empty"},
      {"another kind of file", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, "not a Vorlath replay"},
      {"cut inside the magic", Bytes(good.begin(), good.begin() + 5), "not a Vorlath replay"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20), "stops inside its header"},
      {"future format", build(kReplayFormat + 1, good_blocks(), nullptr).file, "newer program"},
      {"format 0", build(0, good_blocks(), nullptr).file, "corrupted header"},
      {"header byte changed", flipped(good, header_byte), "corrupted header"},
      {"zero counter frequency", build(kReplayFormat, good_blocks(), nullptr, 0).file,
       "corrupted header"},
      {"block byte changed", flipped(good, block_byte), "corrupted at frame 0"},
      {"no frame at all", build(kReplayFormat, {}, nullptr).file, "before its first frame"},
      {"unknown part", unknown_tag, "corrupted"},
      {"bytes after the end", trailing, "corrupted"},
      {"window of 20000 pixels", with_frame(size_record(20000, 600)), "corrupted at frame 4"},
      {"window resized to 100000", with_frame(event_record(SDL_WINDOWEVENT,
                                                           {SDL_WINDOWEVENT_RESIZED, 100000, 9})),
       "corrupted at frame 4"},
      {"window resized to a negative height",
       with_frame(event_record(SDL_WINDOWEVENT, {SDL_WINDOWEVENT_SIZE_CHANGED, 640, -1})),
       "corrupted at frame 4"},
      {"a wheel turned a million steps", with_frame(event_record(SDL_MOUSEWHEEL, {0, 1000000, 0})),
       "corrupted at frame 4"},
      {"an event type never recorded", with_frame(Bytes{'E', 0x80, 0x08}),  // 0x400
       "corrupted at frame 4"},
      {"an unknown record", with_frame(Bytes{'C', 2, 'z'}), "corrupted at frame 4"},
      {"a record cut inside its block", with_frame(Bytes{'s', 0x80}), "corrupted at frame 4"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.file);
    EXPECT_FALSE(p.ok) << c.what;
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << c.what << ": " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.what << ": one line";
    EXPECT_EQ(p.recording.data, nullptr) << c.what << ": nothing kept";
  }
}

TEST(ReplayFile, ARecordingCutAtAnyByteKeepsItsWholeBlocksOrIsRefused) {
  Built built = build(kReplayFormat, good_blocks(), "end");
  const size_t first_block = build(kReplayFormat, {}, nullptr).file.size();
  Parsed whole = parse(built.file);
  ASSERT_TRUE(whole.ok);
  for (size_t cut = 0; cut < built.file.size(); ++cut) {
    Parsed p = parse(Bytes(built.file.begin(), built.file.begin() + cut));
    uint64_t whole_blocks = 0;
    while (whole_blocks < built.block_ends.size() && built.block_ends[whole_blocks] <= cut)
      ++whole_blocks;
    if (whole_blocks == 0) {
      EXPECT_FALSE(p.ok) << "cut at " << cut;
      EXPECT_FALSE(p.error.empty()) << "cut at " << cut;
      continue;
    }
    ASSERT_TRUE(p.ok) << "cut at " << cut << ": " << p.error;
    EXPECT_GT(cut, first_block);
    EXPECT_EQ(p.recording.blocks, whole_blocks) << "cut at " << cut;
    EXPECT_FALSE(p.recording.complete) << "cut at " << cut;
    // The records kept are exactly the recording's first ones.
    ASSERT_LE(p.recording.records_size, whole.recording.records_size);
    EXPECT_EQ(memcmp(p.recording.records, whole.recording.records, p.recording.records_size), 0);
    replay_recording_free(&p.recording);
  }
  replay_recording_free(&whole.recording);
}

}  // namespace
