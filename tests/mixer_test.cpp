// The mixer: how voices add up, step, loop and stop; master volume, clipping and muting;
// the six output formats; a byte-for-byte comparison with a plain frame-by-frame mixer;
// and the whole path through a real device (SDL's "disk" driver writes every byte the
// callback produced to a file).
#include <SDL.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/core/engine_internal.h"
#include "tests/support/audio_support.h"
#include "tests/support/harness.h"
#include "tests/support/reference_mixer.h"

namespace {

// The mixer driven in process: the test sets what the device was opened with and calls
// the callback itself.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { device(AUDIO_F32LSB, 1, 48000); }
  void TearDown() override {
    audio_set_postmix(nullptr);
    audio_release_voices_and_sounds();
    engine.has_focus = true;
    engine.mute_while_away = true;
    engine.master_volume = 1.0;
  }
  void device(uint16_t format, int channels, int frequency) {
    audio.audio_spec.format = format;
    audio.audio_spec.channels = static_cast<uint8_t>(channels);
    audio.audio_spec.freq = frequency;
  }
  // One callback for `frames` frames; the stream starts out as garbage.
  std::vector<uint8_t> mix(size_t frames) {
    size_t length = frames * audio_bytes_per_sample(audio.audio_spec.format) *
                    audio.audio_spec.channels;
    std::vector<uint8_t> stream(length, 0xA5);
    audio_mix(nullptr, stream.data(), static_cast<int>(length));
    return stream;
  }
  // The stream's samples as numbers, read in the given format.
  static std::vector<double> values(const std::vector<uint8_t>& stream, uint16_t format) {
    std::vector<double> out;
    size_t b = audio_bytes_per_sample(format);
    for (size_t at = 0; at + b <= stream.size(); at += b) {
      const uint8_t* p = &stream[at];
      switch (format) {
        case AUDIO_F32LSB: { float f; memcpy(&f, p, 4); out.push_back(f); break; }
        case AUDIO_S32LSB: { int32_t v; memcpy(&v, p, 4); out.push_back(v); break; }
        case AUDIO_S16LSB: { int16_t v; memcpy(&v, p, 2); out.push_back(v); break; }
        case AUDIO_U16LSB: { uint16_t v; memcpy(&v, p, 2); out.push_back(v); break; }
        case AUDIO_S8: out.push_back(static_cast<int8_t>(*p)); break;
        default: out.push_back(*p); break;
      }
    }
    return out;
  }
  std::vector<double> mix_values(size_t frames) {
    return values(mix(frames), audio.audio_spec.format);
  }
  // A sound owned by the test, released after the test's voices.
  const Sound* sound(std::vector<float> left, std::vector<float> right = {},
                     uint64_t rate = 48000) {
    sounds_.push_back(std::make_unique<vt::MemorySound>(std::move(left), std::move(right), rate));
    return &sounds_.back()->sound;
  }
  Voice* play(const Sound* s, double gain = 1.0, double speed = 1.0, bool looping = false) {
    return voice_play(const_cast<Sound*>(s), false, true, looping, gain, speed);
  }

 private:
  std::vector<std::unique_ptr<vt::MemorySound>> sounds_;
};

std::vector<float> ramp(int frames) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) samples.push_back(static_cast<float>(i) / 16.0f);
  return samples;
}

// ---- adding up, stepping, looping, stopping ------------------------------------------

TEST_F(MixerTest, HalfGainOnAHalfLevelSoundGives8192InBothChannels) {
  device(AUDIO_S16LSB, 2, 48000);
  play(sound(std::vector<float>(100, 0.5f)), 0.5);
  EXPECT_EQ(mix_values(64), std::vector<double>(128, 8192));
}

// Frame indices a voice plays on a ramp sound (sample i is i/16), at speed and rate.
struct StepCase {
  const char* what;
  double speed;
  uint64_t rate;  // the device runs at 48000
  int frames;
  bool looping;
  std::vector<int> played;  // -1: silence
};

