// The software mixer: every playing voice is added into a planar float buffer, offered
// to the post-mix callback, scaled by the master volume, clipped and converted into the
// device's sample format. Runs on SDL's audio thread with the audio lock held.
//
// Voices are mixed one after the other, in groups, each over a block of frames or the
// whole callback. Every output sample still receives the voices' contributions in list
// order, so the result is the same, to the bit, as visiting every voice for each output
// frame in turn. A voice that steps by whole frames is mixed in runs that the compiler
// turns into vector code; voices that step by fractions have their fractions stepped
// side by side in vector registers, then read the frames those steps reach.
#include <SDL.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_internal.h"
#include "engine/base/memory.h"
#include "engine/core/engine_internal.h"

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

// Fractional voices are stepped side by side in a batch, kChunkLanes at a time with
// vector instructions, kBlockFrames output frames at a time; the steps they take land
// in a table from which each voice is then added in list order.
constexpr int kBatchLanes = 64;
constexpr int kChunkLanes = 32;
constexpr int kBlockFrames = 128;
// The most voices mixed together as one group: a batch and the voices between its lanes.
constexpr int kGroupVoices = 128;
// Batched voices step by less than this per output frame, so a block moves a voice by
// less than 2^31 frames.
constexpr double kMaxBatchedStep = 1048576.0;  // 2^20
constexpr uint64_t kMaxBatchedLength = uint64_t{1} << 62;

// How a voice moves through a callback.
enum class Pace : uint8_t {
  kWhole,    // the same whole number of frames every output frame: mixed in runs
  kBatched,  // a fraction in [0, 1) and a modest step: stepped with the batch
  kSingle,   // anything else (negative, NaN or huge steps): stepped frame by frame
  kShaped,   // a fade, a fading group or a pan: frame by frame with a gain per frame
  kStream,   // a stream's voice: frame by frame from the stream's ring
};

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
  Pace pace = Pace::kSingle;
  uint64_t stride = 0;  // whole frames per output frame with Pace::kWhole
  int slot = 0;         // its lane in the batch with Pace::kBatched
  // Pace::kShaped and Pace::kStream: the voice's own gain, its fade and its group's,
  // and the pan's factors for the two channels.
  float own_gain = 0;
  const AudioFade* fade = nullptr;
  float level = 1;
  const AudioGroup* group = nullptr;
  float group_volume = 1;
  float pan_left = 1, pan_right = 1;
  SoundStream* stream = nullptr;
  uint64_t available = 0;  // frames of the stream decoded so far
  bool ended = false;      // the stream has no more to come
  bool underrun = false;   // the decoder fell behind in this callback
  bool steady = false;     // a stream's voice one frame per output frame at one gain

  // At the end of the sound: wrap, or stop back at the start.
  void check_end() {
    if (position < length) return;
    if (looping) {
      position %= length;
    } else {
      stop();
    }
  }
  void stop() {
    playing = false;
    position = 0;
    fraction = 0;
  }
  void store() const {
    if (stream) sound_stream_consumed(stream, position);
    voice->position = position;
    voice->fraction = fraction;
    if (!playing) voice->playing.store(false, std::memory_order_relaxed);
  }
};

// The group's volume with its level, constant over the callback unless it is fading.
float group_factor(const AudioGroup* group) {
  return group->volume.load(std::memory_order_relaxed) * group->level;
}

// Sets up the frame-by-frame gain of a voice that fades, is in a fading group or pans.
void shape_lane(const Voice* voice, const AudioGroup* group, bool two_channels, Lane* lane) {
  lane->own_gain = voice->gain;
  lane->fade = &voice->fade;
  lane->level = voice->level;
  lane->group = group;
  lane->group_volume = group->volume.load(std::memory_order_relaxed);
  lane->pan_left = lane->pan_right = 1;
  if (two_channels && voice->pan != 0) {
    const double angle = (static_cast<double>(voice->pan) + 1.0) * (M_PI / 4.0);
    // At either end the far side is silent exactly (cos(pi/2) is not quite 0 in double).
    lane->pan_left = voice->pan >= 1 ? 0.0f : static_cast<float>(M_SQRT2 * std::cos(angle));
    lane->pan_right = voice->pan <= -1 ? 0.0f : static_cast<float>(M_SQRT2 * std::sin(angle));
  }
}

