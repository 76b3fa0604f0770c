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
//
// Streaming: one Ogg Vorbis music stream and 32 short Ogg Vorbis effects, all looping,
// played through SDL's disk audio device writing to /dev/null: the process's CPU time
// per second of audio, the engine against SDL_mixer (Mix_PlayMusic and Mix_PlayChannel
// on the same files, the same format and rate) when the build found SDL_mixer. The
// device is paced at real time, 21 ms per buffer of 1024 frames, as a game's device is:
// a decoder thread's wake-ups and waits cost what they cost a player, per second of
// audio. The rounds alternate the two sides and the medians are compared; a second,
// shorter table at four times real time (5 ms per buffer) and the fastest round of each
// side are shown beside, labelled. A device with no pacing at all would run the mixer
// faster than a decoder thread on a busy machine is given time to follow, measuring
// underruns instead of decoding. The engine's stream must have no underrun, and both
// sides must produce the same loudness within 10% (they mix alike, but round
// differently).
// Also: the heap a three-minute two-channel stream holds, against SDL_mixer's for the
// same music, and the time from asking for a stream to its first sample reaching the
// device.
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

#ifdef VORLATH_SDL_MIXER
#include <SDL_mixer.h>
#endif
#include <time.h>

#include <cmath>

#include "bench/bench_support.h"
#include "tools/ogg_encode.h"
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

// ---- streaming -------------------------------------------------------------------------

constexpr int kEffects = 32;
constexpr double kMusicMinutes = 3;
constexpr float kEffectGain = 1.0f / 32;

std::string music_path;
std::vector<std::string> effect_paths;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
double wall_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Frames the device has received, and the sum of the squares of their samples.
std::atomic<uint64_t> device_frames{0};
double device_energy = 0;  // audio thread only while playing
std::atomic<double> first_sample_at{0};

void count_engine(float* buffer, uint64_t frames, int, double) {
  for (uint64_t i = 0; i < 2 * frames; ++i) device_energy += double(buffer[i]) * buffer[i];
  if (first_sample_at.load() == 0) {
    for (uint64_t i = 0; i < 2 * frames; ++i)
      if (buffer[i] != 0) {
        first_sample_at = wall_seconds();
        break;
      }
  }
  device_frames += frames;
}

void make_streaming_files(const std::string& dir) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-1, 1);
  const size_t frames = static_cast<size_t>(kMusicMinutes * 60 * kRate);
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / kRate;
    left[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 0.5 * t) +
                                 0.05 * noise(random));
    right[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) + 0.05 * noise(random));
  }
  music_path = dir + "/music.ogg";
  ogg_encode::write(music_path, ogg_encode::vorbis(left, right, kRate, 0.4f));
  for (int e = 0; e < kEffects; ++e) {
    const size_t n = static_cast<size_t>((0.2 + 0.02 * e) * kRate);
    std::vector<float> l(n), r(n);
    for (size_t i = 0; i < n; ++i) {
      double t = double(i) / kRate;
      l[i] = static_cast<float>(0.6 * std::exp(-t * 8) * std::sin(2 * M_PI * (300 + 40 * e) * t));
      r[i] = e % 2 ? static_cast<float>(0.5 * noise(random) * std::exp(-t * 12)) : l[i];
    }
    effect_paths.push_back(dir + "/effect" + std::to_string(e) + ".ogg");
    ogg_encode::write(effect_paths.back(), ogg_encode::vorbis(l, r, kRate, 0.3f));
  }
}

// Starts SDL's audio subsystem on its disk device, writing to /dev/null.
void start_disk_audio() {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  SDL_InitSubSystem(SDL_INIT_AUDIO);
}

// How fast the disk device takes its buffers: SDL reads the delay when a device opens.
struct Pacing {
  const char* label;
  const char* delay_ms;  // per buffer of 1024 frames
  int rounds;
  double seconds;        // of audio per measured round
};
constexpr Pacing kRealTime{"real time", "21", 5, 8};
constexpr Pacing kFourTimes{"4x real time", "5", 3, 8};

void use_pacing(const Pacing& pacing) { setenv("SDL_DISKAUDIODELAY", pacing.delay_ms, 1); }

struct StreamRun {
  double cpu_per_second = 0;  // CPU seconds per second of audio
  double rms = 0;
  uint64_t underruns = 0;     // the engine's stream
};