TEST_F(MixerTest, VoicesStepByTheirSpeedAndRateThenWrapOrStop) {
  const std::vector<StepCase> cases = {
      {"speed 1 at the device rate", 1, 48000, 8, false, {0, 1, 2, 3, 4, 5, 6}},
      {"speed 2 skips every second frame", 2, 48000, 8, false, {0, 2, 4, 6, -1, -1}},
      {"speed 0.5 plays every frame twice", 0.5, 48000, 8, false, {0, 0, 1, 1, 2, 2}},
      {"a 24 kHz sound advances every second frame", 1, 24000, 8, false, {0, 0, 1, 1, 2}},
      {"speed 3 at 16 kHz is one frame per frame", 3, 16000, 4, false, {0, 1, 2, 3, -1}},
      {"looping over 3 frames", 1, 48000, 3, true, {0, 1, 2, 0, 1, 2, 0, 1}},
      {"looping at speed 2 over 3 frames", 2, 48000, 3, true, {0, 2, 1, 0, 2, 1}},
      {"stopping after the last of 3 frames", 1, 48000, 3, false, {0, 1, 2, -1, -1}},
      {"speed 1.5 carries the fraction", 1.5, 48000, 8, false, {0, 1, 3, 4, 6, 7, -1}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    Voice* voice = play(sound(ramp(c.frames), {}, c.rate), 1.0, c.speed, c.looping);
    std::vector<double> expected;
    for (int i : c.played) expected.push_back(i < 0 ? 0.0 : i / 16.0);
    EXPECT_EQ(mix_values(c.played.size()), expected);
    voice_destroy(voice);
  }
}

TEST_F(MixerTest, AStoppedVoiceIsBackAtTheStartAndRewindPlaysItAgain) {
  Voice* voice = play(sound(ramp(3)));
  EXPECT_EQ(mix_values(5), (std::vector<double>{0, 1 / 16.0, 2 / 16.0, 0, 0}));
  EXPECT_FALSE(voice->playing);
  EXPECT_EQ(voice->position, 0u);
  EXPECT_EQ(voice->fraction, 0.0f);
  EXPECT_EQ(mix_values(2), (std::vector<double>{0, 0})) << "a stopped voice stays silent";
  voice_rewind(voice);
  EXPECT_EQ(mix_values(2), (std::vector<double>{0, 1 / 16.0}));
  EXPECT_EQ(voice->position, 2u) << "the position carries over to the next callback";
}

TEST_F(MixerTest, ChannelsMeetTheDevicesChannels) {
  const Sound* stereo = sound({0.5f, 0.5f}, {0.25f, -0.5f});
  const Sound* mono = sound({0.75f, 0.75f});
  device(AUDIO_F32LSB, 1, 48000);
  play(stereo);
  EXPECT_EQ(mix_values(2), (std::vector<double>{0.375, 0.0})) << "the mean of both channels";
  audio_release_voices_and_sounds();
  device(AUDIO_F32LSB, 2, 48000);
  play(stereo);
  play(mono);
  // Two frames of two channels each: left, right, left, right.
  EXPECT_EQ(mix_values(2), (std::vector<double>{1.0, 1.0, 1.0, 0.25}));
}

TEST_F(MixerTest, SumsBeyondFullScaleAreClipped) {
  struct ClipCase {
    uint16_t format;
    float level;
    double expected;
  };
  for (ClipCase c : {ClipCase{AUDIO_S16LSB, 0.8f, 32767}, {AUDIO_S16LSB, -0.8f, -32767},
                     {AUDIO_S32LSB, 0.8f, 2147483647}, {AUDIO_S32LSB, -0.8f, -2147483647},
                     {AUDIO_F32LSB, 0.8f, 1.0}}) {
    SCOPED_TRACE(c.format);
    device(c.format, 1, 48000);
    const Sound* s = sound({c.level, c.level});
    Voice* a = play(s);
    Voice* b = play(s);
    EXPECT_EQ(mix_values(2), std::vector<double>(2, c.expected));
    voice_destroy(a);
    voice_destroy(b);
  }
}

// The post-mix callback sees the voices' sum before the master volume.
std::vector<float> seen_by_postmix;
uint64_t postmix_frames = 0;
int postmix_stereo = -1;
double postmix_seconds = 0;
void record_postmix(float* buffer, uint64_t frames, int stereo, double seconds_per_frame) {
  seen_by_postmix.assign(buffer, buffer + (stereo ? 2 * frames : frames));
  postmix_frames = frames;
  postmix_stereo = stereo;
  postmix_seconds = seconds_per_frame;
}

TEST_F(MixerTest, MasterVolumeScalesAfterThePostMixCallback) {
  device(AUDIO_F32LSB, 2, 32000);
  engine.master_volume = 0.5;
  audio_set_postmix(record_postmix);
  play(sound(std::vector<float>(8, 0.5f), {}, 32000));
  EXPECT_EQ(mix_values(4), std::vector<double>(8, 0.25));
  EXPECT_EQ(seen_by_postmix, std::vector<float>(8, 0.5f));
  EXPECT_EQ(postmix_frames, 4u);
  EXPECT_EQ(postmix_stereo, 1);
  EXPECT_EQ(postmix_seconds, 1.0 / 32000);
}

// ---- the output formats ----------------------------------------------------------------

float injected = 0;
void inject(float* buffer, uint64_t frames, int stereo, double) {
  std::fill(buffer, buffer + (stereo ? 2 * frames : frames), injected);
}

TEST_F(MixerTest, EachFormatRoundsHalfAwayFromZero) {
  struct FormatCase {
    uint16_t format;
    float x;
    double expected;
  };
  const std::vector<FormatCase> cases = {
      {AUDIO_F32LSB, 0.3f, 0.3f},          {AUDIO_S32LSB, 0.5f, 1073741824},
      {AUDIO_S32LSB, -0.5f, -1073741824},  {AUDIO_S32LSB, 1.0f, 2147483647},
      {AUDIO_S16LSB, 0.5f, 16384},         {AUDIO_S16LSB, -0.5f, -16384},
      {AUDIO_S16LSB, -1.0f, -32767},       {AUDIO_U16LSB, 0.5f, 49151},
      {AUDIO_U16LSB, -1.0f, 0},            {AUDIO_U16LSB, 0.0f, 32767},
      {AUDIO_S8, 0.5f, 64},                {AUDIO_S8, -0.5f, -64},
      {AUDIO_U8, 0.5f, 191},               {AUDIO_U8, 1.0f, 254},
      {AUDIO_U8, 0.0f, 127},               {AUDIO_S16MSB, 0.0f, 127},
  };
  audio_set_postmix(inject);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format << " x " << c.x);
    device(c.format, 2, 48000);
    injected = c.x;
    EXPECT_EQ(mix_values(3), std::vector<double>(6, c.expected));
  }
}

