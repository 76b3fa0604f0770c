// Sound files: how their bytes become samples, what counts as a failed load, the cache
// by path, waiting for loader threads, and the sweep of unused sounds.
#include <SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/core/engine.h"
#include "tests/support/audio_support.h"
#include "tests/support/harness.h"
#include "tools/sound_file.h"

namespace {

using namespace std::string_literals;

// A temporary folder for sound files; every sound is released after each test.
class SoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    audio_release_voices_and_sounds();
    vt::remove_tree(dir_);
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    vt::write_file(path, bytes);
    return path;
  }
  const std::string dir_ = vt::make_temp_dir();
};

// ---- decoding -----------------------------------------------------------------------

constexpr float kMissing = -257.0f / 32768.0f - 1.0f;  // a sample whose two bytes are past the end

struct DecodeCase {
  const char* what;
  std::string bytes;
  uint64_t frames, rate;
  std::vector<float> left, right;  // right empty: one channel
};

TEST_F(SoundTest, FileBytesDecodeToTheseSamples) {
  const float top = 32767.0f / 32768.0f;  // 0xFFFF
  const std::vector<DecodeCase> cases = {
      {"silence and full positive, one channel", "2\n8000\nM\x80\x00\xFF\xFF"s, 2, 8000,
       {0.0f, top}, {}},
      {"two channels: first, then second of each frame", "1\n44100\nS\x00\x00\xFF\xFF"s, 1,
       44100, {-1.0f}, {top}},
      {"two stereo frames", "2\n8000\nS\x80\x00\x40\x00\xC0\x00\x00\x01"s, 2, 8000,
       {0.0f, 0.5f}, {-0.5f, -1.0f + 1.0f / 32768}},
      {"any channel byte but 'S' is one channel", "2\n8000\ns\x80\x00\x00\x00"s, 2, 8000,
       {0.0f, -1.0f}, {}},
      {"a carriage return stays in the line; the number before it counts",
       "1\r\n8000\r\nM\x80\x00"s, 1, 8000, {0.0f}, {}},
      {"white space around the numbers", "  1 \n\t22050\t\nM\xC0\x00"s, 1, 22050, {0.5f}, {}},
      {"the lowest rate", "1\n1000\nM\xC0\x00"s, 1, 1000, {0.5f}, {}},
      {"the highest rate", "1\n384000\nM\xC0\x00"s, 1, 384000, {0.5f}, {}},
      {"no frames: ready with no samples", "0\n8000\nM"s, 0, 8000, {}, {}},
      {"the last byte missing reads as -1", "2\n8000\nM\x80\x00\xFF"s, 2, 8000,
       {0.0f, (255 * 256 - 1) / 32768.0f - 1.0f}, {}},
      {"header only: every sample past the end", "2\n8000\n"s, 2, 8000,
       {kMissing, kMissing}, {}},
      {"two channels cut inside the second frame", "2\n8000\nS\x80\x00\x80\x00\xC0"s, 2, 8000,
       {0.0f, (0xC0 * 256 - 1) / 32768.0f - 1.0f}, {0.0f, kMissing}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sound* sound = vt::load_and_wait(file("case.snd", c.bytes).c_str());
    ASSERT_NE(sound->left, nullptr) << "a ready sound";
    EXPECT_EQ(sound->frames, c.frames);
    EXPECT_EQ(sound->rate, c.rate);
    EXPECT_EQ(std::vector<float>(sound->left, sound->left + sound->frames), c.left);
    if (c.right.empty()) {
      EXPECT_EQ(sound->right, nullptr);
    } else {
      ASSERT_NE(sound->right, nullptr);
      EXPECT_EQ(std::vector<float>(sound->right, sound->right + sound->frames), c.right);
    }
    sound_destroy(sound);
  }
}

TEST_F(SoundTest, EverySixteenBitValueDecodesExactlyAndBlocksJoinSeamlessly) {
  // 65,536 stereo frames: more than one read block, every value once on the left and in
  // reverse on the right.
  std::vector<uint16_t> values;
  for (uint32_t v = 0; v < 65536; ++v) {
    values.push_back(static_cast<uint16_t>(v));
    values.push_back(static_cast<uint16_t>(65535 - v));
  }
  Sound* sound = vt::load_and_wait(file("ramp.snd", sound_file::encode(48000, true, values)).c_str());
  ASSERT_NE(sound->right, nullptr);
  ASSERT_EQ(sound->frames, 65536u);
  for (uint32_t v = 0; v < 65536; ++v) {
    ASSERT_EQ(sound->left[v], static_cast<float>(v) / 32768.0f - 1.0f) << v;
    ASSERT_EQ(sound->right[v], static_cast<float>(65535 - v) / 32768.0f - 1.0f) << v;
  }
}

TEST_F(SoundTest, WhatIsNoSoundFileIsAFailedLoad) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"text", "hello\nworld\n"},
      {"empty first line", "\n8000\nM\x80\x00"s},
      {"no second line", "2\n"},
      {"second line not a number", "2\nfast\nM\x80\x00"s},
      // A damaged header would otherwise play seconds of noise.
      {"a rate with a damaged digit", "2\n44C00\nM\x80\x00\x80\x00"s},
      {"a frame count with a damaged digit", "2x\n44100\nM\x80\x00\x80\x00"s},
      {"words after a number", "1 frame\n22050 Hz\nM\xC0\x00"s},
      {"a sign", "+1\n8000\nM\xC0\x00"s},
      {"a number past 32 bits", "4294967296\n8000\nM"s},
      {"a rate of 0", "1\n0\nM\x80\x00"s},
      {"a rate below the lowest", "1\n999\nM\x80\x00"s},
      {"a rate above the highest", "1\n384001\nM\x80\x00"s},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    Sound* sound = vt::load_and_wait(file("bad.snd", bytes).c_str());
    EXPECT_TRUE(sound->loaded);
    EXPECT_EQ(sound->left, nullptr);
    EXPECT_EQ(sound->right, nullptr);
    sound_destroy(sound);
  }
  Sound* missing = vt::load_and_wait((dir_ + "/missing.snd").c_str());
  EXPECT_TRUE(missing->loaded);
  EXPECT_EQ(missing->left, nullptr);
}