// Waits until the device has had `seconds` of audio; the CPU time spent meanwhile. The
// wait sleeps for the audio still to come, then in steps of 5 ms: its own wake-ups are
// process time too, the same for both sides, and in steps of 1 ms they were a large and
// noisy share of it.
StreamRun measure(double seconds) {
  const uint64_t start_frames = device_frames.load();
  const double start_cpu = cpu_seconds();
  device_energy = 0;
  const uint64_t wanted = static_cast<uint64_t>(seconds * kRate);
  for (;;) {
    const uint64_t got = device_frames.load() - start_frames;
    if (got >= wanted) break;
    // At four times real time the audio still to come arrives in a quarter of its time.
    const uint64_t ms = (wanted - got) * 1000 / kRate / 4;
    SDL_Delay(static_cast<uint32_t>(std::max<uint64_t>(ms, 5)));
  }
  StreamRun run;
  const uint64_t frames = device_frames.load() - start_frames;
  run.cpu_per_second = (cpu_seconds() - start_cpu) / (double(frames) / kRate);
  run.rms = std::sqrt(device_energy / (2.0 * double(frames)));
  return run;
}

StreamRun engine_streaming(double seconds) {
  audio_release_voices_and_sounds();
  audio_set_postmix(count_engine);
  audio_open(true, true, kRate, AUDIO_F32LSB);
  if (!audio_is_open()) return {};
  for (const std::string& path : effect_paths) {
    Sound* effect = sound_load(path.c_str());
    while (!effect->loaded.load()) SDL_Delay(1);
    voice_play(effect, false, true, true, kEffectGain, 1.0);
  }
  Sound* music = sound_stream(music_path.c_str(), true, 0, 0);
  while (!music->loaded.load()) SDL_Delay(1);
  SDL_Delay(100);  // the decoder fills its buffer, as it has long done in a game
  voice_set_group(voice_play(music, false, true, false, 1.0, 1.0), audio_group_music());
  measure(1);  // warming up
  const uint64_t underruns = sound_stream_underruns(music);
  StreamRun run = measure(seconds);
  run.underruns = sound_stream_underruns(music) - underruns;
  audio_close();
  audio_set_postmix(nullptr);
  audio_release_voices_and_sounds();
  return run;
}

#ifdef VORLATH_SDL_MIXER
void count_mixer(void*, uint8_t* stream, int length) {
  count_engine(reinterpret_cast<float*>(stream), static_cast<uint64_t>(length) / 8, 1, 0);
}

StreamRun sdl_mixer_streaming(double seconds) {
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(kRate, AUDIO_F32LSB, 2, 1024) != 0) return {};
  Mix_AllocateChannels(kEffects);
  Mix_Music* music = Mix_LoadMUS(music_path.c_str());
  std::vector<Mix_Chunk*> chunks;
  for (const std::string& path : effect_paths) chunks.push_back(Mix_LoadWAV(path.c_str()));
  Mix_SetPostMix(count_mixer, nullptr);
  Mix_PlayMusic(music, -1);
  for (int e = 0; e < kEffects; ++e) {
    Mix_Volume(e, static_cast<int>(kEffectGain * MIX_MAX_VOLUME));
    Mix_PlayChannel(e, chunks[e], -1);
  }
  measure(1);
  StreamRun run = measure(seconds);
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  return run;
}

// Heap bytes SDL_mixer holds for the same three-minute music once it plays.
double sdl_mixer_music_bytes() {
  if (Mix_OpenAudio(kRate, AUDIO_F32LSB, 2, 1024) != 0) return 0;
  Mix_SetPostMix(count_mixer, nullptr);
  measure(0.1);
  const size_t before = mallinfo2().uordblks;
  Mix_Music* music = Mix_LoadMUS(music_path.c_str());
  Mix_PlayMusic(music, -1);
  measure(2);
  const double held = static_cast<double>(mallinfo2().uordblks - before);
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltMusic();
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  return held;
}
#endif