TEST_F(MixerTest, InTheBackgroundEveryFormatGetsItsSilenceAndVoicesWait) {
  const std::vector<std::pair<uint16_t, double>> silences = {
      {AUDIO_F32LSB, 0}, {AUDIO_S32LSB, 0}, {AUDIO_S16LSB, 0},
      {AUDIO_U16LSB, 32767}, {AUDIO_S8, 0}, {AUDIO_U8, 127}};
  Voice* voice = play(sound(std::vector<float>(16, 0.5f)), 1.0, 1.0, true);
  audio_set_postmix(record_postmix);
  seen_by_postmix.clear();
  engine.has_focus = false;
  for (auto [format, silence] : silences) {
    SCOPED_TRACE(format);
    device(format, 2, 48000);
    EXPECT_EQ(mix_values(5), std::vector<double>(10, silence));
  }
  EXPECT_EQ(voice->position, 0u) << "voices keep their place while muted";
  EXPECT_TRUE(seen_by_postmix.empty()) << "no post-mix callback while muted";
  engine.mute_while_away = false;
  device(AUDIO_F32LSB, 1, 48000);
  EXPECT_EQ(mix_values(2), std::vector<double>(2, 0.5)) << "heard when not muted";
}

TEST_F(MixerTest, ChannelsPastTheSecondAreSilenceNotStaleBytes) {
  for (uint16_t format : {AUDIO_S16LSB, AUDIO_U8, AUDIO_U16LSB}) {
    SCOPED_TRACE(format);
    device(format, 4, 48000);
    Voice* voice = play(sound(std::vector<float>(8, 0.0f)));
    std::vector<uint8_t> stream = mix(4);  // 16 samples, of which the mixer writes 4
    std::vector<double> out = values(stream, format);
    double silence = format == AUDIO_U8 ? 127 : (format == AUDIO_U16LSB ? 32767 : 0);
    EXPECT_EQ(out, std::vector<double>(16, silence));
    voice_destroy(voice);
  }
  device(AUDIO_S16LSB, 2, 48000);
  std::vector<uint8_t> odd(7, 0xA5);  // three frames of 4 bytes do not fit: one frame and 3 bytes
  audio_mix(nullptr, odd.data(), 7);
  EXPECT_EQ(odd, std::vector<uint8_t>(7, 0));
}