// A header is outside input: a file may fall short of what its header promises by up to
// kSoundShortfallLimit bytes (those read as -1); any more and it is a failed load, so a
// tiny file claiming billions of frames takes no memory.
TEST_F(SoundTest, AFileFarShorterThanItsHeaderPromisesFails) {
  const uint64_t limit = kSoundShortfallLimit;
  struct ShortCase {
    const char* what;
    std::string bytes;
    bool ready;
  };
  const std::string four_frames_stereo = "\x80\x00\x80\x00\x80\x00\x80\x00\x80\x00\x80\x00"s;
  const std::vector<ShortCase> cases = {
      {"short by exactly the limit, one channel",
       std::to_string(limit / 2 + 1) + "\n8000\nM\x80\x00"s, true},
      {"short by one byte more than the limit, one channel",
       std::to_string(limit / 2 + 1) + "\n8000\nM\x80", false},
      {"short by exactly the limit, two channels",
       std::to_string(limit / 4 + 3) + "\n8000\nS" + four_frames_stereo, true},
      {"two channels, short by one frame more",
       std::to_string(limit / 4 + 4) + "\n8000\nS" + four_frames_stereo, false},
      {"twenty bytes claiming 4,294,967,295 frames", "4294967295\n8000\nM\x80\x00\x80\x00"s,
       false},
      {"a negative count read as unsigned", "-1\n8000\nS"s, false},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sound* sound = vt::load_and_wait(file("short.snd", c.bytes).c_str());
    EXPECT_EQ(sound->left != nullptr, c.ready);
    if (c.ready && sound->left) {
      EXPECT_EQ(sound->left[sound->frames - 1], kMissing);
    }
    sound_destroy(sound);
  }
}

// ---- the cache and the loader threads --------------------------------------------------

TEST_F(SoundTest, OnePathGivesOneSoundAndAnotherSpellingAnother) {
  std::string path = file("beep.snd", "1\n8000\nM\x80\x00"s);
  Sound* first = sound_load(path.c_str());
  EXPECT_EQ(sound_load(path.c_str()), first);
  Sound* respelled = sound_load((dir_ + "/./beep.snd").c_str());
  EXPECT_NE(respelled, first);
  EXPECT_EQ(audio.sounds.count, 2u);
  EXPECT_EQ(sound_load(nullptr), nullptr);
  EXPECT_EQ(audio.sounds.count, 2u);
}

TEST_F(SoundTest, AFailedLoadStaysFailedForItsPath) {
  std::string path = dir_ + "/later.snd";
  Sound* failed = vt::load_and_wait(path.c_str());
  ASSERT_EQ(failed->left, nullptr);
  file("later.snd", "1\n8000\nM\x80\x00"s);
  Sound* again = vt::load_and_wait(path.c_str());
  EXPECT_EQ(again, failed);
  EXPECT_EQ(again->left, nullptr) << "the file is not tried again";
}

