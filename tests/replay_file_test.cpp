// The replay file reader on files made here with the writer's own parts: a small
// recording read back record for record, a table of broken files that must each be
// refused with their reason, and the recording cut at every byte.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/replay/replay_file.h"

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

// A controller record as the reader sees it, the fields written as given (no cutting).
Bytes pad_record(int64_t id, const std::string& name, const std::string& mapping) {
  ReplayBuffer b;
  replay_put_u8(&b, 'P');
  replay_put_zigzag(&b, id);
  replay_put_u8(&b, SDL_CONTROLLER_TYPE_PS4);
  replay_put_u8(&b, static_cast<uint8_t>(name.size()));
  replay_put_bytes(&b, name.data(), name.size());
  replay_put_varint(&b, mapping.size());
  replay_put_bytes(&b, mapping.data(), mapping.size());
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
      // SDL allows sides of 16384, but no window ever had that many pixels: playing one
      // back would draw gigabytes for nothing.
      {"a window of 16384 by 16384", with_frame(size_record(16384, 16384)),
       "asks for an impossible window (16384 by 16384) at frame 4"},
      {"a window resized to 16384 by 8193",
       with_frame(event_record(SDL_WINDOWEVENT, {SDL_WINDOWEVENT_RESIZED, 16384, 8193})),
       "asks for an impossible window (16384 by 8193) at frame 4"},
      {"a controller with a negative id", with_frame(pad_record(-1, "Pad", "")),
       "corrupted at frame 4"},
      {"a controller name with a NUL", with_frame(pad_record(0, std::string("P\0d", 3), "")),
       "corrupted at frame 4"},
      {"a controller mapping too long",
       with_frame(pad_record(0, "Pad", std::string(kReplayMaxPadMapping + 1, 'm'))),
       "corrupted at frame 4"},
      {"a controller record cut short", with_frame(Bytes{'P', 2, 1, 5, 'P'}),
       "corrupted at frame 4"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.file);
    EXPECT_FALSE(p.ok) << c.what;
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << c.what << ": " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.what << ": one line";
    EXPECT_EQ(p.recording.data, nullptr) << c.what << ": nothing kept";
  }
}

// A connected controller is recorded as the engine saw it, so that playback can stand in
// for it on a machine without it; a device that was not opened leaves a mark as well.
TEST(ReplayFile, ControllersReadBackAsTheEngineSawThem) {
  const std::string mapping = "03000000de280000ff11000001000000,Pad,a:b0,b:b1,leftx:a0";
  ReplayPad seen;
  seen.opened = true;
  seen.id = 7;
  seen.type = SDL_CONTROLLER_TYPE_PS5;
  seen.name = "Pad";
  seen.name_length = 3;
  seen.mapping = mapping.data();
  seen.mapping_length = mapping.size();
  ReplayBuffer b;
  replay_put_event(&b, ReplayEvent{SDL_CONTROLLERDEVICEADDED, {0, 0, 0, 0}});
  replay_put_pad(&b, seen);
  replay_put_event(&b, ReplayEvent{SDL_CONTROLLERDEVICEADDED, {1, 0, 0, 0}});
  replay_put_pad(&b, ReplayPad{});  // not a controller
  // Longer texts than a recording keeps are cut; a NUL ends a text.
  const std::string long_name(300, 'n');
  const std::string long_mapping(kReplayMaxPadMapping + 10, 'm');
  ReplayPad odd = seen;
  odd.name = long_name.c_str();
  odd.name_length = long_name.size();
  odd.mapping = "ab\0cd";
  odd.mapping_length = 5;
  replay_put_pad(&b, odd);
  odd.mapping = long_mapping.data();
  odd.mapping_length = long_mapping.size();
  replay_put_pad(&b, odd);
  std::vector<Bytes> blocks = good_blocks();
  blocks.push_back(bytes_of(b));
  replay_buffer_free(&b);

  for (uint32_t format : {kReplayFormat, kReplayFormatWithoutControllers}) {
    Parsed p = parse(build(format, blocks, "end").file);
    ASSERT_TRUE(p.ok) << p.error;
    ReplayRecording& r = p.recording;
    EXPECT_TRUE(r.pads);
    size_t pos = r.block_starts[4];
    std::vector<ReplayRecord> records;
    ReplayRecord rec;
    while (pos < r.records_size) {
      ASSERT_TRUE(replay_decode_record(r.records, r.records_size, &pos, &rec));
      records.push_back(rec);
    }
    ASSERT_EQ(records.size(), 6u);
    const ReplayPad& pad = records[1].pad;
    EXPECT_EQ(records[1].tag, 'P');
    EXPECT_TRUE(pad.opened);
    EXPECT_EQ(pad.id, 7);
    EXPECT_EQ(pad.type, SDL_CONTROLLER_TYPE_PS5);
    EXPECT_EQ(std::string(pad.name, pad.name_length), "Pad");
    EXPECT_EQ(std::string(pad.mapping, pad.mapping_length), mapping);
    EXPECT_EQ(records[3].tag, 'p');
    EXPECT_FALSE(records[3].pad.opened);
    EXPECT_EQ(records[4].pad.name_length, kReplayMaxPadName);
    EXPECT_EQ(std::string(records[4].pad.mapping, records[4].pad.mapping_length), "ab");
    EXPECT_EQ(records[5].pad.mapping_length, kReplayMaxPadMapping);
    replay_recording_free(&r);
  }
  // Without controller records playback has nothing to stand in for; the largest window
  // a screen can have is fine.
  std::vector<Bytes> plain = good_blocks();
  plain.push_back(size_record(16384, 4096));
  Parsed p = parse(build(kReplayFormatWithoutControllers, plain, "end").file);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_FALSE(p.recording.pads);
  replay_recording_free(&p.recording);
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
