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
// The periodic upkeep of the frame step (every 20 s by default) first destroys the
// finished `auto_free` voices, then every loaded sound that nothing holds. Shutdown
// closes the device, then destroys every voice and every sound.
//
// What a program may hold, and until when: a Sound pointer stays valid while a voice
// refers to it (until voice_destroy, or the sweep after an `auto_free` voice stopped),
// while the program keeps it (sound_keep until the matching sound_release), and while it
// is still loading. Any other sound is freed by the next upkeep, so a sound the program
// stores to play later (a pickup sound loaded once) must be kept; a pointer that is not
// kept must not be used after the next upkeep (ask sound_load again instead). Every
// sound, kept or not, is gone after engine_shutdown.
//
// Groups, pan and fades. Every voice belongs to a group ("music", "effects" or one the
// game makes), whose volume scales it under the master volume. A voice has a stereo pan
// (constant power), and a voice or a group fades to a volume over a time, exact to the
// output frame. A voice left in the effects group at full volume, with no pan and no
// fade, mixes exactly as it would without any of it.
//
// Streams. sound_stream opens an Ogg Vorbis or Opus file as a stream:
// a thread of its own decodes it a chunk at a time into a buffer of 300 ms of the file
// (at least 8,192 frames), and it plays on one voice like any sound, looping between two
// frames without a gap. The thread sleeps while the buffer is full and the mixer wakes it
// when the voice has played a quarter of it. The mixer never waits for the decoder: what
// has not been decoded in time is silence, counted as an underrun.
//
// Usual use: a sound effect is `voice_play(sound_load("boom.snd"), true, true, false,
// 1.0, 1.0)`, released by the sweeps after it played; a sound loaded once and played
// whenever something happens is kept (`coin = sound_load("coin.snd"); sound_keep(coin);`);
// a voice kept for reuse is made without auto_free and restarted with voice_rewind.
#pragma once
#include <atomic>
#include <cstdint>

// A sound file decoded into 32-bit float samples, one array per channel, in [-1, 1),
// except the samples that pad a file cut short: -1 - 257/32768, about -1.0078.
// left, right, frames and rate belong to the loader thread until `loaded` is set, and
// never change after that until the sound is destroyed.
struct SoundStream;
struct Sound {
  float* left = nullptr;   // first (or only) channel, `frames` samples; none when failed
  float* right = nullptr;  // second channel, `frames` samples; none for one channel
  uint64_t frames = 0;     // samples per channel; 0 for a failed load
  uint64_t rate = 0;       // frames per second; 0 for a failed load
  char* path = nullptr;    // the path given to sound_load, the cache key
  std::atomic<bool> loaded{false};  // set (release) once the loader is done, good or bad
  SoundStream* stream = nullptr;    // the decoder of a stream; none for a whole sound
  uint32_t keep_count = 0;          // sound_keep calls not yet released; kept sounds stay
};

// The sample rates a sound file may have, in frames per second. Each of the header's two
// lines is read as "%u" reads it: white space, then the number's digits; whatever follows
// them on the line (a carriage return, a word) is ignored. A line without a number below
// 2^32, or a rate outside these, makes the file bad, and it is not heard.
inline constexpr uint64_t SOUND_MIN_RATE = 1000;
inline constexpr uint64_t SOUND_MAX_RATE = 384000;  // frames per second, the highest

// A change of level over a number of output frames: frame k of it (from 0) has the level
// from + (to - from) * k / length, and every frame from `length` on has `to`.
struct AudioFade {
  float from = 1;      // the level at frame 0
  float to = 1;        // the level from frame `length` on
  uint64_t length = 0;  // output frames
  uint64_t done = 0;    // output frames already mixed
  bool active = false;  // the fade is running
  bool stop_at_end = false;  // a voice's fade: the voice stops once it is over
};

// A set of voices with one volume: "music", "effects", or one the game makes.
struct AudioGroup {
  char* name = nullptr;              // owned
  std::atomic<float> volume{1};      // the game's or player's setting, 0 to 1
  float level = 1;                   // where the latest fade left it; the mixer's
  AudioFade fade;                    // changed under the audio lock or by the mixer
};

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
  AudioGroup* group = nullptr;  // its group; voice_play puts it in "effects"
  float pan = 0;            // -1 left, 0 centre (as without pan), 1 right
  float level = 1;          // where the latest fade left it
  AudioFade fade;           // changed under the audio lock or by the mixer
};

// Called by the mixer on the audio thread with the mixed buffer (planar: with stereo set,
// `frames` floats of the first channel, then `frames` of the second), before the master
// volume is applied; it may change the samples in place.
typedef void (*AudioPostmix)(float* buffer, uint64_t frames, int stereo,
                             double seconds_per_frame);