// Heap bytes a three-minute stream holds once its buffer is full, and the time from
// sound_stream to its first sample at the device (the device already running).
void stream_memory_and_latency(double* held_bytes, double* ring_bytes, double* first_ms) {
  audio_release_voices_and_sounds();
  audio_set_postmix(count_engine);
  audio_open(true, true, kRate, AUDIO_F32LSB);
  measure(0.1);
  const size_t before = mallinfo2().uordblks;
  first_sample_at = 0;
  const double asked = wall_seconds();
  Sound* music = sound_stream(music_path.c_str(), true, 0, 0);
  voice_play(music, false, true, false, 1.0, 1.0);
  while (first_sample_at.load() == 0) SDL_Delay(0);
  *first_ms = (first_sample_at.load() - asked) * 1000;
  measure(2);  // the decoder fills its buffer meanwhile
  *held_bytes = static_cast<double>(mallinfo2().uordblks - before);
  *ring_bytes = static_cast<double>(sound_stream_buffer_bytes(music));
  audio_close();
  audio_set_postmix(nullptr);
  audio_release_voices_and_sounds();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The rounds at one pacing, the two sides alternating; false when the engine's stream
// fell behind or the two sides no longer sound alike.
bool streaming_table(const Pacing& pacing) {
  use_pacing(pacing);
  std::vector<StreamRun> engine_runs, mixer_runs;
  for (int r = 0; r < pacing.rounds; ++r) {
    engine_runs.push_back(engine_streaming(pacing.seconds));
#ifdef VORLATH_SDL_MIXER
    mixer_runs.push_back(sdl_mixer_streaming(pacing.seconds));
#endif
  }
  printf("\nStreaming: one Ogg Vorbis music stream and %d Ogg Vorbis effects, 48 kHz float "
         "stereo, disk device at %s; process CPU time per second of audio\n", kEffects,
         pacing.label);
  printf("%8s %14s %16s %10s %10s\n", "round", "engine (ms)", "SDL_mixer (ms)", "ratio",
         "underruns");
  std::vector<double> e_ms, m_ms;
  for (int r = 0; r < pacing.rounds; ++r) {
    const double e = engine_runs[r].cpu_per_second * 1000;
    e_ms.push_back(e);
    if (mixer_runs.empty()) {
      printf("%8d %14.3f %16s %10s %10llu\n", r + 1, e, "-", "-",
             static_cast<unsigned long long>(engine_runs[r].underruns));
    } else {
      const double m = mixer_runs[r].cpu_per_second * 1000;
      m_ms.push_back(m);
      printf("%8d %14.3f %16.3f %10.3f %10llu\n", r + 1, e, m, e / m,
             static_cast<unsigned long long>(engine_runs[r].underruns));
    }
  }
  if (!mixer_runs.empty()) {
    const double e = median(e_ms), m = median(m_ms);
    printf("%8s %14.3f %16.3f %10.3f\n", "median", e, m, e / m);
    const double eb = *std::min_element(e_ms.begin(), e_ms.end());
    const double mb = *std::min_element(m_ms.begin(), m_ms.end());
    printf("%8s %14.3f %16.3f %10.3f\n", "best", eb, mb, eb / mb);
    if (&pacing == &kRealTime)
      printf("(goal: median ratio <= 0.8; \"best\" is each side's fastest round, for "
             "reference only)\n");
    else
      printf("(for reference only: the goal is the median at real time)\n");
  } else {
    printf("%8s %14.3f\n", "median", median(e_ms));
    printf("(SDL_mixer comparison skipped: the build found no SDL_mixer)\n");
  }
  bool fine = true;
  // Four times faster than real time, the ring holds a quarter of its time: underruns
  // there are shown, not failed on.
  for (const StreamRun& run : engine_runs) {
    if (run.underruns && &pacing == &kRealTime) {
      fprintf(stderr, "the engine's stream fell behind %llu times\n",
              static_cast<unsigned long long>(run.underruns));
      fine = false;
    }
  }
  for (size_t r = 0; r < mixer_runs.size(); ++r) {
    const double a = engine_runs[r].rms, b = mixer_runs[r].rms;
    if (!(a > 0) || !(b > 0) || std::fabs(a - b) > 0.1 * std::max(a, b)) {
      fprintf(stderr, "the engine and SDL_mixer no longer give the same loudness: %f %f\n", a, b);
      fine = false;
    }
  }
  return fine;
}

void streaming_report() {
  start_disk_audio();
  bool fine = streaming_table(kRealTime);
  fine = streaming_table(kFourTimes) && fine;
  use_pacing(kRealTime);
  double held = 0, ring = 0, first_ms = 0;
  std::vector<double> firsts, helds;
  for (int r = 0; r < 5; ++r) {
    stream_memory_and_latency(&held, &ring, &first_ms);
    firsts.push_back(first_ms);
    helds.push_back(held);
  }
  std::sort(firsts.begin(), firsts.end());
  printf("\nA three-minute stereo stream holds %.0f kB of decoded samples and %.0f kB of heap "
         "in all (median of 5); a whole sound of it would be %.0f kB\n",
         ring / 1024, median(helds) / 1024, kMusicMinutes * 60 * kRate * 2 * 4 / 1024);
#ifdef VORLATH_SDL_MIXER
  std::vector<double> mixer_helds;
  for (int r = 0; r < 5; ++r) mixer_helds.push_back(sdl_mixer_music_bytes());
  const double mixer_held = median(mixer_helds);
  printf("SDL_mixer holds %.0f kB of heap for the same music: %.2fx (goal: at most 2x)\n",
         mixer_held / 1024, mixer_held > 0 ? median(helds) / mixer_held : 0.0);
#endif
  printf("From sound_stream to the first sample at the device: median %.2f ms (of 5: %.2f "
         "to %.2f ms)\n", firsts[2], firsts[0], firsts[4]);
  if (!fine) exit(1);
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

  make_streaming_files(dir);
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
  for (Voice* v : scene.voices) voice_destroy(v);
  scene.voices.clear();
  streaming_report();  // which releases every voice and sound between its runs
  finished = true;
  idle.join();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
