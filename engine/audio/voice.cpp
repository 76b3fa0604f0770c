// Voices: creation and removal under the audio lock, rewinding, the sweep of finished
// auto-free voices.
#include <SDL.h>

#include <cstdlib>
#include <new>

#include "engine/audio/audio_internal.h"
#include "engine/base/memory.h"

namespace {

// The voice plays nothing any more: stopped, without a sound, or on a failed load.
bool finished(const Voice* voice) {
  if (!voice->playing.load(std::memory_order_relaxed)) return true;
  const Sound* sound = voice->sound;
  if (!sound) return true;
  return sound->loaded.load(std::memory_order_acquire) && !sound->left;
}

}  // namespace

Voice* voice_play(Sound* sound, bool auto_free, bool playing, bool looping, double gain,
                  double speed) {
  Voice* voice = new (mem_alloc(sizeof(Voice))) Voice();
  voice->sound = sound;
  voice->auto_free = auto_free;
  voice->playing.store(playing, std::memory_order_relaxed);
  voice->looping = looping;
  voice->gain = static_cast<float>(gain);
  voice->speed = static_cast<float>(speed);
  SDL_LockAudio();
  ptrlist_append(&audio.voices, voice);
  SDL_UnlockAudio();
  return voice;
}

void voice_destroy(Voice* voice) {
  if (!voice) return;
  SDL_LockAudio();
  ptrlist_remove(&audio.voices, voice);
  SDL_UnlockAudio();
  voice->~Voice();
  free(voice);
}

void voice_rewind(Voice* voice) {
  if (!voice) return;
  SDL_LockAudio();
  voice->position = 0;
  voice->fraction = 0;
  voice->playing.store(true, std::memory_order_relaxed);
  SDL_UnlockAudio();
}

void vorlath::voices_sweep(void) {
  for (uint64_t i = 0; i < audio.voices.count;) {
    Voice* voice = ptrlist_at<Voice>(audio.voices, i);
    if (voice->auto_free && finished(voice)) {
      voice_destroy(voice);  // the next voice moves into slot i
    } else {
      ++i;
    }
  }
}
