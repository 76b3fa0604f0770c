// Fuzz target for the sound-file decoder: the input is written to a file, decoded by the
// loader's own code on this thread, and a ready sound is then played through the mixer
// for one callback. Samples must stay within what 16-bit offset-binary values and the
// end-of-file padding can give, and a ready sound's rate within the rates a file may have.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "tests/fuzz/scratch_file.h"

namespace {

void check_samples(const float* samples, uint64_t frames) {
  const float lowest = sound_decode_sample(-1, -1);
  for (uint64_t i = 0; i < frames; ++i) {
    if (!(samples[i] >= lowest && samples[i] < 1.0f)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_scratch::path("vorlath-sound-fuzz");
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);

  Sound sound;
  sound.path = path.data();
  sound_read_file(&sound);
  if (!sound.loaded) abort();
  if (sound.left) {
    if (sound.rate < SOUND_MIN_RATE || sound.rate > SOUND_MAX_RATE) abort();  // a bad header
    check_samples(sound.left, sound.frames);
    if (sound.right) check_samples(sound.right, sound.frames);
    // One callback of a 48 kHz float stereo device with the sound looping on it.
    audio.audio_spec.freq = 48000;
    audio.audio_spec.format = AUDIO_F32LSB;
    audio.audio_spec.channels = 2;
    Voice* voice = voice_play(&sound, false, true, true, 0.5, 1.25);
    std::vector<uint8_t> stream(800 * 8);
    audio_mix(nullptr, stream.data(), static_cast<int>(stream.size()));
    voice_destroy(voice);
  } else if (sound.right) {
    abort();  // a failed load holds no samples at all
  }
  free(sound.left);
  free(sound.right);
  sound.path = nullptr;
  return 0;
}
