// A plain mixer written straight from the mixing rules, one output frame at a time with
// every voice inside it, one step of the fraction at a time. The engine's mixer must
// produce the same bytes; the tests and the mixer benchmark compare the two.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/base/rounding.h"

namespace vt {

// What the mixer reads and changes of a voice.
struct ReferenceVoice {
  const Sound* sound = nullptr;
  float gain = 1, speed = 1;
  uint64_t position = 0;
  float fraction = 0;
  bool looping = false, playing = true;

  static ReferenceVoice of(const Voice& v) {
    return {v.sound, v.gain, v.speed, v.position, v.fraction, v.looping, v.playing.load()};
  }
};

// The device as the mixer sees it, and the mixer's settings.
struct ReferenceDevice {
  uint16_t format = AUDIO_F32LSB;
  int channels = 2;
  int frequency = 48000;
  double master_volume = 1.0;
  bool muted = false;  // in the background with mute while away on
};

inline int reference_bytes_per_sample(uint16_t format) {
  if (format == AUDIO_F32LSB || format == AUDIO_S32LSB) return 4;
  if (format == AUDIO_S16LSB || format == AUDIO_U16LSB) return 2;
  return 1;
}

// The output sample of x in the format, little-endian.
inline void reference_put(uint16_t format, float x, uint8_t* at) {
  double d = x;
  int64_t v;
  switch (format) {
    case AUDIO_F32LSB: memcpy(at, &x, 4); return;
    case AUDIO_S32LSB: v = vorlath::round_half_away(d * 2147483647.0); break;
    case AUDIO_S16LSB: v = vorlath::round_half_away(d * 32767.0); break;
    case AUDIO_U16LSB: v = vorlath::round_half_away((d + 1.0) * 32767.0); break;
    case AUDIO_S8: v = vorlath::round_half_away(d * 127.0); break;
    default: v = vorlath::round_half_away((d + 1.0) * 127.0); break;
  }
  for (int i = 0; i < reference_bytes_per_sample(format); ++i) at[i] = uint8_t(v >> (8 * i));
}

// One callback of `length` bytes; advances the voices as the mixer would.
inline std::vector<uint8_t> reference_mix(const ReferenceDevice& device,
                                          std::vector<ReferenceVoice>& voices, size_t length) {
  const int b = reference_bytes_per_sample(device.format);
  const int c = device.channels;
  const uint16_t frames = static_cast<uint16_t>(length / b / c);
  const bool two = c == 2;
  std::vector<float> buffer(two ? 2u * frames : frames, 0.0f);
  for (uint64_t t = 0; t < frames && !device.muted; ++t) {
    for (ReferenceVoice& v : voices) {
      const Sound* s = v.sound;
      if (!v.playing || !s || !s->loaded || !s->left || s->frames == 0) continue;
      float l = v.gain * s->left[v.position];
      float r = s->right ? v.gain * s->right[v.position] : 0.0f;
      if (two) {
        buffer[t] += l;
        buffer[frames + t] += s->right ? r : l;
      } else {
        buffer[t] += s->right ? (l + r) * 0.5f : l;
      }
      v.fraction = static_cast<float>(
          v.fraction + v.speed * (static_cast<double>(s->rate) / device.frequency));
      while (v.fraction >= 1) {
        v.fraction -= 1;
        ++v.position;
      }
      if (v.looping) {
        while (v.position >= s->frames) v.position -= s->frames;
      } else if (v.position >= s->frames) {
        v.playing = false;
        v.position = 0;
        v.fraction = 0;
      }
    }
  }
  if (!device.muted) {
    for (float& x : buffer) {
      float y = static_cast<float>(device.master_volume * x);
      x = y > 1 ? 1 : (y < -1 ? -1 : y);
    }
  }
  std::vector<uint8_t> out(length);
  size_t at = 0;
  for (uint64_t t = 0; t < frames; ++t) {
    reference_put(device.format, buffer[t], &out[at]);
    at += b;
    if (two) {
      reference_put(device.format, buffer[frames + t], &out[at]);
      at += b;
    }
  }
  uint8_t silence[4];
  reference_put(device.format, 0.0f, silence);
  for (; at < length; ++at) out[at] = silence[at % b];
  return out;
}

}  // namespace vt
