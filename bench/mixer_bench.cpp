// The mixer against SDL's own mixing, and the sound-file decoder against a byte-by-byte
// reader, side by side in one run.
//
// Mixing: one second of 1/60 s callbacks on a 48 kHz two-channel float device, with 32,
// 128 and 1,000 playing voices. The SDL side is how SDL users mix: every sound converted
// ahead of time to the device's format, rate and gain, and SDL_MixAudioFormat once per
// voice into the stream. At the device rate both sides must give the same samples (the
// benchmark checks that before timing and fails otherwise). The resampling run gives the
// engine's voices other speeds and sound rates, at the same SDL cost for comparison (an
// SDL user resamples ahead of time); its output is checked against the plain
// frame-by-frame mixer of the tests.
//
// Decoding: a ten-second two-channel 48 kHz sound file read by the engine's loader
// against the same file read with one fgetc per byte; both must give the same samples.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/audio/audio_internal.h"
#include "tests/support/reference_mixer.h"
#include "tools/sound_file.h"

namespace {

constexpr int kRounds = 3;
constexpr int kRate = 48000;
constexpr int kCallbackFrames = kRate / 60;
constexpr int kCallbacksPerSecond = 60;
constexpr int kSounds = 8;
constexpr int kSoundFrames = 30000;  // shorter than a second: voices wrap

// Sounds of one or two channels, and each voice's copy converted the SDL users' way:
// interleaved two-channel floats at the device rate with the gain applied.
struct Scene {
  std::vector<std::vector<float>> lefts, rights;
  std::vector<Sound> sounds{kSounds};
  struct SdlVoice {
    std::vector<float> data;  // interleaved frames
    size_t position = 0;       // in frames
  };
  std::vector<SdlVoice> sdl_voices;
  std::vector<Voice*> voices;
};

Scene scene;

void build_sounds(uint64_t rate_of_odd_sounds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(-0.9f, 0.9f);
  scene.lefts.assign(kSounds, {});
  scene.rights.assign(kSounds, {});
  for (int s = 0; s < kSounds; ++s) {
    for (int i = 0; i < kSoundFrames; ++i) {
      scene.lefts[s].push_back(level(random));
      if (s % 2) scene.rights[s].push_back(level(random));
    }
    Sound& sound = scene.sounds[s];
    sound.left = scene.lefts[s].data();
    sound.right = s % 2 ? scene.rights[s].data() : nullptr;
    sound.frames = kSoundFrames;
    sound.rate = s % 2 ? rate_of_odd_sounds : kRate;
    sound.loaded = true;
  }
}

// Replaces the voices: n looping voices with gains between 0.05 and 0.3 (and speeds
// from 0.5 to 2 when resampling), each starting somewhere in its sound.
void build_voices(int n, bool resampling) {
  for (Voice* v : scene.voices) voice_destroy(v);
  scene.voices.clear();
  scene.sdl_voices.clear();
  build_sounds(resampling ? 44100 : kRate);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> gain(0.05f, 0.3f);
  std::uniform_real_distribution<float> speed(0.5f, 2.0f);
  for (int i = 0; i < n; ++i) {
    int s = i % kSounds;
    float g = gain(random);
    Voice* v = voice_play(&scene.sounds[s], false, true, true, g, resampling ? speed(random) : 1);
    v->position = random() % kSoundFrames;
    scene.voices.push_back(v);
    Scene::SdlVoice sdl;
    for (int f = 0; f < kSoundFrames; ++f) {
      float l = g * scene.lefts[s][f];
      sdl.data.push_back(l);
      sdl.data.push_back(s % 2 ? g * scene.rights[s][f] : l);
    }
    sdl.position = v->position;
    scene.sdl_voices.push_back(std::move(sdl));
  }
}

void sdl_callback(uint8_t* stream, int length) {
  memset(stream, 0, static_cast<size_t>(length));
  const size_t frame_bytes = 2 * sizeof(float);
  for (Scene::SdlVoice& v : scene.sdl_voices) {
    size_t left = static_cast<size_t>(length) / frame_bytes;
    uint8_t* at = stream;
    while (left) {  // the copy wraps at the end of the sound
      size_t run = std::min(left, kSoundFrames - v.position);
      SDL_MixAudioFormat(at, reinterpret_cast<const uint8_t*>(&v.data[2 * v.position]),
                         AUDIO_F32LSB, static_cast<uint32_t>(run * frame_bytes), SDL_MIX_MAXVOLUME);
      v.position = (v.position + run) % kSoundFrames;
      at += run * frame_bytes;
      left -= run;
    }
  }
}

std::vector<uint8_t> stream(kCallbackFrames * 2 * sizeof(float));

// One second of callbacks through the engine's mixer per iteration.
void engine_seconds(benchmark::State& state, bool resampling) {
  build_voices(static_cast<int>(state.range(0)), resampling);
  for (auto _ : state) {
    for (int c = 0; c < kCallbacksPerSecond; ++c)
      audio_mix(nullptr, stream.data(), static_cast<int>(stream.size()));
    benchmark::DoNotOptimize(stream.data());
  }
}

void BM_EngineMix(benchmark::State& state) { engine_seconds(state, false); }
void BM_EngineMixResampling(benchmark::State& state) { engine_seconds(state, true); }

void BM_SdlMixAudioFormat(benchmark::State& state) {
  build_voices(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    for (int c = 0; c < kCallbacksPerSecond; ++c)
      sdl_callback(stream.data(), static_cast<int>(stream.size()));
    benchmark::DoNotOptimize(stream.data());
  }
}

// One second of both mixers from the same start; the SDL side clipped as the engine
// clips. True when every sample agrees.
bool mixers_agree(int voices) {
  build_voices(voices, false);
  std::vector<uint8_t> sdl(stream.size());
  for (int c = 0; c < kCallbacksPerSecond; ++c) {
    audio_mix(nullptr, stream.data(), static_cast<int>(stream.size()));
    sdl_callback(sdl.data(), static_cast<int>(sdl.size()));
    float* s = reinterpret_cast<float*>(sdl.data());
    for (size_t i = 0; i < sdl.size() / sizeof(float); ++i) s[i] = std::clamp(s[i], -1.0f, 1.0f);
    if (memcmp(sdl.data(), stream.data(), sdl.size()) != 0) return false;
  }
  return true;
}

// One second of the resampling voices against the plain frame-by-frame mixer.
bool resampling_matches_reference(int voices) {
  build_voices(voices, true);
  vt::ReferenceDevice device{AUDIO_F32LSB, 2, kRate, 1.0, false};
  std::vector<vt::ReferenceVoice> copies;
  for (Voice* v : scene.voices) copies.push_back(vt::ReferenceVoice::of(*v));
  for (int c = 0; c < kCallbacksPerSecond; ++c) {
    audio_mix(nullptr, stream.data(), static_cast<int>(stream.size()));
    if (vt::reference_mix(device, copies, stream.size()) != stream) return false;
  }
  return true;
}

// ---- decoding ------------------------------------------------------------------------

std::atomic<bool> finished{false};
std::string sound_path;
uint64_t sound_file_bytes = 0;

// The sample data read with one fgetc per byte, as a reference.
bool decode_bytewise(const char* path, std::vector<float>* left, std::vector<float>* right) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  unsigned frames = 0, rate = 0;
  if (fscanf(file, "%u\n%u\n", &frames, &rate) != 2) {
    fclose(file);
    return false;
  }
  bool stereo = fgetc(file) == 'S';
  left->resize(frames);
  right->resize(stereo ? frames : 0);
  for (unsigned i = 0; i < frames; ++i) {
    int high = fgetc(file);
    (*left)[i] = sound_decode_sample(high, fgetc(file));
    if (stereo) {
      high = fgetc(file);
      (*right)[i] = sound_decode_sample(high, fgetc(file));
    }
  }
  fclose(file);
  return true;
}