TEST_F(SoundTest, ManyLoadsAtOnceEachGetTheirOwnSamples) {
  constexpr int kFiles = 24;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    std::vector<uint16_t> values(5000, static_cast<uint16_t>(1000 * i));
    paths.push_back(file("many" + std::to_string(i) + ".snd", sound_file::encode(8000, i % 2, values)));
  }
  std::vector<Sound*> sounds;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& path : paths) sounds.push_back(sound_load(path.c_str()));
  }
  EXPECT_EQ(audio.sounds.count, static_cast<uint64_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    Sound* sound = vt::load_and_wait(paths[static_cast<size_t>(i)].c_str());
    EXPECT_EQ(sound, sounds[static_cast<size_t>(i)]);
    ASSERT_NE(sound->left, nullptr);
    EXPECT_EQ(sound->frames, 2500u + 2500u * static_cast<uint64_t>(i % 2 == 0));
    EXPECT_EQ(sound->left[sound->frames - 1], 1000.0f * i / 32768.0f - 1.0f);
  }
}

// A FIFO holds its loader in fopen until a writer comes: the load is pending for as long
// as the test wants, and the file's length is unknown to the loader.
class FifoSoundTest : public SoundTest {
 protected:
  std::string fifo(const char* name) {
    std::string path = dir_ + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // Writes the bytes into the FIFO from another thread after a short wait.
  std::thread feed(const std::string& path, std::string bytes) {
    return std::thread([path, bytes] {
      SDL_Delay(50);
      vt::write_file(path, bytes);
    });
  }
};

TEST_F(FifoSoundTest, DestroyingWaitsForAPendingLoad) {
  std::string path = fifo("pending.snd");
  Sound* sound = sound_load(path.c_str());
  std::thread writer = feed(path, "3\n8000\nM\x80\x00\x80\x00\x80\x00"s);
  sound_destroy(sound);  // returns only once the loader has let go of the record
  writer.join();
  EXPECT_EQ(audio.sounds.count, 0u);
}

TEST_F(FifoSoundTest, AStreamOfUnknownLengthLoadsAndItsHeaderCannotDemandMemory) {
  std::vector<uint16_t> values(200000, 0xC000);
  struct StreamCase {
    const char* what;
    std::string bytes;
    bool ready;
  };
  const std::vector<StreamCase> cases = {
      {"longer than the first allocation", sound_file::encode(8000, false, values), true},
      {"claiming 4,294,967,295 frames", "4294967295\n8000\nS\x80\x00\x80\x00"s, false},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = fifo("stream.snd");
    Sound* sound = sound_load(path.c_str());
    std::thread writer = feed(path, c.bytes);
    writer.join();
    vt::load_and_wait(path.c_str());
    ASSERT_EQ(sound->left != nullptr, c.ready);
    if (c.ready) {
      EXPECT_EQ(sound->frames, values.size());
      EXPECT_EQ(sound->left[values.size() - 1], 0.5f);
    }
    sound_destroy(sound);
    remove(path.c_str());
  }
}

// ---- the sweep in the periodic upkeep ------------------------------------------------

class SoundSweepTest : public vt::EngineTest {
 protected:
  void before_init() override {
    vt::write_file(dir() + "/a.snd", "2\n8000\nM\x80\x00\x80\x00"s);
    vt::write_file(dir() + "/b.snd", "2\n8000\nM\x80\x00\x80\x00"s);
  }
  // Runs frames until one periodic upkeep has run.
  void upkeep() {
    engine_set_collect_interval(0.5);
    frame(1.0);
  }
};

TEST_F(SoundSweepTest, UnusedSoundsGoAtTheNextUpkeepAndUsedOnesStay) {
  vt::load_and_wait("a.snd");
  Sound* used = vt::load_and_wait("b.snd");
  Voice* keeper = voice_play(used, false, false, false, 1.0, 1.0);
  frame();
  EXPECT_EQ(audio.sounds.count, 2u) << "nothing is swept between upkeeps";
  upkeep();
  ASSERT_EQ(audio.sounds.count, 1u);
  EXPECT_EQ(audio.sounds.items[0], used);
  voice_destroy(keeper);
}

TEST_F(SoundSweepTest, ASoundEffectIsReleasedWithItsVoiceOnceItHasPlayed) {
  Voice* effect = voice_play(vt::load_and_wait("a.snd"), true, true, false, 1.0, 1.0);
  upkeep();
  EXPECT_EQ(audio.voices.count, 1u) << "still playing";
  EXPECT_EQ(audio.sounds.count, 1u);
  effect->playing = false;  // as the mixer leaves it at the end of the sound
  upkeep();
  EXPECT_EQ(audio.voices.count, 0u);
  EXPECT_EQ(audio.sounds.count, 0u);
}

TEST_F(SoundSweepTest, ShutdownReleasesVoicesAndSoundsStillInUse) {
  voice_play(vt::load_and_wait("a.snd"), false, true, true, 1.0, 1.0);
  voice_play(sound_load("b.snd"), true, true, false, 1.0, 1.0);
  // TearDown's engine_release_all frees both (the leak checker watches).
}

}  // namespace