// ---- sounds -------------------------------------------------------------------
// The sound of this path: the one already loaded, loading or failed, or a new one whose
// loader thread has started. None for no path. The file is looked for as every asset is:
// the path as given, else a relative one beside the program; only a regular file is read
// (anything else is named in one line on stderr and the sound fails). An Ogg file that
// cannot be played (cut short, another codec) gives one line on stderr naming it; a file
// of the engine's own format that is bad fails silently. Valid until a sweep finds it
// unused: keep it (sound_keep) to hold it longer.
Sound* sound_load(const char* path);
// Keeps the sound (a loaded or a streamed one) from the sweep until a matching
// sound_release, whether or not a voice plays it; calls are counted. None: nothing.
void sound_keep(Sound* sound);
// Undoes one sound_keep; once every keep is released the sound falls back under the
// sweep's usual rule (freed by the next upkeep that finds no voice on it). A sound that is
// not kept, or none: nothing.
void sound_release(Sound* sound);

// Opens the file (Ogg Vorbis or Ogg Opus, told apart by content; the engine's own sound
// files are refused: sound_load reads them whole) as a new stream, never shared: frames
// are decoded ahead on the stream's own thread. With `looping`, play wraps from loop_end
// back to loop_start (frames of the file; a loop_end of 0 or past the end means the end
// of the file); without, the voice stops at the end.
// A file that cannot be read gives one message on stderr and a failed (silent) sound.
// Plays on one voice at a time; its voice's own `looping` flag is not used. Valid until
// a sweep finds it unused (sound_keep holds it longer).
Sound* sound_stream(const char* path, bool looping, uint64_t loop_start, uint64_t loop_end);
// Moves the stream to the frame of its file: what was decoded ahead is dropped and the
// voice is silent (not counted as an underrun) until the decoder has caught up.
void sound_stream_seek(Sound* stream, uint64_t frame);
// The frame of the file that the stream's voice plays next (the seek target while a
// seek is under way); 0 for none or a sound that is no stream.
uint64_t sound_stream_position(const Sound* stream);
// How many callbacks found the stream's voice playing but its decoder behind.
uint64_t sound_stream_underruns(const Sound* stream);
// Bytes of decoded samples the stream holds, its buffer: 300 ms of the file (113 kB for
// two channels at 48 kHz), at most 1 MB at any rate; 0 until the file is open.
uint64_t sound_stream_buffer_bytes(const Sound* stream);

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

// Stops the voice where it is (under the audio lock); voice_rewind plays it again.
void voice_stop(Voice* voice);
// Moves the voice into the group (none: "effects"), under the audio lock.
void voice_set_group(Voice* voice, AudioGroup* group);
// Sets the pan: -1 is the left channel only, 1 the right only, 0 both as without pan;
// between, constant power (each side sqrt(2) times cos or sin of (pan + 1) * pi / 4).
// Only a two-channel device pans. Values outside [-1, 1] are taken as the nearer end.
void voice_set_pan(Voice* voice, double pan);
// Fades the voice from its level now to `to` (1 is its own gain) over `seconds` of
// output, starting with the next callback; with `stop_at_end`, it stops once there.
void voice_fade(Voice* voice, double to, double seconds, bool stop_at_end);
// Starts the voice playing from level 0 up to 1 over `seconds`.
void voice_fade_in(Voice* voice, double seconds);
// Fades the voice down to 0 over `seconds`, then stops it.
void voice_fade_out(Voice* voice, double seconds);
// Fades `from` out (and stops it) while `to` starts and fades in, over the same output
// frames.
void voice_crossfade(Voice* from, Voice* to, double seconds);

// ---- groups -------------------------------------------------------------------
// The engine's two groups; valid for the engine's whole life.
AudioGroup* audio_group_music(void);
AudioGroup* audio_group_effects(void);  // the group every voice starts in
// A new group of the game's own at full volume; valid until audio_group_destroy.
AudioGroup* audio_group_create(const char* name);
// Moves the group's voices to "effects" and frees it (none, or a built-in group: nothing).
void audio_group_destroy(AudioGroup* group);
// The group's volume setting, a factor under the master volume (none: nothing, 1).
void audio_group_set_volume(AudioGroup* group, double volume);
double audio_group_volume(const AudioGroup* group);  // see audio_group_set_volume
// Fades the group's level (a factor beside its volume) to `to` over `seconds`.
void audio_group_fade(AudioGroup* group, double to, double seconds);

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
