// The audio subsystem's engine-wide state, the periodic sweeps and the shutdown steps the
// engine core calls, the loader thread's body and the mixer that SDL's audio thread runs.
// Engine and test code only: engine users include engine/audio/audio.h.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "engine/audio/audio.h"
#include "engine/base/ptrlist.h"

namespace vorlath {

// Members owned by the audio subsystem. `voices` changes only under the audio lock;
// `sounds` only on the main thread.
struct AudioState {
  PtrList sounds;                 // every live Sound, in creation order
  PtrList voices;                 // every live Voice, in creation order
  bool audio_device_open = false;
  SDL_AudioSpec audio_spec{};     // what SDL opened; read by the mixer
  float* mix_buffer = nullptr;    // the mixer's working buffer, kept between callbacks
  uint64_t mix_buffer_length = 0; // in floats
  AudioPostmix postmix_callback = nullptr;
};

extern AudioState audio;

// Shutdown, first half: closes the device and frees the mix buffer.
void audio_release_device(void);
// Shutdown, second half: destroys every voice, then every sound, and resets the state.
void audio_release_voices_and_sounds(void);

// ---- sounds ---------------------------------------------------------------------------
// Removes the sound from the engine, waits for a pending load, frees it (none: nothing).
// Voices that refer to it are left without a sound (silent; the sweep takes the auto_free
// ones); the mixer never reads its samples once this returns.
void sound_destroy(Sound* sound);
// Destroys every sound that no voice refers to; waits for unused sounds still loading.
void sounds_sweep(void);
// The loader thread's body: reads and decodes the sound's file, then sets `loaded`.
// Returns 0 (the thread's status).
int sound_read_file(void* sound);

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