// ---- bad input -------------------------------------------------------------------------

TEST_F(MixerTest, OddVoicesAndSoundsMixWithoutHarm) {
  device(AUDIO_S16LSB, 2, 48000);
  const Sound* level = sound(std::vector<float>(4, 0.5f));
  Sound loading;  // loaded is false: skipped
  Sound failed;   // loaded, no samples: skipped
  failed.loaded = true;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  play(nullptr);
  play(&loading);
  play(&failed);
  play(sound({}));                  // no frames
  play(sound({0.5f}, {}, 0));       // a rate of 0 never advances
  Voice* nan_speed = play(level, 0.0, nan, true);
  Voice* backwards = play(level, 0.0, -1.0, true);
  Voice* fast = play(level, 0.0, 1e30, false);
  Voice* fast_loop = play(level, 0.0, 3e9, true);
  Voice* endless = play(level, 0.0, inf, true);
  std::vector<double> heard = mix_values(8);
  EXPECT_EQ(heard, std::vector<double>(16, 16384)) << "only the rate-0 voice sounds";
  EXPECT_EQ(nan_speed->position, 0u);
  EXPECT_EQ(backwards->position, 0u);
  EXPECT_FALSE(fast->playing) << "a step beyond the end stops at once";
  EXPECT_LT(fast_loop->position, 4u);
  EXPECT_LT(endless->position, 4u);
  play(level, nan);  // a NaN gain turns the whole mix into NaN: written as silence
  EXPECT_EQ(mix_values(2), std::vector<double>(4, 0));
  device(AUDIO_S16LSB, 0, 48000);  // a device without channels gets silence
  EXPECT_EQ(mix_values(0).size(), 0u);
  std::vector<uint8_t> stream(8, 0xA5);
  audio_mix(nullptr, stream.data(), 8);
  EXPECT_EQ(stream, std::vector<uint8_t>(8, 0));
}

TEST_F(MixerTest, TheBufferIsAllocatedOnlyWhenTheFrameCountChanges) {
  device(AUDIO_F32LSB, 2, 48000);
  play(sound(ramp(10), {}, 48000), 1.0, 1.0, true);
  mix(800);
  const float* buffer = audio.mix_buffer;
  for (int i = 0; i < 5; ++i) mix(800);
  EXPECT_EQ(audio.mix_buffer, buffer);
  EXPECT_EQ(audio.mix_buffer_length, 1600u);
  mix(400);
  EXPECT_EQ(audio.mix_buffer_length, 800u);
}

// ---- the voice sweep --------------------------------------------------------------------

TEST_F(MixerTest, TheSweepTakesFinishedAutoFreeVoicesOnly) {
  const Sound* ready = sound({0.5f});
  Sound loading;
  Sound failed;
  failed.loaded = true;
  struct SweepCase {
    const char* what;
    const Sound* sound;
    bool auto_free, playing, swept;
  };
  const std::vector<SweepCase> cases = {
      {"stopped", ready, true, false, true},
      {"playing", ready, true, true, false},
      {"no sound", nullptr, true, true, true},
      {"failed sound", &failed, true, true, true},
      {"sound still loading", &loading, true, true, false},
      {"stopped, kept for reuse", ready, false, false, false},
      {"failed sound, kept for reuse", &failed, false, true, false},
  };
  std::vector<Voice*> voices;
  for (const SweepCase& c : cases)
    voices.push_back(voice_play(const_cast<Sound*>(c.sound), c.auto_free, c.playing, false, 1, 1));
  voices_sweep();
  std::vector<Voice*> left;
  for (size_t i = 0; i < cases.size(); ++i)
    if (!cases[i].swept) left.push_back(voices[i]);
  ASSERT_EQ(audio.voices.count, left.size());
  for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(audio.voices.items[i], left[i]) << i;
}