// A stream's voice: where it reads, and what the decoder has ready; false when the
// stream is between a seek and its first frames.
bool start_stream_lane(SoundStream* stream, Lane* lane) {
  if (stream->seek_requested.load(std::memory_order_acquire) !=
      stream->seek_served.load(std::memory_order_acquire))
    return false;
  lane->stream = stream;
  lane->position = stream->consumed.load(std::memory_order_relaxed);
  lane->ended = stream->ended.load(std::memory_order_acquire);  // before `written`
  lane->available = stream->written.load(std::memory_order_acquire);
  lane->length = UINT64_MAX;
  lane->looping = false;
  return true;
}

// The voice's lane, or false when it plays nothing in this callback.
bool start_lane(Voice* voice, double device_rate, bool two_channels, Lane* lane) {
  if (!voice->playing.load(std::memory_order_relaxed)) return false;
  const Sound* sound = voice->sound;
  if (!sound || !sound->loaded.load(std::memory_order_acquire) || !sound->left) return false;
  if (sound->frames == 0 && !sound->stream) return false;  // nothing to play, no end
  *lane = Lane{};
  lane->voice = voice;
  lane->sound = sound;
  lane->length = sound->frames;
  lane->position = voice->position;
  lane->fraction = voice->fraction;
  const AudioGroup* group = voice->group ? voice->group : &audio.effects;
  lane->gain = voice->gain * voice->level * group_factor(group);
  lane->step =
      static_cast<double>(voice->speed) * (static_cast<double>(sound->rate) / device_rate);
  lane->looping = voice->looping;
  lane->playing = true;
  if (sound->stream) {
    if (!start_stream_lane(sound->stream, lane)) return false;
    shape_lane(voice, group, two_channels, lane);
    lane->pace = Pace::kStream;
    uint64_t whole = 0;
    lane->steady = steady_whole_step(lane->fraction, lane->step, &whole) && whole == 1 &&
                   !voice->fade.active && !group->fade.active;
    return true;
  }
  if (voice->fade.active || group->fade.active || (two_channels && voice->pan != 0)) {
    shape_lane(voice, group, two_channels, lane);
    lane->check_end();
    if (!lane->playing) {
      lane->store();
      return false;
    }
    lane->pace = Pace::kShaped;
    return true;
  }
  // A position moved past the end from outside (a changed sound) is brought back first.
  lane->check_end();
  if (!lane->playing) {
    lane->store();
    return false;
  }
  if (steady_whole_step(lane->fraction, lane->step, &lane->stride)) {
    lane->pace = Pace::kWhole;
  } else if (lane->step >= 0 && lane->step < kMaxBatchedStep && lane->fraction >= 0 &&
             lane->fraction < 1 && lane->length < kMaxBatchedLength) {
    lane->pace = Pace::kBatched;
  } else {
    lane->pace = Pace::kSingle;
  }
  return true;
}

// A voice stepping by whole frames: output frames [from, to) mixed in runs up to its
// end or the range's.
void mix_runs(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  for (uint64_t t = from; v.playing && t < to;) {
    uint64_t count = std::min(to - t, (v.length - v.position + v.stride - 1) / v.stride);
    add_run(out, t, v.sound, v.position, v.stride, count, v.gain);
    t += count;
    v.position += count * v.stride;
    v.check_end();
  }
}

// The gain of a shaped voice at output frame t of the callback.
inline float shaped_gain(const Lane& v, uint64_t t) {
  const float group = v.group_volume * audio_fade_level(v.group->fade, v.group->level, t);
  return v.own_gain * audio_fade_level(*v.fade, v.level, t) * group;
}

// Adds one frame of left (and right) samples with the gain and the pan into the target.
inline void add_shaped(const Target& out, uint64_t at, const Lane& v, float l, const float* r,
                       float gain) {
  if (out.second) {
    out.first[at] += gain * v.pan_left * l;
    out.second[at] += gain * v.pan_right * (r ? *r : l);
  } else if (r) {
    out.first[at] += (gain * l + gain * *r) * 0.5f;
  } else {
    out.first[at] += gain * l;
  }
}