void BM_DecodeBlocks(benchmark::State& state) {
  for (auto _ : state) {
    Sound sound;
    sound.path = sound_path.data();
    sound_read_file(&sound);
    benchmark::DoNotOptimize(sound.left);
    free(sound.left);
    free(sound.right);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sound_file_bytes));
}

void BM_DecodeBytewise(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> left, right;  // new arrays each time, as for a new sound
    decode_bytewise(sound_path.c_str(), &left, &right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sound_file_bytes));
}

bool decoders_agree() {
  Sound sound;
  sound.path = sound_path.data();
  sound_read_file(&sound);
  std::vector<float> left, right;
  bool same = decode_bytewise(sound_path.c_str(), &left, &right) && sound.left && sound.right &&
              memcmp(left.data(), sound.left, left.size() * sizeof(float)) == 0 &&
              memcmp(right.data(), sound.right, right.size() * sizeof(float)) == 0;
  free(sound.left);
  free(sound.right);
  return same;
}

double ratio(const bench::RatioReporter& r, const std::string& a, const std::string& b) {
  const bench::RatioReporter::Best* x = r.find(a);
  const bench::RatioReporter::Best* y = r.find(b);
  return x && y ? x->cpu / y->cpu : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Freed sample arrays stay with the allocator, so that both decoders write into memory
  // the process already has: on a virtual machine first touches of fresh pages can cost
  // more than the decoding itself.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  audio.audio_spec.freq = kRate;
  audio.audio_spec.format = AUDIO_F32LSB;
  audio.audio_spec.channels = 2;

  std::string dir = bench::make_scratch_dir("mixer-bench");
  sound_path = dir + "/ten_seconds.snd";
  {
    std::mt19937 random(3);
    std::vector<uint16_t> values(2 * 10 * kRate);
    for (uint16_t& v : values) v = static_cast<uint16_t>(random());
    std::string bytes = sound_file::encode(kRate, true, values);
    sound_file_bytes = bytes.size();
    FILE* file = fopen(sound_path.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return 2;
    fclose(file);
  }

  bool agree = decoders_agree();
  for (int n : {32, 128, 1000})
    agree = mixers_agree(n) && resampling_matches_reference(n) && agree;
  if (!agree) {
    fprintf(stderr, "the two sides no longer give the same result\n");
    return 1;
  }

  for (int round = 0; round < kRounds; ++round) {
    for (int64_t n : {32, 128, 1000}) {
      benchmark::RegisterBenchmark("BM_EngineMix", BM_EngineMix)->Arg(n)->MinTime(0.3);
      benchmark::RegisterBenchmark("BM_SdlMixAudioFormat", BM_SdlMixAudioFormat)->Arg(n)->MinTime(0.3);
      benchmark::RegisterBenchmark("BM_EngineMixResampling", BM_EngineMixResampling)->Arg(n)->MinTime(0.3);
    }
    benchmark::RegisterBenchmark("BM_DecodeBlocks", BM_DecodeBlocks)->MinTime(0.3);
    benchmark::RegisterBenchmark("BM_DecodeBytewise", BM_DecodeBytewise)->MinTime(0.3);
  }
  // The loader runs while the engine has other threads, where every fgetc takes the
  // stream's lock; an idle thread puts both decoders in that situation.
  std::thread idle([] {
    while (!finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\nOne second of mixing (48 kHz, two-channel float), fastest of %d rounds, CPU time\n",
         kRounds);
  printf("%8s %14s %14s %10s %18s %10s\n", "voices", "engine (ms)", "SDL (ms)", "ratio",
         "resampling (ms)", "ratio");
  for (int n : {32, 128, 1000}) {
    std::string arg = "/" + std::to_string(n);
    const auto* e = reporter.find("BM_EngineMix" + arg);
    const auto* s = reporter.find("BM_SdlMixAudioFormat" + arg);
    const auto* r = reporter.find("BM_EngineMixResampling" + arg);
    if (!e || !s || !r) continue;
    printf("%8d %14.3f %14.3f %10.3f %18.3f %10.3f\n", n, e->cpu / 1e6, s->cpu / 1e6,
           e->cpu / s->cpu, r->cpu / 1e6, r->cpu / s->cpu);
  }
  printf("(goals: ratio <= 1.0 at 128 voices; 1,000 voices under 100 ms, 10%% of one core)\n");
  double speedup = ratio(reporter, "BM_DecodeBytewise", "BM_DecodeBlocks");
  if (const auto* blocks = reporter.find("BM_DecodeBlocks")) {
    double mb = sound_file_bytes / 1e6;
    printf("\nDecoding a %.1f MB sound file: blocks %.0f MB/s, byte by byte %.0f MB/s, %.1fx "
           "(goal: 10x)\n",
           mb, mb / (blocks->cpu / 1e9), mb / (blocks->cpu * speedup / 1e9), speedup);
  }
  benchmark::Shutdown();
  finished = true;
  idle.join();
  for (Voice* v : scene.voices) voice_destroy(v);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
