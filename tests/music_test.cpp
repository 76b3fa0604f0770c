// Compressed sounds and music: Ogg Vorbis and Opus files read by sound_load and by
// streams, each matching the library's own decoding; bad files; streams that loop
// between their loop points, seek, stop and report their position; an underrun when the
// decoder is held back; and the groups, the pan and the fades, each in the mixer's bytes,
// in process and through SDL's disk audio device.
#include <SDL.h>
#include <gtest/gtest.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/audio/ogg_reader.h"
#include "engine/core/engine_internal.h"
#include "tests/support/audio_support.h"
#include "tests/support/harness.h"
#include "tools/ogg_encode.h"

// libvorbisfile 1.3.7 leaks 8 bytes when it refuses a chained file whose next link is cut
// short, as one of the bad files below is: not ours. (tests/lsan.supp, which says the same,
// reaches only the programs the tests start.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so.3\n"; }

namespace {

// An Ogg file of one page whose first packet is a Speex header: a codec the engine does
// not play.
std::string speex_file() {
  ogg_stream_state stream;
  ogg_stream_init(&stream, ogg_encode::kSerial);
  std::string header = "Speex   1.2.1";
  header.resize(80, '\0');
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(header.data());
  packet.bytes = static_cast<long>(header.size());
  packet.b_o_s = 1;
  ogg_stream_packetin(&stream, &packet);
  std::string bytes;
  ogg_encode::take_pages(&stream, &bytes, true);
  ogg_stream_clear(&stream);
  return bytes;
}

// The same Ogg file with every page moved to another logical stream (serial number), as
// the next link of a chained file has.
std::string with_serial(const std::string& file, int serial) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  std::string out;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    std::string header(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
    std::string body(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len));
    for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<char>(serial >> (8 * i));
    ogg_page changed{reinterpret_cast<unsigned char*>(header.data()), page.header_len,
                     reinterpret_cast<unsigned char*>(body.data()), page.body_len};
    ogg_page_checksum_set(&changed);
    out += header + body;
  }
  ogg_sync_clear(&sync);
  return out;
}

// Two channels of a few tones, `frames` long.
struct Tones {
  std::vector<float> left, right;
  explicit Tones(size_t frames, double rate = 48000) {
    for (size_t i = 0; i < frames; ++i) {
      double t = i / rate;
      left.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t) +
                                        0.1 * std::sin(2 * M_PI * 1250 * t)));
      right.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 660 * t)));
    }
  }
};

// The library's own decoding of a whole file, from frame `from` on.
struct Decoded {
  std::vector<float> left, right;
  uint64_t rate = 0;
};
Decoded library_vorbis(const std::string& path, uint64_t from = 0) {
  Decoded d;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return d;
  const int channels = ov_info(&file, -1)->channels;
  d.rate = static_cast<uint64_t>(ov_info(&file, -1)->rate);
  if (from) ov_pcm_seek(&file, static_cast<ogg_int64_t>(from));
  for (;;) {
    float** pcm;
    int section;
    long got = ov_read_float(&file, &pcm, 4096, &section);
    if (got <= 0) break;
    d.left.insert(d.left.end(), pcm[0], pcm[0] + got);
    if (channels == 2) d.right.insert(d.right.end(), pcm[1], pcm[1] + got);
  }
  ov_clear(&file);
  return d;
}
Decoded library_opus(const std::string& path) {
  Decoded d;
  d.rate = 48000;
  OggOpusFile* file = op_open_file(path.c_str(), nullptr);
  if (!file) return d;
  const int channels = op_channel_count(file, -1);
  std::vector<float> buffer(5760 * 2);
  for (;;) {
    int got = channels == 2 ? op_read_float_stereo(file, buffer.data(), 5760 * 2)
                            : op_read_float(file, buffer.data(), 5760, nullptr);
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      d.left.push_back(buffer[i * channels]);
      if (channels == 2) d.right.push_back(buffer[i * channels + 1]);
    }
  }
  op_free(file);
  return d;
}