// A shaped voice on a whole sound: output frames [from, to) one at a time.
void mix_shaped(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  const float* left = v.sound->left;
  const float* right = v.sound->right;
  for (uint64_t t = from; v.playing && t < to; ++t) {
    add_shaped(out, t, v, left[v.position], right ? right + v.position : nullptr,
               shaped_gain(v, t));
    v.position += step_fraction(&v.fraction, v.step);
    v.check_end();
  }
}

// A stream's voice: output frames [from, to) one at a time from the ring. Frames not yet
// decoded are silence and count one underrun; at the end of a stream the voice stops.
// The plain reference of mix_stream_runs.
void mix_stream_frames(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  const float* left = v.stream->left;
  const float* right = v.stream->right;
  const uint64_t ring = v.stream->frames;
  for (uint64_t t = from; v.playing && t < to; ++t) {
    if (v.position >= v.available) {
      if (v.ended) {
        v.playing = false;
      } else if (!v.underrun) {
        v.stream->underruns.fetch_add(1, std::memory_order_relaxed);
        v.underrun = true;  // the rest of the callback is silence; the voice plays on
      }
      return;
    }
    const uint64_t slot = v.position % ring;
    add_shaped(out, t, v, left[slot], right ? right + slot : nullptr, shaped_gain(v, t));
    v.position += step_fraction(&v.fraction, v.step);
  }
}

// A steady stream's voice (one frame of the ring per output frame, one gain throughout):
// the same sums as mix_stream_frames, in runs up to the ring's end or the decoder's, which
// the compiler turns into vector code.
void mix_stream_runs(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  const float gain = shaped_gain(v, from);
  const float gain_left = gain * v.pan_left;
  const float gain_right = gain * v.pan_right;
  const uint64_t ring = v.stream->frames;
  for (uint64_t t = from; v.playing && t < to;) {
    if (v.position >= v.available) {
      if (v.ended) {
        v.playing = false;
      } else if (!v.underrun) {
        v.stream->underruns.fetch_add(1, std::memory_order_relaxed);
        v.underrun = true;
      }
      return;
    }
    const uint64_t slot = v.position % ring;
    const uint64_t count = std::min({to - t, v.available - v.position, ring - slot});
    const float* left = v.stream->left + slot;
    const float* right = v.stream->right ? v.stream->right + slot : nullptr;
    float* first = out.first + t;
    if (out.second) {
      float* second = out.second + t;
      const float* other = right ? right : left;
      for (uint64_t i = 0; i < count; ++i) {
        first[i] += gain_left * left[i];
        second[i] += gain_right * other[i];
      }
    } else if (right) {
      for (uint64_t i = 0; i < count; ++i) first[i] += (gain * left[i] + gain * right[i]) * 0.5f;
    } else {
      for (uint64_t i = 0; i < count; ++i) first[i] += gain * left[i];
    }
    t += count;
    v.position += count;
  }
}

void mix_stream(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  if (v.steady && audio.fast_streams) {
    mix_stream_runs(v, out, from, to);
  } else {
    mix_stream_frames(v, out, from, to);
  }
}

// Any other voice: output frames [from, to) one at a time.
void mix_single(Lane& v, const Target& out, uint64_t from, uint64_t to) {
  for (uint64_t t = from; v.playing && t < to; ++t) {
    add_frame(out, t, v.sound, v.position, v.gain);
    v.position += step_fraction(&v.fraction, v.step);
    v.check_end();
  }
}

// The batch: each lane's fraction and step, and for the current block the whole frames
// each lane has moved by after t output frames, at moved[t * kBatchLanes + lane].
struct Batch {
  alignas(64) float fraction[kBatchLanes];
  alignas(64) double step[kBatchLanes];
  alignas(64) int32_t moved[(kBlockFrames + 1) * kBatchLanes];
  int lanes = 0;
};

