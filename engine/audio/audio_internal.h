// The audio subsystem's engine-wide state, the periodic sweeps and the shutdown steps the
// engine core calls, the loader thread's body and the mixer that SDL's audio thread runs.
// Engine and test code only: engine users include engine/audio/audio.h.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "engine/audio/audio.h"
#include "engine/base/ptrlist.h"

namespace vorlath {

// Members owned by the audio subsystem. `voices` changes only under the audio lock;
// `sounds` only on the main thread.
struct AudioState {
  AudioState() {
    music.name = const_cast<char*>("music");
    effects.name = const_cast<char*>("effects");
  }
  PtrList sounds;                 // every live Sound, in creation order
  PtrList voices;                 // every live Voice, in creation order
  bool audio_device_open = false;
  SDL_AudioSpec audio_spec{};     // what SDL opened; read by the mixer
  float* mix_buffer = nullptr;    // the mixer's working buffer, kept between callbacks
  uint64_t mix_buffer_length = 0; // in floats
  AudioPostmix postmix_callback = nullptr;
  AudioGroup music;               // the built-in groups; voices without a group are effects
  AudioGroup effects;
  PtrList groups;                 // the groups the game made, in creation order
  bool fast_streams = true;       // steady stream voices mixed in runs (changed under the lock)
};

// A stream's buffer holds this long of its file at the file's rate, and never fewer
// frames than kStreamMinFrames: 300 ms is 113 kB of floats for two channels at 48 kHz.
inline constexpr uint64_t kStreamMilliseconds = 300;
inline constexpr uint64_t kStreamMinFrames = 8192;
// The decoder, its buffer full, sleeps until the voice has played this share of it
// (1/kStreamRefillShare), then fills it again: it is never woken for less.
inline constexpr uint64_t kStreamRefillShare = 4;

// Frames of the buffer of a stream of the rate.
inline uint64_t stream_buffer_frames(uint64_t rate) {
  return std::max(kStreamMinFrames, rate * kStreamMilliseconds / 1000);
}

}  // namespace vorlath

// A stream's decoder and the buffer it fills: a ring of `frames` frames that the decoder
// thread writes and the stream's voice reads, without a lock. Frames are counted from
// the latest seek: frame n lies in slot n % frames.
// - `written` is the decoder's (release); `consumed` the mixer's: the first frame the
//   voice still needs. The decoder never writes more than `frames` ahead of `consumed`.
// - A seek from the main thread sets `seek_target` and raises `seek_requested` under the
//   audio lock; until the decoder has served that request (`seek_served`, release), the
//   mixer leaves the ring alone, so the decoder may reset both counts.
// - The decoder never polls. With nothing to do it sets `wake_at` (the `consumed` count
//   it waits for; UINT64_MAX for none), raises `asleep` and waits on `wake`. The mixer,
//   having stored `consumed`, posts `wake` once when the count has reached `wake_at`
//   and it lowered `asleep` itself; a seek, a hold let go and quitting post it too.
//   `asleep` and `consumed` are stored and loaded in sequential order on both sides, so
//   that either the decoder sees the count or the mixer sees it asleep.
struct SoundStream {
  float* left = nullptr;   // the ring, `frames` floats per channel
  float* right = nullptr;  // none for one channel
  uint64_t frames = 0;     // the ring's length, set by the decoder before `loaded`
  bool looping = false;
  uint64_t loop_start = 0;
  std::atomic<uint64_t> loop_end{0};  // resolved by the decoder once the file is open
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> consumed{0};
  std::atomic<bool> ended{false};     // no frame after `written` will come
  std::atomic<uint64_t> origin{0};    // the frame of the file at count 0
  std::atomic<uint64_t> seek_target{0};
  std::atomic<uint64_t> seek_requested{1};
  std::atomic<uint64_t> seek_served{0};
  std::atomic<uint64_t> underruns{0};
  std::atomic<uint64_t> wake_at{UINT64_MAX};
  std::atomic<bool> asleep{false};
  std::atomic<uint64_t> wake_ups{0};  // times the decoder has been woken (tests)
  std::atomic<bool> quit{false};
  std::atomic<bool> held{false};      // tests: the decoder decodes nothing while set
  SDL_Thread* thread = nullptr;
  SDL_sem* wake = nullptr;
};