// The audio state reset around each test, a folder of files, and the mixer driven in
// process on a two-channel float device at 48 kHz.
class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override { device(48000); }
  void TearDown() override {
    audio_release_voices_and_sounds();
    engine.has_focus = true;
    engine.master_volume = 1.0;
    vt::remove_tree(dir_);
  }
  void device(int rate) {
    audio.audio_spec.format = AUDIO_F32LSB;
    audio.audio_spec.channels = 2;
    audio.audio_spec.freq = rate;
  }
  // One callback of `frames` frames: left and right samples.
  Decoded mix(size_t frames) {
    std::vector<float> stream(2 * frames);
    audio_mix(nullptr, reinterpret_cast<uint8_t*>(stream.data()),
              static_cast<int>(stream.size() * sizeof(float)));
    Decoded out;
    for (size_t i = 0; i < frames; ++i) {
      out.left.push_back(stream[2 * i]);
      out.right.push_back(stream[2 * i + 1]);
    }
    return out;
  }
  std::string file(const char* name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(ogg_encode::write(path, bytes)) << name;
    return path;
  }
  // A stream opened and waited for until its first frames are decoded.
  Sound* open_stream(const std::string& path, bool looping = false, uint64_t start = 0,
                     uint64_t end = 0) {
    Sound* s = sound_stream(path.c_str(), looping, start, end);
    wait_ready(s);
    return s;
  }
  static void wait_ready(Sound* s) {
    for (int waited = 0; waited < 10000; ++waited) {
      if (s->loaded.load() && (!s->left || s->stream->seek_served.load() ==
                                               s->stream->seek_requested.load()))
        return;
      SDL_Delay(1);
    }
    ADD_FAILURE() << "the stream never became ready";
  }
  // Waits until the decoder is as far ahead of the voice as it always keeps when it has
  // time (or has reached the end): the ring less the share it waits for before refilling.
  static void wait_filled(Sound* s) {
    SoundStream* st = s->stream;
    wait_ahead(s, st->frames - st->frames / kStreamRefillShare);
  }
  // Waits until the decoder has filled its whole ring (or reached the end); then it
  // sleeps, and decodes nothing until the voice has played a share of it.
  static void wait_full(Sound* s) { wait_ahead(s, s->stream->frames); }
  static void wait_ahead(Sound* s, uint64_t frames) {
    for (int waited = 0; waited < 10000; ++waited) {
      SoundStream* st = s->stream;
      if (st->ended.load() || st->written.load() - st->consumed.load() >= frames) return;
      SDL_Delay(1);
    }
    ADD_FAILURE() << "the decoder never filled its buffer";
  }
  const std::string dir_ = vt::make_temp_dir();
};

// ---- reading the files ---------------------------------------------------------------------

struct FileCase {
  const char* what;
  bool opus;
  bool stereo;
};
const std::vector<FileCase> kFiles = {
    {"Vorbis, two channels", false, true},
    {"Vorbis, one channel", false, false},
    {"Opus, two channels", true, true},
    {"Opus, one channel", true, false},
};

TEST_F(MusicTest, EachFormatLoadsAndStreamsExactlyAsTheLibraryDecodesIt) {
  const Tones tones(30000);
  int number = 0;
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.what);
    const std::vector<float> right = c.stereo ? tones.right : std::vector<float>{};
    // Names that say nothing: the content decides.
    const std::string name = std::to_string(number++) + (c.opus ? ".snd" : ".bin");
    std::string path = file(name.c_str(),
                            c.opus ? ogg_encode::opus(tones.left, right, 96000)
                                   : ogg_encode::vorbis(tones.left, right, 48000, 0.5f));
    Decoded expected = c.opus ? library_opus(path) : library_vorbis(path);
    ASSERT_EQ(expected.left.size(), 30000u) << "the encoder gave the exact length";

    Sound* whole = vt::load_and_wait(path.c_str());
    ASSERT_NE(whole->left, nullptr);
    EXPECT_EQ(whole->rate, 48000u);
    ASSERT_EQ(whole->frames, 30000u);
    EXPECT_EQ(std::vector<float>(whole->left, whole->left + 30000), expected.left);
    EXPECT_EQ(whole->right != nullptr, c.stereo);
    if (c.stereo) {
      EXPECT_EQ(std::vector<float>(whole->right, whole->right + 30000), expected.right);
    }

    // The stream, heard at gain 1 on a 48 kHz device: the decoded samples themselves.
    Sound* stream = open_stream(path);
    Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
    Decoded heard;
    for (int callback = 0; callback < 40; ++callback) {
      wait_filled(stream);
      Decoded part = mix(800);
      heard.left.insert(heard.left.end(), part.left.begin(), part.left.end());
      heard.right.insert(heard.right.end(), part.right.begin(), part.right.end());
    }
    EXPECT_EQ(std::vector<float>(heard.left.begin(), heard.left.begin() + 30000), expected.left);
    const std::vector<float>& other = c.stereo ? expected.right : expected.left;
    EXPECT_EQ(std::vector<float>(heard.right.begin(), heard.right.begin() + 30000), other);
    EXPECT_EQ(std::vector<float>(heard.left.begin() + 30000, heard.left.end()),
              std::vector<float>(2000, 0.0f)) << "silence after the end";
    EXPECT_FALSE(voice->playing) << "the voice stops at the end of the stream";
    EXPECT_EQ(sound_stream_underruns(stream), 0u);
    EXPECT_LE(sound_stream_buffer_bytes(stream), 1u << 20);
    voice_destroy(voice);
  }
}