// Steps kChunkLanes fractions `frames` times, each exactly as a voice steps on its own:
// the fraction widened to double plus the step, rounded to float, the whole part taken
// off. Row t of `moved` (kBatchLanes apart) receives the whole frames moved after t
// steps. Every fraction is in [0, 1) and every step in [0, 2^20), so the sums fit in an
// int32 and truncating them is exact. The lanes go in groups of four, each group an
// independent chain held in registers, all groups interleaved.
constexpr int kGroups = kChunkLanes / 4;
#if defined(__x86_64__)
// SSE2, which every x86-64 processor has: two lanes per double register.
void step_chunk(float* fraction, const double* step, int32_t* moved, int frames) {
  __m128 f[kGroups];
  __m128d low_step[kGroups], high_step[kGroups];
  __m128i total[kGroups];
#pragma GCC unroll 8
  for (int g = 0; g < kGroups; ++g) {
    f[g] = _mm_loadu_ps(fraction + 4 * g);
    low_step[g] = _mm_loadu_pd(step + 4 * g);
    high_step[g] = _mm_loadu_pd(step + 4 * g + 2);
    total[g] = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moved + 4 * g), total[g]);
  }
  for (int t = 1; t <= frames; ++t) {
    int32_t* row = moved + t * kBatchLanes;
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(f[g]), low_step[g]));
      __m128 high =
          _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(f[g], f[g])), high_step[g]));
      __m128 sum = _mm_movelh_ps(low, high);
      __m128i whole = _mm_cvttps_epi32(sum);
      f[g] = _mm_sub_ps(sum, _mm_cvtepi32_ps(whole));
      total[g] = _mm_add_epi32(total[g], whole);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * g), total[g]);
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < kGroups; ++g) _mm_storeu_ps(fraction + 4 * g, f[g]);
}
#else
// Elsewhere the same steps lane by lane, for the compiler to vectorise as it can.
void step_chunk(float* fraction, const double* step, int32_t* moved, int frames) {
  for (int k = 0; k < kChunkLanes; ++k) moved[k] = 0;
  for (int t = 1; t <= frames; ++t) {
    for (int k = 0; k < kChunkLanes; ++k) {
      float sum = static_cast<float>(static_cast<double>(fraction[k]) + step[k]);
      int32_t whole = static_cast<int32_t>(sum);
      fraction[k] = sum - static_cast<float>(whole);
      moved[t * kBatchLanes + k] = moved[(t - 1) * kBatchLanes + k] + whole;
    }
  }
}
#endif

// Adds `count` frames of the sound into the target at `at`: frame i is the sound's
// frame base + moved[i * kBatchLanes].
void add_moved(const Target& out, uint64_t at, const Sound* sound, int64_t base,
               const int32_t* moved, int count, float gain) {
  const float* left = sound->left;
  const float* right = sound->right;
  float* first = out.first + at;
  auto frame = [&](int i) { return static_cast<size_t>(base + moved[i * kBatchLanes]); };
  if (out.second) {
    float* second = out.second + at;
    const float* other = right ? right : left;
    for (int i = 0; i < count; ++i) {
      size_t p = frame(i);
      first[i] += gain * left[p];
      second[i] += gain * other[p];
    }
  } else if (right) {
    for (int i = 0; i < count; ++i) {
      size_t p = frame(i);
      first[i] += (gain * left[p] + gain * right[p]) * 0.5f;
    }
  } else {
    for (int i = 0; i < count; ++i) first[i] += gain * left[frame(i)];
  }
}

// A batched voice over the block of `frames` output frames from `at`, with its column
// of the block's table: the frames it reads up to its end, then a wrap or a stop.
void mix_batched(Lane& v, const int32_t* moved, const Target& out, uint64_t at, int frames) {
  const int64_t length = static_cast<int64_t>(v.length);
  int64_t base = static_cast<int64_t>(v.position);  // position after t steps: base + moved[t]
  auto reached = [&](int t) { return base + moved[t * kBatchLanes]; };
  for (int t = 0;;) {
    // Frames t to end - 1 are read inside the sound; after frame end - 1 the voice is
    // at reached(end), at or past its end unless the block is done.
    int end = frames;
    if (reached(frames) >= length) {
      int below = t;  // reached(below) < length <= reached(end)
      while (end - below > 1) {
        int middle = below + (end - below) / 2;
        (reached(middle) >= length ? end : below) = middle;
      }
    }
    add_moved(out, at + t, v.sound, base, moved + t * kBatchLanes, end - t, v.gain);
    const int64_t position = reached(end);
    if (position < length) {
      v.position = static_cast<uint64_t>(position);
      return;
    }
    if (!v.looping) {
      v.stop();
      return;
    }
    base = position % length - moved[end * kBatchLanes];
    t = end;
    if (t == frames) {
      v.position = static_cast<uint64_t>(reached(frames));
      return;
    }
  }
}

