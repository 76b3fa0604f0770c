// Voices: creation and removal under the audio lock, rewinding, the sweep of finished
// auto-free voices.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/audio/audio_internal.h"
#include "engine/base/memory.h"
#include "engine/base/strings.h"

namespace {

// The voice plays nothing any more: stopped, without a sound, or on a failed load.
bool finished(const Voice* voice) {
  // A voice that is not playing counts as finished, whatever its sound's state.
  if (!voice->playing.load(std::memory_order_relaxed)) return true;
  const Sound* sound = voice->sound;
  if (!sound) return true;
  // A sound whose load has not completed yet keeps the voice alive. Once loaded, the voice is
  // finished when the sound's `left` is zero or false. The acquire load makes the loader's earlier
  // writes visible before `left` is read.
  return sound->loaded.load(std::memory_order_acquire) && !sound->left;
}

}  // namespace

Voice* voice_play(Sound* sound, bool auto_free, bool playing, bool looping, double gain,
                  double speed) {
  // The Voice is constructed with placement new in memory that mem_alloc never returns null for.
  // voice_destroy undoes this with an explicit destructor call and free.
  Voice* voice = new (mem_alloc(sizeof(Voice))) Voice();
  voice->sound = sound;
  voice->auto_free = auto_free;
  voice->playing.store(playing, std::memory_order_relaxed);
  voice->looping = looping;
  voice->gain = static_cast<float>(gain);
  voice->speed = static_cast<float>(speed);
  // Every voice starts in the effects group until voice_set_group moves it.
  voice->group = &audio.effects;
  // ptrlist_append may reallocate the items array. Holding the audio lock keeps the audio callback
  // from walking the list while it moves.
  SDL_LockAudio();
  ptrlist_append(&audio.voices, voice);
  SDL_UnlockAudio();
  return voice;
}

void voice_destroy(Voice* voice) {
  if (!voice) return;
  SDL_LockAudio();
  // The voice leaves the list under the lock before it is destroyed, so the callback can no longer
  // reach it once the memory is freed.
  ptrlist_remove(&audio.voices, voice);
  SDL_UnlockAudio();
  voice->~Voice();
  free(voice);
}

void voice_rewind(Voice* voice) {
  if (!voice) return;
  // A streaming sound is sought back to its start before the lock is taken. The reset below also
  // restarts a voice that had been stopped.
  if (voice->sound && voice->sound->stream) sound_stream_seek(voice->sound, 0);
  SDL_LockAudio();
  voice->position = 0;
  voice->fraction = 0;
  voice->playing.store(true, std::memory_order_relaxed);
  SDL_UnlockAudio();
}

void voice_stop(Voice* voice) {
  if (!voice) return;
  SDL_LockAudio();
  voice->playing.store(false, std::memory_order_relaxed);
  SDL_UnlockAudio();
}

void voice_set_group(Voice* voice, AudioGroup* group) {
  if (!voice) return;
  SDL_LockAudio();
  voice->group = group ? group : &audio.effects;
  SDL_UnlockAudio();
}

void voice_set_pan(Voice* voice, double pan) {
  if (!voice) return;
  SDL_LockAudio();
  // `pan != pan` holds only for NaN, which becomes the centre 0. Any other value is clamped, so
  // 2.5 becomes 1 and -3 becomes -1.
  voice->pan = static_cast<float>(pan != pan ? 0.0 : std::clamp(pan, -1.0, 1.0));
  SDL_UnlockAudio();
}

namespace {

// Output frames in `seconds` at the device's rate (none while no device has been opened).
uint64_t fade_frames(double seconds) {
  // At 44100 Hz, 0.5 seconds gives 22050 frames. Zero, negative and NaN durations all fail the
  // test below and give 0 frames.
  const double frames = seconds * audio.audio_spec.freq;
  if (!(frames >= 1)) return 0;
  // The cap at 1e15 keeps the cast to uint64_t in range for huge durations. The +0.5 rounds to the
  // nearest frame.
  return frames >= 1e15 ? uint64_t{1000000000000000} : static_cast<uint64_t>(frames + 0.5);
}

// Starts a fade of `level` (its fade `fade`) from where it is now to `to`; under the lock.
void start_fade(AudioFade* fade, float* level, double to, uint64_t frames, bool stop_at_end) {
  // The level reached so far becomes both the stored level and the new fade's start, so a fade
  // begun mid-fade continues from where it was without a jump.
  const float now = audio_fade_level(*fade, *level, 0);
  *level = now;
  *fade = AudioFade{};
  fade->from = now;
  fade->to = static_cast<float>(to);
  fade->length = frames;
  fade->stop_at_end = stop_at_end;
  fade->active = true;
}

}  // namespace