// ---- the same bytes as the plain mixer ---------------------------------------------------

// Random voice sets over every format and channel count, several callbacks in a row:
// the engine's mixer and the frame-by-frame reference must agree to the byte, and leave
// every voice in the same state. Some sets hold hundreds of voices, more than the mixer
// steps side by side, with whole and fractional steps interleaved in the list; short
// sounds end or wrap in the middle of callbacks; a few voices have speeds or fractions
// that no fast path takes (NaN, negative, large, a fraction set from outside).
TEST_F(MixerTest, RandomVoiceSetsGiveTheSameBytesAsThePlainMixer) {
  std::mt19937 random(20261216);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const uint16_t formats[] = {AUDIO_F32LSB, AUDIO_S32LSB, AUDIO_S16LSB,
                              AUDIO_U16LSB, AUDIO_S8,     AUDIO_U8};
  const int rates[] = {8000, 22050, 44100, 48000, 96000, 11025};
  const double speeds[] = {1, 1, 1, 2, 0.5, 3, 1.25};
  const double odd_speeds[] = {std::numeric_limits<double>::quiet_NaN(), -0.75, 0, 97.3, 300};
  const float odd_fractions[] = {0.99999994f, 1.5f, -0.25f, 0.5f};
  for (int round = 0; round < 24; ++round) {
    uint16_t format = formats[round % 6];
    int channels = 1 + (round / 6) % 2 + (round % 11 == 10 ? 1 : 0);
    int frequency = rates[pick(6)];
    SCOPED_TRACE(testing::Message() << "round " << round << " format 0x" << std::hex << format
                                    << std::dec << " channels " << channels << " at " << frequency);
    device(format, channels, frequency);
    vt::ReferenceDevice reference{format, channels, frequency, uniform(0.3, 2.0), false};
    engine.master_volume = reference.master_volume;

    std::vector<const Sound*> pool;
    for (int s = 0; s < 6; ++s) {
      std::vector<float> left, right;
      int frames = 1 + pick(s == 0 ? 4 : 3000);
      bool stereo = pick(2) == 1;
      for (int i = 0; i < frames; ++i) {
        left.push_back(static_cast<float>(uniform(-1, 1)));
        if (stereo) right.push_back(static_cast<float>(uniform(-1, 1)));
      }
      pool.push_back(sound(left, right, static_cast<uint64_t>(rates[pick(6)])));
    }
    std::vector<Voice*> voices;
    int count = round % 4 >= 2 ? 150 + pick(200) : 1 + pick(40);
    for (int v = 0; v < count; ++v) {
      double speed = pick(4) == 0 ? uniform(0.05, 4.0) : speeds[pick(7)];
      if (pick(30) == 0) speed = odd_speeds[pick(5)];
      Voice* voice = voice_play(const_cast<Sound*>(pool[static_cast<size_t>(pick(6))]), false,
                                pick(8) != 0, pick(2) == 1, uniform(-1.2, 1.2), speed);
      if (pick(30) == 0) voice->fraction = odd_fractions[pick(4)];
      voices.push_back(voice);
    }
    std::vector<vt::ReferenceVoice> copies;
    for (Voice* v : voices) copies.push_back(vt::ReferenceVoice::of(*v));

    for (int callback = 0; callback < 6; ++callback) {
      size_t frames = callback == 3 ? 1 + pick(2000) : 800;
      size_t length = frames * audio_bytes_per_sample(format) * channels + (callback == 4);
      std::vector<uint8_t> engine_out(length, 0xA5);
      audio_mix(nullptr, engine_out.data(), static_cast<int>(length));
      ASSERT_EQ(engine_out, vt::reference_mix(reference, copies, length)) << "callback " << callback;
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      EXPECT_EQ(voices[v]->position, copies[v].position) << v;
      EXPECT_EQ(std::bit_cast<uint32_t>(voices[v]->fraction), std::bit_cast<uint32_t>(copies[v].fraction)) << v;
      EXPECT_EQ(voices[v]->playing, copies[v].playing) << v;
    }
    audio_release_voices_and_sounds();
  }
}