// A batched voice that stays inside its sound for a whole block, on a two-channel
// device: where its frames are, and its gain.
struct Reader {
  const float* first;   // left samples from the voice's position at the block's start
  const float* second;  // right samples from there, or the left ones for a one-channel sound
  const int32_t* moved; // its column of the block's table
  float gain;
};

// Whether the voice, batched and playing, stays inside its sound for the whole block
// of `frames` output frames; if so, its reader.
bool read_whole_block(const Lane& v, const int32_t* moved, int frames, Reader* reader) {
  if (v.position + static_cast<uint64_t>(moved[frames * kBatchLanes]) >= v.length) return false;
  reader->first = v.sound->left + v.position;
  reader->second = (v.sound->right ? v.sound->right : v.sound->left) + v.position;
  reader->moved = moved;
  reader->gain = v.gain;
  return true;
}

// N such voices, consecutive in the list, added frame by frame: each output sample
// takes their contributions in list order while it is held in a register.
constexpr int kTogether = 4;  // the most voices added at once
template <int N>
void add_together(const Reader* readers, const Target& out, uint64_t at, int frames) {
  Reader r[N];
  for (int k = 0; k < N; ++k) r[k] = readers[k];
  float* first = out.first + at;
  float* second = out.second + at;
  for (int i = 0; i < frames; ++i) {
    float a = first[i];
    float b = second[i];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      const int32_t p = r[k].moved[i * kBatchLanes];
      a += r[k].gain * r[k].first[p];
      b += r[k].gain * r[k].second[p];
    }
    first[i] = a;
    second[i] = b;
  }
}

void add_together(const Reader* readers, int count, const Target& out, uint64_t at,
                  int frames) {
  switch (count) {
    case 1: return add_together<1>(readers, out, at, frames);
    case 2: return add_together<2>(readers, out, at, frames);
    case 3: return add_together<3>(readers, out, at, frames);
    default: return add_together<kTogether>(readers, out, at, frames);
  }
}

// Mixes a group of voices in list order over the callback's frames and advances them;
// the batched ones among them have their lanes in `batch`.
void mix_group(Lane* lanes, int count, Batch& batch, const Target& out, uint64_t frames) {
  const int chunks = (batch.lanes + kChunkLanes - 1) / kChunkLanes;
  for (int k = batch.lanes; k < chunks * kChunkLanes; ++k) {
    batch.fraction[k] = 0;
    batch.step[k] = 0;
  }
  const uint64_t block = batch.lanes ? kBlockFrames : std::max<uint64_t>(frames, 1);
  for (uint64_t from = 0; from < frames; from += block) {
    const uint64_t to = std::min(frames, from + block);
    const int n = static_cast<int>(to - from);
    for (int c = 0; c < chunks; ++c)
      step_chunk(batch.fraction + c * kChunkLanes, batch.step + c * kChunkLanes,
                 batch.moved + c * kChunkLanes, n);
    Reader readers[kTogether];
    int gathered = 0;  // readers of the latest voices, still to be added
    for (int i = 0; i < count; ++i) {
      Lane& v = lanes[i];
      if (!v.playing) continue;
      if (v.pace == Pace::kBatched && out.second &&
          read_whole_block(v, batch.moved + v.slot, n, &readers[gathered])) {
        v.position += static_cast<uint64_t>(batch.moved[n * kBatchLanes + v.slot]);
        if (++gathered == kTogether) {
          add_together(readers, gathered, out, from, n);
          gathered = 0;
        }
        continue;
      }
      if (gathered) add_together(readers, gathered, out, from, n);
      gathered = 0;
      switch (v.pace) {
        case Pace::kWhole: mix_runs(v, out, from, to); break;
        case Pace::kSingle: mix_single(v, out, from, to); break;
        case Pace::kBatched: mix_batched(v, batch.moved + v.slot, out, from, n); break;
        case Pace::kShaped: mix_shaped(v, out, from, to); break;
        case Pace::kStream: mix_stream(v, out, from, to); break;
      }
    }
    if (gathered) add_together(readers, gathered, out, from, n);
  }
  for (int i = 0; i < count; ++i) {
    Lane& v = lanes[i];
    if (v.pace == Pace::kBatched && v.playing) v.fraction = batch.fraction[v.slot];
    if (v.pace == Pace::kStream) {
      sound_stream_consumed(v.stream, v.position);
      v.voice->fraction = v.fraction;
      if (!v.playing) v.voice->playing.store(false, std::memory_order_relaxed);
      continue;
    }
    v.store();
  }
}

