// The software mixer: every playing voice is added into a planar float buffer, offered
// to the post-mix callback, scaled by the master volume, clipped and converted into the
// device's sample format. Runs on SDL's audio thread with the audio lock held.
//
// Voices are mixed one after the other, each over the whole callback. Every output
// sample still receives the voices' contributions in list order, so the result is the
// same, to the bit, as visiting every voice for each output frame in turn; a voice that
// steps by whole frames is mixed in runs that the compiler turns into vector code.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/strings.h"

namespace {

// At and above this a float has no fraction: whole frames are taken at once, and a step
// too large to count frame by frame cannot hold up the audio thread.
constexpr float kWholeFloat = 16777216.0f;  // 2^24
constexpr double kMaxWholeStep = 9223372036854775808.0;  // 2^63

// Where one voice's samples go: the first channel, and for a two-channel device the
// second. Sounds with two channels on other devices are mixed as the mean of both.
struct Target {
  float* first;
  float* second;  // none unless the device has two channels
};

// Adds `count` frames of the sound, from frame `from` in steps of `stride`, into the
// target at `at`.
void add_run(const Target& out, uint64_t at, const Sound* sound, uint64_t from,
             uint64_t stride, uint64_t count, float gain) {
  const float* left = sound->left + from;
  const float* right = sound->right ? sound->right + from : nullptr;
  float* first = out.first + at;
  if (out.second) {
    float* second = out.second + at;
    const float* other = right ? right : left;
    if (stride == 1) {
      for (uint64_t i = 0; i < count; ++i) {
        first[i] += gain * left[i];
        second[i] += gain * other[i];
      }
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        first[i] += gain * left[i * stride];
        second[i] += gain * other[i * stride];
      }
    }
  } else if (right) {
    for (uint64_t i = 0; i < count; ++i)
      first[i] += (gain * left[i * stride] + gain * right[i * stride]) * 0.5f;
  } else {
    for (uint64_t i = 0; i < count; ++i) first[i] += gain * left[i * stride];
  }
}

// Adds one frame of the sound at `position` into the target at `at`.
inline void add_frame(const Target& out, uint64_t at, const Sound* sound, uint64_t position,
                      float gain) {
  float l = gain * sound->left[position];
  if (out.second) {
    out.first[at] += l;
    out.second[at] += sound->right ? gain * sound->right[position] : l;
  } else if (sound->right) {
    out.first[at] += (l + gain * sound->right[position]) * 0.5f;
  } else {
    out.first[at] += l;
  }
}

// Moves the fraction on by one output frame's step; returns the whole frames passed.
inline uint64_t step_fraction(float* fraction, double step) {
  float f = static_cast<float>(static_cast<double>(*fraction) + step);
  if (!(f >= 1.0f)) {
    *fraction = f;
    return 0;
  }
  if (f < kWholeFloat) {
    // Taking off the whole part at once is exact, as taking off 1 at a time would be.
    uint64_t whole = static_cast<uint64_t>(f);
    *fraction = f - static_cast<float>(whole);
    return whole;
  }
  *fraction = 0;
  return f >= static_cast<float>(kMaxWholeStep) ? static_cast<uint64_t>(kMaxWholeStep)
                                                : static_cast<uint64_t>(f);
}

// Whether every output frame advances by exactly `whole` frames and leaves the fraction
// as it is: then frames can be mixed in runs.
bool steady_whole_step(float fraction, double step, uint64_t* whole) {
  if (!(step >= 1.0 && step < 1048576.0) || step != std::floor(step)) return false;
  float moved = fraction;
  *whole = step_fraction(&moved, step);
  return *whole == static_cast<uint64_t>(step) && moved == fraction;
}

// One playing voice during a callback: its state in locals of the mixer.
struct Lane {
  Voice* voice = nullptr;
  const Sound* sound = nullptr;
  uint64_t length = 0;
  uint64_t position = 0;
  float fraction = 0;
  float gain = 0;
  double step = 0;
  bool looping = false;
  bool playing = false;
  uint64_t stride = 0;  // whole frames per output frame when it plays in runs, else 0

  // At the end of the sound: wrap, or stop back at the start.
  void check_end() {
    if (position < length) return;
    if (looping) {
      position %= length;
    } else {
      playing = false;
      position = 0;
      fraction = 0;
    }
  }
  void store() const {
    voice->position = position;
    voice->fraction = fraction;
    if (!playing) voice->playing.store(false, std::memory_order_relaxed);
  }
};

