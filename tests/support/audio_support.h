// Helpers of the audio tests: waiting for a loader thread, and sounds made in memory
// for driving the mixer without files.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_internal.h"

namespace vt {

// Loads the path and waits (up to 10 s) until its loader thread has finished.
inline Sound* load_and_wait(const char* path) {
  Sound* sound = sound_load(path);
  for (int waited = 0; sound && !sound->loaded.load(std::memory_order_acquire); ++waited) {
    if (waited > 10000) {
      ADD_FAILURE() << "loading " << path << " never finished";
      break;
    }
    SDL_Delay(1);
  }
  return sound;
}

// A ready sound whose samples live in the test, not in the engine's sound list: the
// test owns it, the mixer plays it like any loaded sound.
struct MemorySound {
  std::vector<float> left, right;
  float no_samples = 0;  // what a ready sound without frames points at
  Sound sound;

  MemorySound(std::vector<float> first, std::vector<float> second, uint64_t rate)
      : left(std::move(first)), right(std::move(second)) {
    sound.left = left.empty() ? &no_samples : left.data();
    sound.right = right.empty() ? nullptr : right.data();
    sound.frames = left.size();
    sound.rate = rate;
    sound.loaded.store(true, std::memory_order_release);
  }
  MemorySound(const MemorySound&) = delete;
  MemorySound& operator=(const MemorySound&) = delete;
  // Keeps the mixer from reading samples that are about to go.
  ~MemorySound() { sound.left = sound.right = nullptr; }
};

}  // namespace vt
