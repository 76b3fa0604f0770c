// The audio device: opening and closing it, the post-mix callback, and the audio
// part of shutdown.
#include <SDL.h>

#include <cstdlib>
#include <new>

#include "engine/audio/audio_internal.h"

AudioState vorlath::audio;

namespace {

// Frames per device buffer: about one sixtieth of a second, rounded up to a power of two.
constexpr int kBuffersPerSecond = 60;
constexpr uint16_t kLargestBuffer = 32768;  // the largest power of two SDL can be asked for

// SDL wants a power of two here: its dummy driver, for one, writes a whole power of two
// into a buffer of the size asked for, past the end of any other size.
uint16_t buffer_frames(int frequency) {
  const int wanted = frequency / kBuffersPerSecond;
  if (wanted <= 0) return 0;  // SDL chooses
  uint16_t frames = 1;
  while (frames < wanted && frames < kLargestBuffer) frames = static_cast<uint16_t>(frames * 2);
  return frames;
}

void destroy_voice_entry(void* voice) { voice_destroy(static_cast<Voice*>(voice)); }

}  // namespace

void audio_set_postmix(AudioPostmix callback) {
  SDL_LockAudio();
  audio.postmix_callback = callback;
  SDL_UnlockAudio();
}

void audio_open(bool enabled, bool stereo, int frequency, uint16_t format) {
  if (audio.audio_device_open) SDL_CloseAudio();
  audio.audio_device_open = false;
  // SDL accepts a negative rate and then never returns from closing the device.
  if (!enabled || frequency < 0) return;
  SDL_AudioSpec desired;
  SDL_zero(desired);
  desired.freq = frequency;
  desired.format = format;
  desired.channels = stereo ? 2 : 1;
  desired.samples = buffer_frames(frequency);
  desired.callback = audio_mix;
  desired.userdata = nullptr;
  if (SDL_OpenAudio(&desired, &audio.audio_spec) < 0) return;
  audio.audio_device_open = true;
  SDL_PauseAudio(0);
}

void audio_close(void) {
  if (audio.audio_device_open) SDL_CloseAudio();
  audio.audio_device_open = false;
}

bool audio_is_open(void) { return audio.audio_device_open; }

void vorlath::audio_release_device(void) {
  audio_close();
  free(audio.mix_buffer);
  audio.mix_buffer = nullptr;
  audio.mix_buffer_length = 0;
}

void vorlath::audio_release_voices_and_sounds(void) {
  ptrlist_drain(&audio.voices, destroy_voice_entry);
  while (audio.groups.count) audio_group_destroy(ptrlist_at<AudioGroup>(audio.groups, 0));
  sounds_destroy_all();
  audio_release_device();
  audio.~AudioState();
  new (&audio) AudioState();
}
