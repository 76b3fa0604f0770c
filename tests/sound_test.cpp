// Sound files: how their bytes become samples, what counts as a failed load, the cache
// by path, waiting for loader threads, and the sweep of unused sounds.
#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/base/memory.h"
#include "engine/base/strings.h"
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
      // Each line is read as "%u" reads it: the leading number; the rest of the line is
      // ignored, as files written for the first reader expect.
      {"a word after each number", "1 frame\n8000 junk\nM\xC0\x00"s, 1, 8000, {0.5f}, {}},
      {"Windows line ends and a word", "1\r\n8000 Hz\r\nM\xC0\x00"s, 1, 8000, {0.5f}, {}},
      {"a letter right after the digits", "2x\n8000\nM\x80\x00\xC0\x00"s, 2, 8000,
       {0.0f, 0.5f}, {}},
      {"a plus sign", "+1\n8000\nM\xC0\x00"s, 1, 8000, {0.5f}, {}},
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
      // A damaged rate reads as the digits before the damage, 44 here: below the lowest
      // rate, so it is refused rather than played as seconds of noise.
      {"a rate with a damaged digit", "2\n44C00\nM\x80\x00\x80\x00"s},
      {"a word before the number", "frames 1\n8000\nM\xC0\x00"s},
      {"a minus sign", "1\n-8000\nM\xC0\x00"s},
      {"a number past 32 bits", "4294967296\n8000\nM"s},
      {"a rate of 0", "1\n0\nM\x80\x00"s},
      {"a rate below the lowest", "1\n999\nM\x80\x00"s},
      {"a rate above the highest", "1\n384001\nM\x80\x00"s},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    testing::internal::CaptureStderr();
    Sound* sound = vt::load_and_wait(file("bad.snd", bytes).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "")
        << "the engine's own format fails silently";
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

// A FIFO named like a sound file is not a file: it is refused at once with one line
// naming it, by sound_load and by sound_stream alike, instead of holding the loader (and
// then the sweep or shutdown) until some writer comes.
TEST_F(SoundTest, AFifoNamedLikeASoundIsRefusedAtOnceWithOneLine) {
  for (const char* name : {"burst.snd", "music.ogg"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    for (bool stream : {false, true}) {
      testing::internal::CaptureStderr();
      Sound* sound = stream ? sound_stream(path.c_str(), false, 0, 0) : sound_load(path.c_str());
      bool done = false;
      for (int waited = 0; waited < 10000 && !(done = sound->loaded.load()); ++waited) SDL_Delay(1);
      if (!done) {  // a loader blocked in its open: a writer lets it go, to end the test
        vt::write_file(path, "");
        while (!sound->loaded.load()) SDL_Delay(1);
      }
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(done) << "the load never finished";
      EXPECT_EQ(sound->left, nullptr);
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(path), std::string::npos) << said;
      EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
      sound_destroy(sound);
    }
  }
}

// A load that takes its time (a slow disk) never holds up the frame step or shutdown
// for long: the sweep passes over a sound still loading, and shutdown waits a bounded
// time and then leaves the sound to its loader, which frees it when it finishes.
TEST_F(SoundTest, TheSweepAndShutdownNeverWaitWithoutBoundForALoader) {
  const std::string path = file("slow.snd", "1\n8000\nM\x80\x00"s);
  // A sound whose loader has not finished yet, as sound_load leaves it.
  Sound* pending = new (mem_alloc(sizeof(Sound))) Sound();
  pending->path = string_dup(path.c_str());
  ptrlist_append(&audio.sounds, pending);

  std::atomic<bool> returned{false};
  uint64_t left_by_the_sweep = 0;
  std::thread shutdown([&] {
    sounds_sweep();
    left_by_the_sweep = audio.sounds.count;
    audio_release_voices_and_sounds();
    returned = true;
  });
  for (int waited = 0; waited < 30000 && !returned; ++waited) SDL_Delay(1);
  const bool bounded = returned;
  if (!bounded) pending->loaded = true;  // lets a waiting shutdown go, to end the test
  shutdown.join();
  ASSERT_TRUE(bounded) << "the sweep or shutdown waited for the loader";
  EXPECT_EQ(left_by_the_sweep, 1u) << "the sweep leaves a sound that is still loading";
  EXPECT_EQ(audio.sounds.count, 0u);
  // The loader finishes now: it reads the file and frees the sound it was left (the leak
  // checker and the address checker watch).
  sound_read_file(pending);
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

// A sound the game loads once and plays whenever something happens: kept, it survives
// any number of sweeps with no voice on it and then plays as loaded (the address checker
// would see a freed one read by the mixer); keeps are counted, and once all are released
// the next sweep frees it as any unused sound.
TEST_F(SoundSweepTest, AKeptSoundOutlivesTheSweepsAndPlaysAfterThem) {
  vt::write_file(dir() + "/coin.snd", "2\n8000\nM\xC0\x00\x40\x00"s);
  Sound* coin = vt::load_and_wait("coin.snd");
  testing::internal::CaptureStderr();
  Sound* stream = sound_stream("b.snd", false, 0, 0);  // fails (no Ogg file), still kept
  while (!stream->loaded) SDL_Delay(1);
  testing::internal::GetCapturedStderr();
  sound_keep(coin);
  sound_keep(coin);
  sound_keep(stream);
  upkeep();
  upkeep();
  ASSERT_EQ(audio.sounds.count, 2u);
  EXPECT_EQ(audio.sounds.items[0], coin);

  audio.audio_spec.format = AUDIO_F32LSB;
  audio.audio_spec.channels = 1;
  audio.audio_spec.freq = 8000;
  Voice* voice = voice_play(coin, true, true, false, 1.0, 1.0);
  float heard[4] = {1, 1, 1, 1};
  audio_mix(nullptr, reinterpret_cast<uint8_t*>(heard), sizeof heard);
  EXPECT_EQ(heard[0], 0.5f);  // the file's two samples, then the end
  EXPECT_EQ(heard[1], -0.5f);
  EXPECT_EQ(heard[2], 0.0f);
  EXPECT_FALSE(voice->playing);

  upkeep();  // the finished voice goes; the sound, still kept twice, stays
  EXPECT_EQ(audio.voices.count, 0u);
  sound_release(coin);
  sound_release(stream);
  upkeep();
  ASSERT_EQ(audio.sounds.count, 1u) << "one keep is left on the coin";
  EXPECT_EQ(audio.sounds.items[0], coin);
  sound_release(coin);
  sound_release(coin);  // one more than kept: nothing
  sound_release(nullptr);
  upkeep();
  EXPECT_EQ(audio.sounds.count, 0u);
}

TEST_F(SoundSweepTest, ShutdownReleasesVoicesAndSoundsStillInUse) {
  voice_play(vt::load_and_wait("a.snd"), false, true, true, 1.0, 1.0);
  voice_play(sound_load("b.snd"), true, true, false, 1.0, 1.0);
  // TearDown's engine_release_all frees both (the leak checker watches).
}

}  // namespace