// The voice's lane, or false when it plays nothing in this callback.
bool start_lane(Voice* voice, double device_rate, Lane* lane) {
  if (!voice->playing.load(std::memory_order_relaxed)) return false;
  const Sound* sound = voice->sound;
  if (!sound || !sound->loaded.load(std::memory_order_acquire) || !sound->left) return false;
  if (sound->frames == 0) return false;  // nothing to play, and no end to stop or wrap at
  lane->voice = voice;
  lane->sound = sound;
  lane->length = sound->frames;
  lane->position = voice->position;
  lane->fraction = voice->fraction;
  lane->gain = voice->gain;
  lane->step =
      static_cast<double>(voice->speed) * (static_cast<double>(sound->rate) / device_rate);
  lane->looping = voice->looping;
  lane->playing = true;
  // A position moved past the end from outside (a changed sound) is brought back first.
  lane->check_end();
  lane->stride = 0;
  if (lane->playing && !steady_whole_step(lane->fraction, lane->step, &lane->stride))
    lane->stride = 0;
  if (!lane->playing) lane->store();
  return lane->playing;
}

// A voice stepping by whole frames: mixed in runs up to its end or the callback's.
void mix_runs(Lane& v, const Target& out, uint64_t frames) {
  for (uint64_t t = 0; v.playing && t < frames;) {
    uint64_t count = std::min(frames - t, (v.length - v.position + v.stride - 1) / v.stride);
    add_run(out, t, v.sound, v.position, v.stride, count, v.gain);
    t += count;
    v.position += count * v.stride;
    v.check_end();
  }
  v.store();
}

// Up to kLanes voices that step by fractions, mixed together frame by frame, in list
// order within each frame: their stepping chains run side by side.
constexpr int kLanes = 4;
void mix_steps(Lane* lanes, int count, const Target& out, uint64_t frames) {
  Lane v[kLanes];
  for (int k = 0; k < count; ++k) v[k] = lanes[k];
  for (uint64_t t = 0; t < frames; ++t) {
    for (int k = 0; k < kLanes; ++k) {
      if (k >= count || !v[k].playing) continue;
      add_frame(out, t, v[k].sound, v[k].position, v[k].gain);
      v[k].position += step_fraction(&v[k].fraction, v[k].step);
      v[k].check_end();
    }
  }
  for (int k = 0; k < count; ++k) v[k].store();
}

// Mixes every voice over the callback's frames and advances them.
void mix_voices(const Target& out, uint64_t frames, double device_rate) {
  Lane waiting[kLanes];
  int queued = 0;
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    Lane lane;
    if (!start_lane(ptrlist_at<Voice>(audio.voices, i), device_rate, &lane)) continue;
    if (lane.stride == 0) {
      waiting[queued++] = lane;
      if (queued == kLanes) {
        mix_steps(waiting, queued, out, frames);
        queued = 0;
      }
      continue;
    }
    // Voices before this one add into the buffer first.
    if (queued) mix_steps(waiting, queued, out, frames);
    queued = 0;
    mix_runs(lane, out, frames);
  }
  if (queued) mix_steps(waiting, queued, out, frames);
}

// y = volume * x rounded to float, clipped to [-1, 1]; NaN stays NaN.
void apply_volume(float* buffer, uint64_t count, double volume) {
  for (uint64_t i = 0; i < count; ++i) {
    float y = static_cast<float>(volume * static_cast<double>(buffer[i]));
    buffer[i] = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
  }
}

// Rounds half away from zero; the argument is within the integer type's range, and NaN
// (a voice with a NaN gain) gives 0.
inline double rounded(double x) {
  if (x != x) return 0;
  return std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
}

// One output sample of a mixed value in [-1, 1] (or NaN), little-endian.
template <uint16_t Format>
inline void put_sample(uint8_t* at, float x) {
  const double d = x;
  if constexpr (Format == AUDIO_F32LSB) {
    memcpy(at, &x, 4);
  } else if constexpr (Format == AUDIO_S32LSB) {
    int32_t v = static_cast<int32_t>(rounded(d * 2147483647.0));
    memcpy(at, &v, 4);
  } else if constexpr (Format == AUDIO_S16LSB) {
    int16_t v = static_cast<int16_t>(rounded(d * 32767.0));
    memcpy(at, &v, 2);
  } else if constexpr (Format == AUDIO_U16LSB) {
    uint16_t v = static_cast<uint16_t>(rounded((d + 1.0) * 32767.0));
    memcpy(at, &v, 2);
  } else if constexpr (Format == AUDIO_S8) {
    int8_t v = static_cast<int8_t>(rounded(d * 127.0));
    memcpy(at, &v, 1);
  } else {
    *at = static_cast<uint8_t>(rounded((d + 1.0) * 127.0));
  }
}

