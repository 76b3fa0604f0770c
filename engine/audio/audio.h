// Sounds, voices, the software mixer and the audio device.
//
// Threads. Everything here is called on the main thread. Besides it, one detached
// "Audio File Loader" thread per sound being loaded reads that sound's file and writes
// only that sound, and the mixer and the post-mix callback run on SDL's audio thread
// while the device is open, with SDL's audio lock held.
//
// The audio lock (SDL_LockAudio) covers the voice list and the post-mix callback: voices
// are added and removed, rewound and the callback replaced only while holding it, so the
// mixer never sees them change in the middle of a callback. Change any other field of a
// voice that may be playing (gain, speed, looping) between SDL_LockAudio and
// SDL_UnlockAudio as well. The mixer takes no lock of its own.
//
// Ownership. A sound is shared by path and owned by the engine: nobody frees it by hand.
// A voice refers to its sound without owning it, and keeps it alive: the periodic upkeep
// of the frame step (every 20 s by default) first destroys the finished `auto_free`
// voices, then every sound that no voice refers to. Shutdown closes the device, then
// destroys every voice and every sound.
//
// Usual use: a sound effect is `voice_play(sound_load("boom.snd"), true, true, false,
// 1.0, 1.0)`, released by the sweeps after it played; a voice kept for reuse is made
// without auto_free and restarted with voice_rewind.
#pragma once
#include <atomic>
#include <cstdint>

// A sound file decoded into 32-bit float samples, one array per channel, in [-1, 1),
// except the samples that pad a file cut short: -1 - 257/32768, about -1.0078.
// left, right, frames and rate belong to the loader thread until `loaded` is set, and
// never change after that until the sound is destroyed.
struct Sound {
  float* left = nullptr;   // first (or only) channel, `frames` samples; none when failed
  float* right = nullptr;  // second channel, `frames` samples; none for one channel
  uint64_t frames = 0;     // samples per channel; 0 for a failed load
  uint64_t rate = 0;       // frames per second; 0 for a failed load
  char* path = nullptr;    // the path given to sound_load, the cache key
  std::atomic<bool> loaded{false};  // set (release) once the loader is done, good or bad
};

// The sample rates a sound file may have, in frames per second. A file whose header
// holds anything but a number on each of its two lines (white space around it aside), or
// a rate outside these, is bad and is not heard.
inline constexpr uint64_t SOUND_MIN_RATE = 1000;
inline constexpr uint64_t SOUND_MAX_RATE = 384000;

// One playing instance of a sound with its own gain, speed and position.
struct Voice {
  Sound* sound = nullptr;   // not owned; may be none
  float gain = 1;           // factor applied to every sample
  float speed = 1;          // 1 plays at the sound's own rate, 2 an octave up
  uint64_t position = 0;    // frame of the sound that is mixed next
  float fraction = 0;       // part of a frame travelled past `position`, in [0, 1)
  bool looping = false;     // wrap around at the end instead of stopping
  std::atomic<bool> playing{false};  // mixed and advanced only while set
  bool auto_free = false;   // the voice sweep destroys it once stopped or failed
  void* user = nullptr;     // the program's own; the engine never reads or changes it
};

// Called by the mixer on the audio thread with the mixed buffer (planar: with stereo set,
// `frames` floats of the first channel, then `frames` of the second), before the master
// volume is applied; it may change the samples in place.
typedef void (*AudioPostmix)(float* buffer, uint64_t frames, int stereo,
                             double seconds_per_frame);

// ---- sounds -------------------------------------------------------------------
// The sound of this path: the one already loaded, loading or failed, or a new one whose
// loader thread has started. None for no path. Valid until a sweep finds it unused.
Sound* sound_load(const char* path);

// ---- voices -------------------------------------------------------------------
// A new voice at position 0, added to the mixer under the audio lock. The sound may be
// none, loading or failed: such a voice is silent. Valid until voice_destroy or, with
// auto_free, the sweep after it stopped.
Voice* voice_play(Sound* sound, bool auto_free, bool playing, bool looping, double gain,
                  double speed);
// Removes the voice from the mixer under the audio lock and frees it (none: nothing).
void voice_destroy(Voice* voice);
// Plays the voice again from its first frame (under the audio lock).
void voice_rewind(Voice* voice);

// ---- mixer and device -----------------------------------------------------------
// Sets the post-mix callback (none: no callback), under the audio lock.
void audio_set_postmix(AudioPostmix callback);
// Closes the device if open; when enabled, opens it with 2 or 1 channels, the frequency
// in Hz and an SDL sample format (AUDIO_F32LSB, AUDIO_S16LSB, ...), a buffer of 1/60 s
// rounded up to a power of two frames (1024 at 48000 Hz), and starts playback. SDL may
// grant another format, rate or channel count. The mixer mixes at the granted rate and
// writes AUDIO_F32LSB, AUDIO_S32LSB, AUDIO_S16LSB, AUDIO_U16LSB and AUDIO_S8 as such; any
// other format (the big-endian ones included) gets unsigned 8-bit samples, which it does
// not play right. A device of more than two channels is fed as a one-channel device: the
// first F samples of each buffer of F frames hold the mix one after another, the rest
// silence. A device that fails to open stays closed, silently; so does one asked for a
// negative frequency (0 lets SDL choose).
void audio_open(bool enabled, bool stereo, int frequency, uint16_t format);
// Closes the device if open.
void audio_close(void);
// Whether the device is open with the mixer as its callback.
bool audio_is_open(void);
