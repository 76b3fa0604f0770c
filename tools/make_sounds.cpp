// Synthesises the game's four sounds at build time into the engine's sound files, one
// channel at 44100 frames per second: the burst of a box (a short noisy crack over a
// falling thump), the chime of a cleared level (four rising bell notes), the time-out
// (a low tone sliding down an octave and a half) and the click of a menu button.
// Usage: make_sounds RUN_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/sounds.h"
#include "tools/sound_file.h"

namespace {

constexpr double kRate = kGameSoundRate;
constexpr double kTwoPi = 2.0 * M_PI;

using Samples = std::vector<double>;

Samples silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

double at(size_t i) { return static_cast<double>(i) / kRate; }

// A repeatable noise source in [-1, 1): the same sounds come out of every build.
struct Noise {
  uint32_t state = 0x2545F491u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Softens both ends of the sound over a few milliseconds, so that neither its start nor
// its end clicks, then scales it to the given peak.
void finish(Samples* s, double peak) {
  const size_t n = s->size();
  const size_t edge = std::min<size_t>(static_cast<size_t>(0.003 * kRate), n / 4);
  for (size_t i = 0; i < n; ++i) {
    double fade = 1.0;
    if (i < edge) fade = static_cast<double>(i) / edge;
    if (n - 1 - i < edge) fade = std::min(fade, static_cast<double>(n - 1 - i) / edge);
    (*s)[i] *= fade;
  }
  double high = 0;
  for (double x : *s) high = std::max(high, std::fabs(x));
  const double scale = high > 0 ? peak / high : 0;
  for (double& x : *s) x *= scale;
}

// Noise that darkens as it dies away, over a thump falling from 150 Hz to 55 Hz.
Samples burst() {
  Samples s = silence(kBurstSeconds);
  Noise noise;
  double low = 0, phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = at(i);
    double brightness = 0.08 + 0.6 * std::exp(-t / 0.03);
    low += brightness * (noise.next() - low);
    double crack = low * std::exp(-t / 0.04);
    phase += kTwoPi * (55.0 + 95.0 * std::exp(-t / 0.05)) / kRate;
    double thump = std::sin(phase) * std::exp(-t / 0.07);
    s[i] = std::min(1.0, t / 0.0015) * (1.2 * crack + 0.7 * thump);
  }
  finish(&s, 0.8);
  return s;
}

// A bell note: the tone with two soft overtones, struck and ringing out.
double bell(double f, double t) {
  if (t < 0) return 0;
  double tone = std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * 2 * f * t) +
                0.12 * std::sin(kTwoPi * 3 * f * t);
  return std::min(1.0, t / 0.003) * std::exp(-t / 0.22) * tone;
}

// G5, C6, E6, G6, each struck 90 ms after the one before.
Samples chime() {
  Samples s = silence(kChimeSeconds);
  const double notes[] = {783.99, 1046.50, 1318.51, 1567.98};
  for (size_t i = 0; i < s.size(); ++i) {
    double t = at(i), sum = 0;
    for (int k = 0; k < 4; ++k) sum += bell(notes[k], t - 0.09 * k);
    s[i] = sum;
  }
  finish(&s, 0.7);
  return s;
}

// A hollow, square-ish tone gliding from 392 Hz down to 98 Hz and fading out.
Samples time_out() {
  Samples s = silence(kTimeOutSeconds);
  double phase = 0;
  const double length = at(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    double t = at(i);
    phase += kTwoPi * 392.0 * std::pow(0.25, t / length) / kRate;
    double tone = std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5;
    double envelope = std::min(1.0, t / 0.01) * std::pow(1.0 - t / length, 1.5);
    s[i] = envelope * tone;
  }
  finish(&s, 0.7);
  return s;
}

// A very short high tick.
Samples click() {
  Samples s = silence(kClickSeconds);
  Noise noise;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = at(i);
    double tick = std::sin(kTwoPi * 1800.0 * t) + 0.25 * noise.next();
    s[i] = std::min(1.0, t / 0.0005) * std::exp(-t / 0.006) * tick;
  }
  finish(&s, 0.6);
  return s;
}

bool save(const Samples& s, const std::string& path) {
  std::vector<uint16_t> values;
  values.reserve(s.size());
  for (double x : s) values.push_back(sound_file::encode_sample(x));
  std::string bytes = sound_file::encode(static_cast<uint64_t>(kRate), false, values);
  FILE* file = fopen(path.c_str(), "wb");
  bool ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && fclose(file) != 0) ok = false;
  if (!ok) fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_sounds RUN_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = save(burst(), dir + kBurstSoundFile);
  ok &= save(chime(), dir + kChimeSoundFile);
  ok &= save(time_out(), dir + kTimeOutSoundFile);
  ok &= save(click(), dir + kClickSoundFile);
  return ok ? 0 : 1;
}