void voice_fade(Voice* voice, double to, double seconds, bool stop_at_end) {
  if (!voice) return;
  const uint64_t frames = fade_frames(seconds);
  SDL_LockAudio();
  start_fade(&voice->fade, &voice->level, to, frames, stop_at_end);
  SDL_UnlockAudio();
}

void voice_fade_in(Voice* voice, double seconds) {
  if (!voice) return;
  const uint64_t frames = fade_frames(seconds);
  SDL_LockAudio();
  // Clearing level and fade first makes start_fade read 0, so a fade-in always starts from silence
  // whatever the voice was doing.
  voice->level = 0;
  voice->fade = AudioFade{};
  start_fade(&voice->fade, &voice->level, 1.0, frames, false);
  voice->playing.store(true, std::memory_order_relaxed);
  SDL_UnlockAudio();
}

// stop_at_end makes the voice stop once it reaches 0.
void voice_fade_out(Voice* voice, double seconds) { voice_fade(voice, 0.0, seconds, true); }

void voice_crossfade(Voice* from, Voice* to, double seconds) {
  const uint64_t frames = fade_frames(seconds);
  SDL_LockAudio();  // both fades start at the same output frame
  // Either voice may be null; the other one still fades.
  if (from) start_fade(&from->fade, &from->level, 0.0, frames, true);
  if (to) {
    to->level = 0;
    to->fade = AudioFade{};
    start_fade(&to->fade, &to->level, 1.0, frames, false);
    to->playing.store(true, std::memory_order_relaxed);
  }
  SDL_UnlockAudio();
}

AudioGroup* audio_group_music(void) { return &audio.music; }
AudioGroup* audio_group_effects(void) { return &audio.effects; }

AudioGroup* audio_group_create(const char* name) {
  // The name is copied, and a null name becomes an empty one.
  AudioGroup* group = new (mem_alloc(sizeof(AudioGroup))) AudioGroup();
  group->name = string_dup(name ? name : "");
  ptrlist_append(&audio.groups, group);
  return group;
}

void audio_group_destroy(AudioGroup* group) {
  // The built-in music and effects groups are never destroyed.
  if (!group || group == &audio.music || group == &audio.effects) return;
  SDL_LockAudio();
  // Under the lock, every voice in the group moves to effects before the group is freed, so no
  // voice is left pointing at freed memory.
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    Voice* voice = ptrlist_at<Voice>(audio.voices, i);
    if (voice->group == group) voice->group = &audio.effects;
  }
  SDL_UnlockAudio();
  ptrlist_remove(&audio.groups, group);
  free(group->name);
  group->~AudioGroup();
  free(group);
}

void audio_group_set_volume(AudioGroup* group, double volume) {
  // Volume is a relaxed atomic, set without the audio lock; a null group is ignored.
  if (group) group->volume.store(static_cast<float>(volume), std::memory_order_relaxed);
}

double audio_group_volume(const AudioGroup* group) {
  // A null group reads as full volume.
  return group ? group->volume.load(std::memory_order_relaxed) : 1.0;
}

void audio_group_fade(AudioGroup* group, double to, double seconds) {
  if (!group) return;
  const uint64_t frames = fade_frames(seconds);
  SDL_LockAudio();
  start_fade(&group->fade, &group->level, to, frames, false);
  SDL_UnlockAudio();
}

void vorlath::voices_sweep(void) {
  // i advances only when the voice is kept. voice_destroy removes slot i and shifts the rest down,
  // so the same index is checked again.
  for (uint64_t i = 0; i < audio.voices.count;) {
    Voice* voice = ptrlist_at<Voice>(audio.voices, i);
    if (voice->auto_free && finished(voice)) {
      voice_destroy(voice);  // the next voice moves into slot i
    } else {
      ++i;
    }
  }
}