TEST_F(MusicTest, BadFilesGiveOneMessageAndASilentSoundNeverACrash) {
  const Tones tones(20000);
  const std::string good = ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f);
  const std::string opus = ogg_encode::opus(tones.left, tones.right, 64000);
  struct Bad {
    const char* what;
    std::string bytes;
  };
  std::string scrambled = good;
  for (size_t i = 40; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] * 31 + 5);
  std::string opus_head = opus.substr(0, 200);
  opus_head[37] = 9;  // the channel count of the Opus header turned strange
  const std::vector<Bad> bads = {
      {"only the Ogg capture pattern and a Vorbis mark", good.substr(0, 40)},
      {"a Vorbis file whose body is scrambled", scrambled},
      {"an Opus file cut inside its headers", opus_head},
      {"a Vorbis file cut inside its first page", good.substr(0, 20)},
      {"an Opus file cut inside its first page", opus.substr(0, 30)},
      {"only the Ogg capture pattern", "OggS"},
      {"an Ogg file of another codec (Speex)", speex_file()},
      // libvorbisfile 1.3.7 refuses this one and leaks 8 bytes doing so (suppressed for
      // the leak checker in tests/lsan.supp).
      {"a Vorbis file chained to a second link cut short",
       good + with_serial(good, 12345).substr(0, 100)},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    std::string path = file("bad.ogg", b.bytes);
    testing::internal::CaptureStderr();
    Sound* whole = vt::load_and_wait(path.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    if (!whole->left) {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(path), std::string::npos) << said;
    }
    sound_destroy(whole);
  }
  // What is cut inside the first page, or holds another codec, cannot play at all.
  for (const std::string& bytes : {good.substr(0, 20), speex_file()}) {
    Sound* whole = vt::load_and_wait(file("unplayable.ogg", bytes).c_str());
    EXPECT_EQ(whole->left, nullptr);
    sound_destroy(whole);
  }
  // A file cut in half: what it has, or one message.
  std::string path = file("half.ogg", good.substr(0, good.size() / 2));
  testing::internal::CaptureStderr();
  Sound* half = vt::load_and_wait(path.c_str());
  std::string cut = testing::internal::GetCapturedStderr();
  if (half->left) {
    EXPECT_LT(half->frames, 20000u);
  } else {
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 1) << cut;
  }
  // A stream of a missing file: one message and a failed sound.
  testing::internal::CaptureStderr();
  Sound* missing = sound_stream((dir_ + "/none.ogg").c_str(), true, 0, 0);
  wait_ready(missing);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing->left, nullptr);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Found by the fuzzer: after a seek, libvorbis divides by zero while decoding this file's
// residue. The read that faults reports bad data, and so does every later one.
TEST_F(MusicTest, ADivisionByZeroInsideTheVorbisDecoderEndsTheReadNotTheGame) {
  const std::string path = std::string(VORLATH_SOURCE_DIR) + "/tests/data/vorbis_residue_fault.ogg";
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string why;
  std::unique_ptr<OggReader> reader = ogg_reader_open(file, sound_file_kind(file), &why);
  ASSERT_NE(reader, nullptr) << why;
  std::vector<float> left(4096), right(4096);
  uint64_t frames = 0;
  for (int64_t got; (got = reader->read(left.data(), right.data(), 4096)) > 0;) {
    frames += static_cast<uint64_t>(got);
  }
  bool faulted = false;
  for (uint64_t to : {frames / 2, uint64_t{0}}) {
    if (reader->seek(to) && reader->read(left.data(), right.data(), 4096) < 0) faulted = true;
  }
  EXPECT_TRUE(faulted) << "the file no longer reaches the decoder's fault";
  EXPECT_LT(reader->read(left.data(), right.data(), 4096), 0) << "a faulted decoder is not used again";
}

// ---- streams ---------------------------------------------------------------------------------

