// Fuzz target for the sound-file decoder: the input is written to a file, decoded by the
// loader's own code on this thread, and a ready sound is then played through the mixer
// for one callback. Samples must stay within what 16-bit offset-binary values and the
// end-of-file padding can give, and a ready sound's rate within the rates a file may have.
#include <cstdint>
#include <cstdlib>

#include "engine/audio/audio_internal.h"
#include "tests/fuzz/sound_load.h"

namespace {

// Samples within what 16-bit offset-binary values and the end-of-file padding can give.
void check_samples(const float* samples, uint64_t frames) {
  const float lowest = sound_decode_sample(-1, -1);
  for (uint64_t i = 0; i < frames; ++i) {
    if (!(samples[i] >= lowest && samples[i] < 1.0f)) abort();
  }
}

void check_sound(const Sound& sound) {
  check_samples(sound.left, sound.frames);
  if (sound.right) check_samples(sound.right, sound.frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_sound::load_and_play(fuzz_sound::write_scratch("vorlath-sound-fuzz", data, size),
                            check_sound);
  return 0;
}