// Moves a fade on by the callback's frames; true when it has just ended.
bool advance_fade(AudioFade* fade, float* level, uint64_t frames) {
  if (!fade->active) return false;
  fade->done += frames;
  if (fade->done < fade->length) return false;
  *level = fade->to;
  fade->active = false;
  return true;
}

// After a callback: every playing voice's fade and every group's fade move on by its
// frames; a voice whose fade-out has ended stops.
void advance_fades(uint64_t frames) {
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    Voice* voice = ptrlist_at<Voice>(audio.voices, i);
    if (!voice->fade.active || !voice->playing.load(std::memory_order_relaxed)) continue;
    const bool stop = voice->fade.stop_at_end;
    if (advance_fade(&voice->fade, &voice->level, frames) && stop) {
      voice->playing.store(false, std::memory_order_relaxed);
      voice->level = 1;  // played again, it starts at its own gain
    }
  }
  advance_fade(&audio.music.fade, &audio.music.level, frames);
  advance_fade(&audio.effects.fade, &audio.effects.level, frames);
  for (uint64_t i = 0; i < audio.groups.count; ++i) {
    AudioGroup* group = ptrlist_at<AudioGroup>(audio.groups, i);
    advance_fade(&group->fade, &group->level, frames);
  }
}

// Mixes every voice over the callback's frames and advances them, in groups.
void mix_voices(const Target& out, uint64_t frames, double device_rate) {
  Lane lanes[kGroupVoices];
  Batch batch;
  int count = 0;
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    Lane& lane = lanes[count];
    if (!start_lane(ptrlist_at<Voice>(audio.voices, i), device_rate, out.second != nullptr,
                    &lane))
      continue;
    ++count;
    if (lane.pace == Pace::kBatched) {
      lane.slot = batch.lanes++;
      batch.fraction[lane.slot] = lane.fraction;
      batch.step[lane.slot] = lane.step;
    }
    if (count == kGroupVoices || batch.lanes == kBatchLanes) {
      mix_group(lanes, count, batch, out, frames);
      count = 0;
      batch.lanes = 0;
    }
  }
  if (count) mix_group(lanes, count, batch, out, frames);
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

void vorlath::audio_set_fast_streams(bool fast) {
  SDL_LockAudio();
  audio.fast_streams = fast;
  SDL_UnlockAudio();
}

int vorlath::audio_bytes_per_sample(uint16_t format) {
  switch (format) {
    case AUDIO_F32LSB:
    case AUDIO_S32LSB: return 4;
    case AUDIO_S16LSB:
    case AUDIO_U16LSB: return 2;
    default: return 1;
  }
}

void vorlath::audio_mix(void*, uint8_t* stream, int length) {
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
    advance_fades(frames);
    if (audio.postmix_callback)
      audio.postmix_callback(buffer, frames, two_channels ? 1 : 0, 1.0 / rate);
    apply_volume(buffer, floats, engine.master_volume.load(std::memory_order_relaxed));
  }
  convert_any(format, buffer, frames, two_channels, stream);
  fill_silence(format, stream, floats * bytes, total);
}
