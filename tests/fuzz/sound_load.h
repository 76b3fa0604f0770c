// What the sound fuzz targets share: the input written to the run's scratch file, then
// read whole by the loader's own code on this thread and, when ready, played through the
// mixer for one callback. A ready sound's rate must lie within the rates a file may have;
// a failed load must hold no samples at all.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "tests/fuzz/scratch_file.h"

namespace fuzz_sound {

// Writes the bytes to the run's scratch file (`prefix` names it) and gives its path.
inline const std::string& write_scratch(const char* prefix, const void* data, size_t size) {
  const std::string& path = fuzz_scratch::path(prefix);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
  return path;
}

// Loads the file as a sound; a ready one goes through `check` (may be null) and plays
// looping on one callback of a 48 kHz float stereo device. The sound is freed after.
inline void load_and_play(const std::string& path, void (*check)(const Sound&)) {
  Sound sound;
  sound.path = const_cast<char*>(path.c_str());
  sound_read_file(&sound);
  if (!sound.loaded) abort();
  if (sound.left) {
    if (sound.rate < SOUND_MIN_RATE || sound.rate > SOUND_MAX_RATE) abort();  // a bad header
    if (check) check(sound);
    audio.audio_spec.freq = 48000;
    audio.audio_spec.format = AUDIO_F32LSB;
    audio.audio_spec.channels = 2;
    Voice* voice = voice_play(&sound, false, true, true, 0.5, 1.25);
    std::vector<uint8_t> stream(800 * 8);
    audio_mix(nullptr, stream.data(), static_cast<int>(stream.size()));
    voice_destroy(voice);
  } else if (sound.right) {
    abort();
  }
  free(sound.left);
  free(sound.right);
  sound.path = nullptr;
}

}  // namespace fuzz_sound