// Writes the buffer into the stream: frame t of a two-channel device is buffer[t], then
// buffer[frames + t]; otherwise sample t is buffer[t].
template <uint16_t Format>
void convert(const float* buffer, uint64_t frames, bool two_channels, uint8_t* stream,
             int bytes) {
  if (two_channels) {
    for (uint64_t t = 0; t < frames; ++t) {
      put_sample<Format>(stream + 2 * t * bytes, buffer[t]);
      put_sample<Format>(stream + (2 * t + 1) * bytes, buffer[frames + t]);
    }
  } else {
    for (uint64_t t = 0; t < frames; ++t) put_sample<Format>(stream + t * bytes, buffer[t]);
  }
}

void convert_any(uint16_t format, const float* buffer, uint64_t frames, bool two_channels,
                 uint8_t* stream) {
  int bytes = audio_bytes_per_sample(format);
  switch (format) {
    case AUDIO_F32LSB: return convert<AUDIO_F32LSB>(buffer, frames, two_channels, stream, bytes);
    case AUDIO_S32LSB: return convert<AUDIO_S32LSB>(buffer, frames, two_channels, stream, bytes);
    case AUDIO_S16LSB: return convert<AUDIO_S16LSB>(buffer, frames, two_channels, stream, bytes);
    case AUDIO_U16LSB: return convert<AUDIO_U16LSB>(buffer, frames, two_channels, stream, bytes);
    case AUDIO_S8: return convert<AUDIO_S8>(buffer, frames, two_channels, stream, bytes);
    default: return convert<AUDIO_U8>(buffer, frames, two_channels, stream, bytes);
  }
}

// Fills the stream from byte `from` on with the format's silence, so that what the mixer
// does not write (the channels past the second, a partial sample) is never stale.
void fill_silence(uint16_t format, uint8_t* stream, uint64_t from, uint64_t length) {
  uint8_t silence[4];
  put_sample<AUDIO_U8>(silence, 0);
  switch (format) {
    case AUDIO_F32LSB: put_sample<AUDIO_F32LSB>(silence, 0); break;
    case AUDIO_S32LSB: put_sample<AUDIO_S32LSB>(silence, 0); break;
    case AUDIO_S16LSB: put_sample<AUDIO_S16LSB>(silence, 0); break;
    case AUDIO_U16LSB: put_sample<AUDIO_U16LSB>(silence, 0); break;
    case AUDIO_S8: put_sample<AUDIO_S8>(silence, 0); break;
    default: break;
  }
  const uint64_t bytes = static_cast<uint64_t>(audio_bytes_per_sample(format));
  for (uint64_t i = from; i < length; ++i) stream[i] = silence[i % bytes];
}

}  // namespace

int audio_bytes_per_sample(uint16_t format) {
  switch (format) {
    case AUDIO_F32LSB:
    case AUDIO_S32LSB: return 4;
    case AUDIO_S16LSB:
    case AUDIO_U16LSB: return 2;
    default: return 1;
  }
}

void audio_mix(void*, uint8_t* stream, int length) {
  if (length <= 0) return;
  const uint16_t format = audio.audio_spec.format;
  const int channels = audio.audio_spec.channels;
  const uint64_t bytes = static_cast<uint64_t>(audio_bytes_per_sample(format));
  const uint64_t total = static_cast<uint64_t>(length);
  if (channels == 0) {
    fill_silence(format, stream, 0, total);
    return;
  }
  const uint16_t frames = static_cast<uint16_t>(total / bytes / channels);
  const bool two_channels = channels == 2;
  const uint64_t floats = two_channels ? 2 * uint64_t{frames} : frames;

  if (audio.mix_buffer_length != floats || !audio.mix_buffer) {
    audio.mix_buffer = static_cast<float*>(
        mem_realloc(audio.mix_buffer, std::max<uint64_t>(floats, 1) * sizeof(float)));
    audio.mix_buffer_length = floats;
  }
  float* buffer = audio.mix_buffer;
  std::fill(buffer, buffer + floats, 0.0f);

  const bool muted = !engine.has_focus.load(std::memory_order_relaxed) &&
                     engine.mute_while_away.load(std::memory_order_relaxed);
  if (!muted) {
    const double rate = audio.audio_spec.freq;
    const Target out{buffer, two_channels ? buffer + frames : nullptr};
    mix_voices(out, frames, rate);
    if (audio.postmix_callback)
      audio.postmix_callback(buffer, frames, two_channels ? 1 : 0, 1.0 / rate);
    apply_volume(buffer, floats, engine.master_volume.load(std::memory_order_relaxed));
  }
  convert_any(format, buffer, frames, two_channels, stream);
  fill_silence(format, stream, floats * bytes, total);
}