// ---- through a real device -----------------------------------------------------------------

// SDL's "disk" audio driver runs the callback on its audio thread and writes what it
// produced to a file. The driver is chosen when SDL's audio starts, so each test starts
// and stops SDL's audio itself.
class DiskDeviceTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
  }
  void TearDown() override {
    audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    MixerTest::TearDown();
    vt::remove_tree(dir_);
  }
  // Waits (up to 10 s) until the device has written at least `bytes` after the buffers
  // of SDL's silence it writes before playback starts, then closes it and returns what
  // came after those.
  std::string record(size_t bytes) {
    const SDL_AudioSpec spec = audio.audio_spec;
    std::string written;
    size_t skipped = 0;
    for (int waited = 0; waited < 10000; ++waited) {
      written = vt::read_file(output_);
      while (spec.size > 0 && written.size() >= skipped + spec.size &&
             written.find_first_not_of(static_cast<char>(spec.silence), skipped) >=
                 skipped + spec.size)
        skipped += spec.size;
      if (written.size() >= skipped + bytes) break;
      SDL_Delay(1);
    }
    audio_close();
    return vt::read_file(output_).substr(skipped);
  }
  const std::string dir_ = vt::make_temp_dir();
  const std::string output_ = dir_ + "/device.raw";
};

TEST_F(DiskDeviceTest, TheDeviceReceivesWhatTheMixerMakesInEveryFormat) {
  const std::vector<std::pair<uint16_t, bool>> devices = {
      {AUDIO_F32LSB, true}, {AUDIO_S32LSB, true}, {AUDIO_S16LSB, true},
      {AUDIO_U16LSB, false}, {AUDIO_S8, true},    {AUDIO_U8, false}};
  std::vector<float> left, right;
  for (int i = 0; i < 500; ++i) {
    left.push_back(std::sin(i * 0.05f) * 0.7f);
    right.push_back(std::cos(i * 0.11f) * 0.4f);
  }
  const Sound* tone = sound(left, right, 22050);
  const Sound* beep = sound(std::vector<float>(300, 0.25f), {}, 48000);
  for (auto [format, stereo] : devices) {
    SCOPED_TRACE(format);
    std::vector<Voice*> voices = {play(tone, 0.8, 1.0, true), play(beep, -0.5, 1.5, false)};
    std::vector<vt::ReferenceVoice> copies;
    for (Voice* v : voices) copies.push_back(vt::ReferenceVoice::of(*v));
    audio_open(true, stereo, 48000, format);
    ASSERT_TRUE(audio_is_open()) << SDL_GetError();
    const SDL_AudioSpec spec = audio.audio_spec;
    EXPECT_EQ(spec.format, format);
    EXPECT_EQ(spec.channels, stereo ? 2 : 1);
    EXPECT_EQ(spec.samples, 1024) << "a sixtieth of a second, up to a power of two";
    std::string written = record(3 * spec.size);
    ASSERT_GE(written.size(), 3u * spec.size);
    vt::ReferenceDevice reference{format, spec.channels, spec.freq, 1.0, false};
    std::string expected;
    for (int callback = 0; callback < 3; ++callback) {
      std::vector<uint8_t> bytes = vt::reference_mix(reference, copies, spec.size);
      expected.append(bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(written.compare(0, expected.size(), expected) == 0);
    for (Voice* v : voices) voice_destroy(v);
  }
}

TEST_F(DiskDeviceTest, OpeningDisabledOnlyCloses) {
  audio_open(true, true, 44100, AUDIO_S16LSB);
  ASSERT_TRUE(audio_is_open());
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
  audio_open(false, true, 44100, AUDIO_S16LSB);
  EXPECT_FALSE(audio_is_open());
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
  audio_open(true, false, 8000, AUDIO_U8);
  audio_open(true, true, 96000, AUDIO_F32LSB);  // reopening closes first
  EXPECT_TRUE(audio_is_open());
  EXPECT_EQ(audio.audio_spec.freq, 96000);
  EXPECT_EQ(audio.audio_spec.samples, 2048);
}

TEST_F(DiskDeviceTest, StrangeDeviceRequestsOpenOrStayClosedQuietly) {
  play(sound(std::vector<float>(100, 0.5f)), 1.0, 1.0, true);
  struct Request {
    int frequency;
    uint16_t format;
    bool opens;
  };
  for (Request r : {Request{0, AUDIO_S16LSB, true}, {48000, 0x1234, true},
                    {48000, AUDIO_S16MSB, true}, {-5, AUDIO_F32LSB, false}}) {
    SCOPED_TRACE(testing::Message() << r.frequency << " Hz, format 0x" << std::hex << r.format);
    audio_open(true, true, r.frequency, r.format);
    EXPECT_EQ(audio_is_open(), r.opens);
    EXPECT_EQ(SDL_GetAudioStatus(), r.opens ? SDL_AUDIO_PLAYING : SDL_AUDIO_STOPPED);
    if (audio_is_open()) {
      EXPECT_GT(record(audio.audio_spec.size).size(), 0u);
    }
  }
}

// Voices come and go, are rewound and the post-mix callback changes while the audio
// thread mixes; the sanitizers watch for races and freed memory.
void count_postmix(float*, uint64_t, int, double) {}

TEST_F(DiskDeviceTest, VoicesChangeSafelyWhileTheDevicePlays) {
  const Sound* s = sound(ramp(64), ramp(64), 44100);
  Voice* kept = play(s, 0.5, 1.0, false);
  audio_open(true, true, 48000, AUDIO_F32LSB);
  ASSERT_TRUE(audio_is_open());
  for (int i = 0; i < 300; ++i) {
    // Even voices are auto-free and end by themselves; odd ones loop until destroyed.
    Voice* brief = voice_play(const_cast<Sound*>(s), i % 2 == 0, true, i % 2 == 1, 0.1, 1.0 + i % 4);
    if (i % 7 == 0) voice_rewind(kept);
    audio_set_postmix(i % 2 ? count_postmix : nullptr);
    if (i % 5 == 0) SDL_Delay(1);
    if (i % 2) voice_destroy(brief);
    if (i % 50 == 0) voices_sweep();
    engine.master_volume = 0.5 + (i % 3) * 0.25;
  }
  audio_close();
  mix(800);  // the voices made last play to their end too
  voices_sweep();
  EXPECT_EQ(audio.voices.count, 1u) << "every auto-free voice has finished";
}

// Sounds destroyed by hand while voices play them on the audio thread: the voices are
// left without a sound and silent, and the mixer never reads the freed samples (the
// sanitizers watch); the sweep then takes the auto-free ones.
TEST_F(DiskDeviceTest, DestroyingASoundThatVoicesPlayLeavesThemSilent) {
  std::string file = "4800\n48000\nM";
  for (int i = 0; i < 4800; ++i) file += std::string("\xC0\x00", 2);  // 0.5
  const std::string path = dir_ + "/tone.snd";
  vt::write_file(path, file);
  audio_open(true, false, 48000, AUDIO_F32LSB);
  ASSERT_TRUE(audio_is_open());
  std::vector<Voice*> kept;
  for (int i = 0; i < 20; ++i) {
    Sound* tone = vt::load_and_wait(path.c_str());
    ASSERT_EQ(tone->frames, 4800u);
    kept.push_back(voice_play(tone, false, true, true, 1.0, 1.0));
    Voice* effect = voice_play(tone, true, true, false, 1.0, 1.0);
    SDL_Delay(i % 3);
    sound_destroy(tone);
    EXPECT_EQ(kept.back()->sound, nullptr);
    EXPECT_EQ(effect->sound, nullptr);
  }
  audio_close();
  EXPECT_EQ(mix_values(4), std::vector<double>(4, 0.0)) << "the voices are silent";
  voices_sweep();
  EXPECT_EQ(audio.voices.count, kept.size()) << "the auto-free voices are gone";
  for (Voice* voice : kept) voice_destroy(voice);
}

}  // namespace