namespace vorlath {

extern AudioState audio;

// Shutdown, first half: closes the device and frees the mix buffer.
void audio_release_device(void);
// Shutdown, second half: destroys every voice, then every sound, and resets the state.
void audio_release_voices_and_sounds(void);

// ---- sounds ---------------------------------------------------------------------------
// Removes the sound from the engine and frees it (none: nothing), kept or not. Voices
// that refer to it are left without a sound (silent; the sweep takes the auto_free ones);
// the mixer never reads its samples once this returns. A load still under way is waited
// for until the deadline (SDL ticks in ms); past it the loader thread is left to free the
// sound when it finishes. A stream's decoder is stopped and joined.
void sound_destroy_by(Sound* sound, uint64_t deadline);
// sound_destroy_by with a deadline 2 s from now.
void sound_destroy(Sound* sound);
// Shutdown: destroys every sound, waiting for pending loads 2 s in all.
void sounds_destroy_all(void);
// Destroys every loaded sound that is not kept and that no voice refers to; sounds still
// loading wait for a later sweep.
void sounds_sweep(void);
// The loader thread's body: reads and decodes the sound's file, then sets `loaded`.
// Returns 0 (the thread's status).
int sound_read_file(void* sound);

// ---- streams --------------------------------------------------------------------------
// Stops the stream's decoder thread and frees its buffer (the Sound's own fields stay).
void sound_stream_close(Sound* sound);
// Holds the decoder (tests: nothing more is decoded while held) or lets it go on.
void sound_stream_hold(Sound* sound, bool held);
// Whether steady stream voices are mixed in runs (the default) or by the plain
// frame-by-frame reference; the samples are the same. Takes the audio lock.
void audio_set_fast_streams(bool fast);
// The mixer's side of a stream: the voice needs frame `consumed` (a count since the
// latest seek) next. Wakes the decoder when it waits for that count. Never blocks: it
// posts a semaphore at most, and takes no lock.
inline void sound_stream_consumed(SoundStream* stream, uint64_t consumed) {
  stream->consumed.store(consumed, std::memory_order_seq_cst);
  if (stream->asleep.load(std::memory_order_seq_cst) &&
      consumed >= stream->wake_at.load(std::memory_order_relaxed) &&
      stream->asleep.exchange(false, std::memory_order_seq_cst))
    SDL_SemPost(stream->wake);
}
// The level of the fade at `frames` output frames from its current point.
inline float audio_fade_level(const AudioFade& fade, float level, uint64_t frames) {
  if (!fade.active) return level;
  const uint64_t k = fade.done + frames;
  if (k >= fade.length) return fade.to;
  return static_cast<float>(fade.from + (static_cast<double>(fade.to) - fade.from) *
                                            (static_cast<double>(k) / fade.length));
}

// ---- voices ---------------------------------------------------------------------------
// Destroys every auto_free voice that has stopped, has no sound or whose sound failed.
void voices_sweep(void);

// ---- the mixer ------------------------------------------------------------------------
// The SDL audio callback: mixes every playing voice into `length` bytes of `stream`.
// Runs on the audio thread; never called by engine users.
void audio_mix(void* user_data, uint8_t* stream, int length);

// The largest number of bytes a sound file's sample data may fall short of what its
// header promises: up to this, the missing bytes read as end-of-file values; beyond it
// the load fails instead of allocating for samples the file does not have.
inline constexpr uint64_t kSoundShortfallLimit = 4096;

// Decodes one sample from its high and low byte (each 0..255, or -1 for a byte past the
// end of the file): offset binary, 32768 is silence.
inline float sound_decode_sample(int high, int low) {
  return static_cast<float>((high * 256 + low) / 32768.0 - 1.0);
}

// The sample format's bytes per sample as the mixer writes it (1 for every format it
// does not know, which it writes as unsigned 8-bit).
int audio_bytes_per_sample(uint16_t format);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