TEST_F(MusicTest, AStreamLoopsBetweenItsLoopPointsWithoutAGap) {
  const Tones tones(20000);
  std::string path = file("loop.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.5f));
  const Decoded straight = library_vorbis(path);
  const Decoded from_start = library_vorbis(path, 5000);  // what the decoder gives after a seek
  Sound* stream = open_stream(path, true, 5000, 12000);
  Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
  std::vector<float> expected(straight.left.begin(), straight.left.begin() + 12000);
  for (int round = 0; round < 3; ++round)
    expected.insert(expected.end(), from_start.left.begin(), from_start.left.begin() + 7000);
  std::vector<float> heard;
  for (size_t at = 0; at < expected.size(); at += 1000) {
    wait_filled(stream);
    Decoded part = mix(1000);
    heard.insert(heard.end(), part.left.begin(), part.left.end());
  }
  heard.resize(expected.size());
  EXPECT_EQ(heard, expected);
  // 33,000 frames heard: three loops of 7,000 after the first 12,000, back at 5,000.
  EXPECT_EQ(sound_stream_position(stream), 5000u);
  EXPECT_TRUE(voice->playing);
}

TEST_F(MusicTest, AStreamSeeksStopsAndTellsItsPosition) {
  const Tones tones(40000);
  std::string path = file("seek.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.5f));
  Sound* stream = open_stream(path);
  Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
  wait_filled(stream);  // a slow machine (or a sanitizer) must not make this an underrun
  mix(1000);
  EXPECT_EQ(sound_stream_position(stream), 1000u);

  sound_stream_hold(stream, true);  // the seek waits until the test lets the decoder go
  sound_stream_seek(stream, 30000);
  EXPECT_EQ(sound_stream_position(stream), 30000u) << "the target, while the seek is under way";
  EXPECT_EQ(mix(500).left, std::vector<float>(500, 0.0f));
  sound_stream_hold(stream, false);
  wait_ready(stream);
  EXPECT_EQ(sound_stream_position(stream), 30000u);
  wait_filled(stream);
  const Decoded expected = library_vorbis(path, 30000);
  Decoded after = mix(1000);
  EXPECT_EQ(after.left, std::vector<float>(expected.left.begin(), expected.left.begin() + 1000));
  EXPECT_EQ(sound_stream_position(stream), 31000u);
  EXPECT_EQ(sound_stream_underruns(stream), 0u) << "a seek is not an underrun";

  voice_stop(voice);
  EXPECT_EQ(mix(100).left, std::vector<float>(100, 0.0f));
  EXPECT_EQ(sound_stream_position(stream), 31000u) << "a stopped stream stays where it was";
  voice_rewind(voice);
  wait_ready(stream);
  wait_filled(stream);
  const Decoded from_start = library_vorbis(path);
  EXPECT_EQ(mix(10).left,
            std::vector<float>(from_start.left.begin(), from_start.left.begin() + 10));
}

TEST_F(MusicTest, ADecoderHeldBackIsCountedAsAnUnderrunAndHeardAsSilence) {
  const Tones tones(200000);
  std::string path = file("long.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f));
  const Decoded expected = library_vorbis(path);
  Sound* stream = open_stream(path);
  Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
  wait_full(stream);
  sound_stream_hold(stream, true);
  const uint64_t ready = stream->stream->written.load();
  ASSERT_EQ(ready, stream->stream->frames);
  ASSERT_LT(ready, 200000u);
  // Everything decoded plays; then the rest of that callback and the next are silent.
  std::vector<float> heard;
  const uint64_t callbacks = (ready + 100 + 999) / 1000;
  for (uint64_t c = 0; c < callbacks; ++c) {
    Decoded part = mix(1000);
    heard.insert(heard.end(), part.left.begin(), part.left.end());
  }
  EXPECT_EQ(std::vector<float>(heard.begin(), heard.begin() + ready),
            std::vector<float>(expected.left.begin(), expected.left.begin() + ready));
  EXPECT_EQ(std::vector<float>(heard.begin() + ready, heard.end()),
            std::vector<float>(heard.size() - ready, 0.0f));
  EXPECT_EQ(mix(800).left, std::vector<float>(800, 0.0f));
  // One underrun for each callback that ran short.
  EXPECT_EQ(sound_stream_underruns(stream), callbacks - ready / 1000 + 1);
  EXPECT_TRUE(voice->playing) << "the voice waits for the decoder";
  // Let go, the stream carries on from the first frame it did not have.
  sound_stream_hold(stream, false);
  wait_filled(stream);
  Decoded later = mix(500);
  EXPECT_EQ(later.left,
            std::vector<float>(expected.left.begin() + ready, expected.left.begin() + ready + 500));
}

// A voice that moves more than one frame of the file per output frame (a speed above 1,
// or a file faster than the device) can pass the last decoded frame in an underrun. The
// decoder still sees the voice's place and decodes on past it, and the voice carries on
// from where it stands, across rates too.
TEST_F(MusicTest, AStreamFasterThanTheDeviceCatchesUpAfterPassingTheDecoder) {
  const Tones tones(200000);
  struct CatchUp {
    const char* what;
    bool opus;
    int device_rate;  // of the callbacks after the voice has reached the decoder
    double speed;
    uint64_t lead;    // the voice goes faster this many frames before the decoder's end
  };
  // From a fraction of 0, a step of 2 reaches frames 0, 2, ...; of 1.5: 0, 1, 3, ...; of
  // 48000/44100 (an Opus file on a 44.1 kHz device): 0, ..., 11, 13; of 3 times that: 0,
  // 3, ...: each passes frame `lead` by one.
  const std::vector<CatchUp> cases = {
      {"Vorbis at speed 2", false, 48000, 2.0, 1},
      {"Vorbis at speed 1.5", false, 48000, 1.5, 2},
      {"Opus (48 kHz) on a 44.1 kHz device", true, 44100, 1.0, 12},
      {"Opus at speed 3 on a 44.1 kHz device", true, 44100, 3.0, 2},
  };
  for (const CatchUp& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        file(c.opus ? "fast.opus" : "fast.ogg",
             c.opus ? ogg_encode::opus(tones.left, tones.right, 64000)
                    : ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f));
    const Decoded expected = c.opus ? library_opus(path) : library_vorbis(path);
    device(48000);
    Sound* stream = open_stream(path);
    SoundStream* st = stream->stream;
    Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
    // Let the decoder fill its ring, where it sleeps, then hold it: `ready` frames are
    // decoded and no more.
    wait_full(stream);
    sound_stream_hold(stream, true);
    const uint64_t ready = st->written.load();
    ASSERT_EQ(ready, st->frames);
    // One frame per output frame (the file's rate on the device) up to `lead` frames before
    // the end of what is decoded, then the faster step into the underrun.
    for (uint64_t played = 0; played < ready - c.lead;) {
      const uint64_t n = std::min<uint64_t>(4096, ready - c.lead - played);
      mix(n);
      played += n;
    }
    ASSERT_EQ(st->consumed.load(), ready - c.lead);
    device(c.device_rate);
    voice->speed = static_cast<float>(c.speed);
    mix(256);
    ASSERT_EQ(st->consumed.load(), ready + 1) << "the voice passed the decoder by one frame";
    EXPECT_GE(sound_stream_underruns(stream), 1u);

    sound_stream_hold(stream, false);
    for (int waited = 0; st->written.load() < ready + 1 + 8192 && waited < 10000; ++waited)
      SDL_Delay(1);
    ASSERT_GE(st->written.load(), ready + 1 + 8192) << "the decoder decodes again";
    const uint64_t underruns = sound_stream_underruns(stream);
    const Decoded after = mix(64);
    EXPECT_EQ(after.left[0], expected.left[ready + 1]) << "it plays on from where it stands";
    EXPECT_EQ(sound_stream_underruns(stream), underruns);
    EXPECT_GT(st->consumed.load(), ready + 1 + 64);
    EXPECT_TRUE(voice->playing);
    voice_destroy(voice);
    sound_destroy(stream);
  }
}

// ---- a decoder that sleeps until it is needed ------------------------------------------------

// Waits until the stream's decoder has gone to sleep on its semaphore.
void wait_asleep(SoundStream* st) {
  for (int waited = 0; waited < 10000 && !st->asleep.load(); ++waited) SDL_Delay(1);
  ASSERT_TRUE(st->asleep.load()) << "the decoder never went to sleep";
}

// With its ring full the decoder waits, without a timeout, until the voice has played the
// share of the ring it refills; then the mixer wakes it, once per share.
TEST_F(MusicTest, ADecoderSleepsUntilTheVoiceHasPlayedItsShareAndTheMixerWakesIt) {
  const Tones tones(96000);
  std::string path = file("sleep.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f));
  const Decoded expected = library_vorbis(path);
  Sound* stream = open_stream(path, true);
  SoundStream* st = stream->stream;
  voice_play(stream, false, true, false, 1.0, 1.0);
  wait_full(stream);
  wait_asleep(st);
  EXPECT_EQ(st->frames, 48000u * kStreamMilliseconds / 1000) << "the ring holds its time";
  EXPECT_EQ(sound_stream_buffer_bytes(stream), st->frames * 2 * sizeof(float));
  const uint64_t share = st->frames / kStreamRefillShare;
  const uint64_t wakes = st->wake_ups.load();

  // Short of a share nothing wakes it, however long it waits: a decoder that polled on a
  // timeout would have woken many times in these 100 ms.
  std::vector<float> heard = mix(share - 1).left;
  for (uint32_t since = SDL_GetTicks(); SDL_GetTicks() - since < 100;) SDL_Delay(1);
  EXPECT_EQ(st->wake_ups.load(), wakes);
  EXPECT_TRUE(st->asleep.load());
  EXPECT_EQ(SDL_SemValue(st->wake), 0u);
  EXPECT_EQ(st->written.load(), st->frames) << "nothing more was decoded";

  // One frame more and the mixer wakes it; it fills the ring again and sleeps.
  const std::vector<float> one = mix(1).left;
  heard.insert(heard.end(), one.begin(), one.end());
  wait_full(stream);
  wait_asleep(st);
  EXPECT_EQ(st->wake_ups.load(), wakes + 1);
  EXPECT_EQ(st->written.load(), share + st->frames);

  // Three seconds of callbacks, past the loop's end: one wake-up per share at most (fewer
  // when a share has gone by while it was still filling), and every frame the file's.
  for (int c = 0; c < 3 * 48000 / 1024; ++c) {
    wait_filled(stream);
    const std::vector<float> part = mix(1024).left;
    heard.insert(heard.end(), part.begin(), part.end());
  }
  EXPECT_LE(st->wake_ups.load() - wakes, heard.size() / share + 1);
  ASSERT_GT(heard.size(), expected.left.size());
  for (size_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], expected.left[i % expected.left.size()]) << "frame " << i;
  EXPECT_EQ(sound_stream_underruns(stream), 0u);
}

// Whatever happens to a stream whose decoder sleeps, the decoder is woken for it: a seek,
// a stop and rewind, a fade-out and rewind and a cross-fade play on as the file decodes,
// and destroying the stream (held or not) ends and joins its thread.
TEST_F(MusicTest, EveryWayOfMovingOrEndingAStreamWakesItsSleepingDecoder) {
  const Tones tones(96000);
  std::string path = file("wake.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f));
  const Decoded expected = library_vorbis(path);
  const Decoded from_seek = library_vorbis(path, 50000);
  const std::vector<float> first(expected.left.begin(), expected.left.begin() + 1000);
  enum class Way { kDestroy, kDestroyHeld, kSeek, kStopAndRewind, kFadeOutAndRewind, kCrossfade };
  const std::vector<std::pair<const char*, Way>> ways = {
      {"destroyed", Way::kDestroy},
      {"held, then destroyed", Way::kDestroyHeld},
      {"seeked", Way::kSeek},
      {"stopped and rewound", Way::kStopAndRewind},
      {"faded out and rewound", Way::kFadeOutAndRewind},
      {"cross-faded into another stream", Way::kCrossfade},
  };
  for (const auto& [what, way] : ways) {
    SCOPED_TRACE(what);
    Sound* stream = open_stream(path, true);
    SoundStream* st = stream->stream;
    Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
    wait_full(stream);
    wait_asleep(st);
    switch (way) {
      case Way::kDestroy:
        break;
      case Way::kDestroyHeld:
        sound_stream_hold(stream, true);
        mix(st->frames / kStreamRefillShare);  // wakes it, to find itself held
        wait_asleep(st);
        break;
      case Way::kSeek:
        sound_stream_seek(stream, 50000);
        wait_ready(stream);
        wait_full(stream);
        EXPECT_EQ(mix(1000).left,
                  std::vector<float>(from_seek.left.begin(), from_seek.left.begin() + 1000));
        break;
      case Way::kStopAndRewind:
        mix(100);
        voice_stop(voice);
        voice_rewind(voice);
        wait_ready(stream);
        wait_full(stream);
        EXPECT_EQ(mix(1000).left, first);
        break;
      case Way::kFadeOutAndRewind:
        voice_fade_out(voice, 0.05);
        mix(4800);
        EXPECT_FALSE(voice->playing) << "the fade-out has stopped it";
        voice_rewind(voice);
        wait_ready(stream);
        wait_full(stream);
        EXPECT_EQ(mix(1000).left, first);
        break;
      case Way::kCrossfade: {
        Sound* next = open_stream(path, true);
        Voice* incoming = voice_play(next, false, false, false, 1.0, 1.0);
        wait_full(next);
        wait_asleep(next->stream);
        const uint64_t wakes = next->stream->wake_ups.load();
        voice_crossfade(voice, incoming, 0.5);  // 24,000 frames, more than either ring
        for (int c = 0; c < 30; ++c) {
          if (voice->playing) wait_filled(stream);
          wait_filled(next);
          mix(1024);
        }
        EXPECT_FALSE(voice->playing) << "the outgoing stream has faded out";
        EXPECT_TRUE(incoming->playing);
        EXPECT_GT(next->stream->wake_ups.load(), wakes) << "the incoming decoder refills";
        EXPECT_EQ(sound_stream_underruns(next), 0u);
        wait_asleep(next->stream);
        voice_destroy(incoming);
        sound_destroy(next);
        break;
      }
    }
    EXPECT_EQ(sound_stream_underruns(stream), 0u);
    wait_asleep(st);
    voice_destroy(voice);
    sound_destroy(stream);  // returns once the woken decoder has ended: joined
  }
}

// The runs that steady stream voices are mixed in against the plain frame-by-frame mix:
// the same samples on both kinds of device, for both kinds of file, with gains and pans,
// across the ring's end and the stream's.
TEST_F(MusicTest, SteadyStreamVoicesMixInRunsExactlyAsFrameByFrame) {
  const Tones tones(20000);
  const std::string stereo =
      file("steady2.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.4f));
  const std::string mono = file("steady1.ogg", ogg_encode::vorbis(tones.left, {}, 48000, 0.4f));
  struct Steady {
    const char* what;
    bool stereo_file;
    int device_channels;
    double gain, pan, group_volume;
  };
  const std::vector<Steady> cases = {
      {"two channels at full gain", true, 2, 1.0, 0.0, 1.0},
      {"two channels, gain, pan and group", true, 2, 0.7, -0.3, 0.6},
      {"one channel panned right", false, 2, 0.9, 0.8, 1.0},
      {"two channels on a one-channel device", true, 1, 0.45, 0.0, 0.8},
      {"one channel on a one-channel device", false, 1, 0.8, 0.0, 1.0},
  };
  for (const Steady& c : cases) {
    SCOPED_TRACE(c.what);
    audio.audio_spec.channels = static_cast<uint8_t>(c.device_channels);
    std::vector<float> outputs[2];
    for (bool fast : {true, false}) {
      audio_set_fast_streams(fast);
      Sound* stream = open_stream(c.stereo_file ? stereo : mono);
      Voice* voice = voice_play(stream, false, true, false, c.gain, 1.0);
      voice_set_group(voice, audio_group_music());
      voice_set_pan(voice, c.pan);
      audio_group_set_volume(audio_group_music(), c.group_volume);
      std::vector<float>& out = outputs[fast];
      for (int callback = 0; callback < 22; ++callback) {
        wait_filled(stream);
        std::vector<float> part(static_cast<size_t>(c.device_channels) * 1000);
        audio_mix(nullptr, reinterpret_cast<uint8_t*>(part.data()),
                  static_cast<int>(part.size() * sizeof(float)));
        out.insert(out.end(), part.begin(), part.end());
      }
      EXPECT_FALSE(voice->playing) << "the stream has ended";
      voice_destroy(voice);
      sound_destroy(stream);
    }
    EXPECT_EQ(outputs[true], outputs[false]);
    EXPECT_NE(outputs[true], std::vector<float>(outputs[true].size(), 0.0f));
  }
  audio_set_fast_streams(true);
}

// The decoder keeps up on a machine with every core busy: woken for a share of its
// ring, it has the rest of the ring's time to be scheduled and decode.
TEST_F(MusicTest, AStreamUnderBusyLoopsOnEveryCoreNeverRunsShort) {
  const Tones tones(96000);
  std::string path = file("busy.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.3f));
  Sound* stream = open_stream(path, true);
  voice_play(stream, false, true, false, 1.0, 1.0);
  wait_full(stream);
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    busy.emplace_back([&done] {
      volatile uint64_t spins = 0;
      while (!done.load(std::memory_order_relaxed)) spins = spins + 1;
    });
  }
  // Three seconds of 1,024-frame callbacks paced as a 48 kHz device takes them.
  const auto period = std::chrono::microseconds(1024 * 1000000 / 48000);
  auto next = std::chrono::steady_clock::now();
  for (int c = 0; c < 3 * 48000 / 1024; ++c) {
    mix(1024);
    next += period;
    std::this_thread::sleep_until(next);
  }
  done = true;
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(sound_stream_underruns(stream), 0u);
}

// ---- groups, pan and fades -----------------------------------------------------------------

class ShapingTest : public MusicTest {
 protected:
  Voice* play(double gain = 1.0) {
    sounds_.push_back(std::make_unique<vt::MemorySound>(std::vector<float>(4096, 0.5f),
                                                        std::vector<float>{}, 48000));
    return voice_play(&sounds_.back()->sound, false, true, true, gain, 1.0);
  }
  void TearDown() override {
    MusicTest::TearDown();
    sounds_.clear();
  }
  std::vector<std::unique_ptr<vt::MemorySound>> sounds_;
};

TEST_F(ShapingTest, GroupVolumesScaleTheirVoicesUnderTheMasterVolume) {
  Voice* effect = play(0.5);
  Voice* music = play(0.5);
  voice_set_group(music, audio_group_music());
  AudioGroup* voices = audio_group_create("voices");
  Voice* line = play(0.5);
  voice_set_group(line, voices);
  // 0.25 from each voice at full volume.
  EXPECT_EQ(mix(4).left, std::vector<float>(4, 0.75f));
  audio_group_set_volume(audio_group_music(), 0.5);
  audio_group_set_volume(audio_group_effects(), 0.0);
  audio_group_set_volume(voices, 0.25);
  EXPECT_EQ(mix(4).left, std::vector<float>(4, 0.125f + 0.0625f));
  engine.master_volume = 0.5;
  EXPECT_EQ(mix(4).right, std::vector<float>(4, 0.09375f));
  audio_group_destroy(voices);
  EXPECT_EQ(line->group, audio_group_effects()) << "its voices join the effects";
  (void)effect;
}

TEST_F(ShapingTest, PanIsConstantPowerAndCentreIsAsWithoutPan) {
  Voice* v = play(1.0);
  struct PanCase {
    double pan;
    float left, right;
  };
  const float s = static_cast<float>(M_SQRT2 * std::cos(3 * M_PI / 8));
  const float c = static_cast<float>(M_SQRT2 * std::sin(3 * M_PI / 8));
  const std::vector<PanCase> cases = {
      {0, 0.5f, 0.5f},     {-1, 0.5f * static_cast<float>(M_SQRT2), 0},
      {1, 0, 0.5f * static_cast<float>(M_SQRT2)},  {0.5, 0.5f * s, 0.5f * c},
      {-7, 0.5f * static_cast<float>(M_SQRT2), 0},
  };
  for (const PanCase& p : cases) {
    SCOPED_TRACE(p.pan);
    voice_set_pan(v, p.pan);
    Decoded out = mix(3);
    EXPECT_EQ(out.left, std::vector<float>(3, p.left));
    EXPECT_EQ(out.right, std::vector<float>(3, p.right));
    const double power = double(out.left[0]) * out.left[0] + double(out.right[0]) * out.right[0];
    EXPECT_NEAR(power, 0.5, 1e-6) << "the same power at every pan";
  }
}

TEST_F(ShapingTest, FadesAreExactToTheFrameAcrossCallbacks) {
  device(8);  // eight frames a second: a fade of 0.5 s is four frames
  Voice* v = play(1.0);
  voice_fade_in(v, 0.5);
  EXPECT_EQ(mix(3).left, (std::vector<float>{0, 0.125f, 0.25f}));
  EXPECT_EQ(mix(3).left, (std::vector<float>{0.375f, 0.5f, 0.5f}));
  voice_fade_out(v, 0.25);
  EXPECT_EQ(mix(4).left, (std::vector<float>{0.5f, 0.25f, 0, 0}));
  EXPECT_FALSE(v->playing) << "a fade-out stops its voice";

  voice_rewind(v);
  audio_group_fade(audio_group_effects(), 0.5, 0.5);
  EXPECT_EQ(mix(5).left, (std::vector<float>{0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f}));
  EXPECT_EQ(audio_group_effects()->level, 0.5f) << "the group stays where its fade ended";

  // A cross-fade: both fades on the same frames, their levels adding up to one.
  audio_group_fade(audio_group_effects(), 1.0, 0);
  mix(1);
  Voice* w = play(1.0);
  voice_stop(w);
  voice_crossfade(v, w, 0.5);
  EXPECT_EQ(mix(6).left, std::vector<float>(6, 0.5f));
  EXPECT_FALSE(v->playing);
  EXPECT_TRUE(w->playing);
  EXPECT_EQ(w->level, 1.0f);
}

TEST_F(ShapingTest, InTheBackgroundFadesWaitWithTheirVoices) {
  device(8);
  Voice* v = play(1.0);
  voice_fade_in(v, 0.5);
  mix(2);
  engine.has_focus = false;
  engine.mute_while_away = true;
  EXPECT_EQ(mix(4).left, std::vector<float>(4, 0.0f));
  engine.has_focus = true;
  EXPECT_EQ(mix(3).left, (std::vector<float>{0.25f, 0.375f, 0.5f}));
}

// ---- through a real device -----------------------------------------------------------------

// SDL's "disk" driver writes what the callback produced to a file; a stream playing in a
// group at half volume and panned fully left reaches it as the library decodes it.
TEST_F(MusicTest, AStreamReachesTheDiskDeviceInItsGroupAndPan) {
  const Tones tones(48000);
  std::string path = file("disk.ogg", ogg_encode::vorbis(tones.left, tones.right, 48000, 0.5f));
  const Decoded expected = library_vorbis(path);
  const std::string output = dir_ + "/device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  Sound* stream = open_stream(path, true, 0, 0);
  // The device runs far faster than real time: the frames compared are decoded ahead.
  wait_full(stream);
  Voice* voice = voice_play(stream, false, true, false, 1.0, 1.0);
  voice_set_group(voice, audio_group_music());
  voice_set_pan(voice, -1);
  audio_group_set_volume(audio_group_music(), 0.5);
  audio_open(true, true, 48000, AUDIO_F32LSB);
  ASSERT_TRUE(audio_is_open()) << SDL_GetError();
  std::string written;
  for (int waited = 0; waited < 10000 && written.size() < 8 * 20000; ++waited) {
    SDL_Delay(1);
    written = vt::read_file(output);
  }
  audio_close();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  ASSERT_GE(written.size(), 8u * 20000);
  std::vector<float> samples(written.size() / 4);
  memcpy(samples.data(), written.data(), samples.size() * 4);
  const float gain = 0.5f * static_cast<float>(M_SQRT2);
  // The device may write silence before the first callback: the music's first sound that
  // is not zero lines the two up.
  size_t k0 = 0;
  while (k0 < expected.left.size() && gain * expected.left[k0] == 0) ++k0;
  size_t i0 = 0;
  while (i0 < samples.size() && samples[i0] == 0) ++i0;
  ASSERT_EQ(i0 % 2, 0u) << "the right channel is silent";
  ASSERT_GE(i0, 2 * k0);
  const size_t first = i0 - 2 * k0;
  size_t compared = 0;
  for (size_t f = 0; first + 2 * f + 1 < samples.size() && f < 10000; ++f, ++compared) {
    ASSERT_EQ(samples[first + 2 * f], gain * expected.left[f]) << "frame " << f;
    ASSERT_EQ(samples[first + 2 * f + 1], 0.0f) << "frame " << f;
  }
  EXPECT_GE(compared, 10000u);
}

}  // namespace
