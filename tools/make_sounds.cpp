// Synthesises the game's four sounds at build time into the engine's sound files, one
// channel at 44100 frames per second: the burst of a box (a short noisy crack over a
// falling thump), the chime of a cleared level (four rising bell notes), the time-out
// (a low tone sliding down an octave and a half) and the click of a menu button; and the
// game's music, a 38.4-second loop in two channels encoded to Ogg Vorbis (libvorbisenc).
// Usage: make_sounds RUN_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/sounds.h"
#include "tools/ogg_encode.h"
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

// ---- the music ------------------------------------------------------------------------
// 16 bars of 4/4 at 100 beats a minute over A minor, F, C and G, four times round: a
// soft pad, a plucked bass in eighths, an arpeggio that answers itself from side to side,
// and a light pulse of kick and hat. Every note that rings past the end of the loop is
// added back at its start, so the loop joins without a seam.
constexpr double kBeat = 60.0 / 100.0;
constexpr int kBars = 16;
constexpr double kMusicSeconds = kBars * 4 * kBeat;  // 38.4

struct Stereo {
  Samples left, right;
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds a note of `seconds` (plus its ring) starting at `start`, wrapping round the loop.
template <typename Voice>
void add_note(Stereo* out, double start, double seconds, double pan, Voice voice) {
  const size_t n = out->left.size();
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t count = static_cast<size_t>(seconds * kRate);
  const double l = std::cos((pan + 1) * M_PI / 4), r = std::sin((pan + 1) * M_PI / 4);
  for (size_t i = 0; i < count; ++i) {
    double x = voice(at(i));
    out->left[(first + i) % n] += l * x;
    out->right[(first + i) % n] += r * x;
  }
}

Stereo music() {
  Stereo out;
  out.left = silence(kMusicSeconds);
  out.right = silence(kMusicSeconds);
  // Each bar's chord: root (as a MIDI note in the bass) and the chord's notes above.
  struct Chord {
    int root;
    int notes[3];
  };
  const Chord chords[4] = {{45, {57, 60, 64}},   // A minor
                           {41, {57, 60, 65}},   // F
                           {48, {55, 60, 64}},   // C
                           {43, {55, 59, 62}}};  // G
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = chords[bar % 4];
    const double t0 = bar * 4 * kBeat;
    // Pad: the chord held for the bar, two slightly detuned tones per note.
    for (int k = 0; k < 3; ++k) {
      const double f = note_hz(c.notes[k]);
      add_note(&out, t0, 4 * kBeat + 0.6, (k - 1) * 0.4, [f](double t) {
        double env = std::min(1.0, t / 0.4) * std::exp(-std::max(0.0, t - 4 * kBeat) / 0.2);
        return 0.05 * env * (std::sin(kTwoPi * f * t) + std::sin(kTwoPi * f * 1.003 * t));
      });
    }
    // Bass: the root in eighths, the fifth on the last two.
    for (int e = 0; e < 8; ++e) {
      const double f = note_hz(e >= 6 ? c.root + 7 : c.root);
      add_note(&out, t0 + e * kBeat / 2, kBeat / 2, 0, [f](double t) {
        double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.18);
        double x = std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * 2 * f * t);
        return 0.22 * env * x;
      });
    }
    // Arpeggio: up through the chord and an octave, in sixteenths, from side to side;
    // every fourth bar it climbs higher.
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 0, 1};
    for (int s16 = 0; s16 < 16; ++s16) {
      int step = pattern[s16 % 8];
      int midi = step < 3 ? c.notes[step] + 12 : c.notes[0] + 24;
      if (bar % 4 == 3 && s16 >= 8) midi += 12;
      const double f = note_hz(midi);
      const double pan = (s16 % 2 ? 0.5 : -0.5);
      add_note(&out, t0 + s16 * kBeat / 4, 0.5, pan, [f](double t) {
        double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.09);
        return 0.06 * env * (std::sin(kTwoPi * f * t) + 0.2 * std::sin(kTwoPi * 3 * f * t));
      });
    }
    // Pulse: a soft kick on beats 1 and 3 (from the fifth bar on), a hat on every off-beat.
    for (int beat = 0; beat < 4; ++beat) {
      if (bar >= 4 && beat % 2 == 0) {
        add_note(&out, t0 + beat * kBeat, 0.3, 0, [](double t) {
          double f = 50 + 70 * std::exp(-t / 0.03);
          return 0.35 * std::exp(-t / 0.12) * std::sin(kTwoPi * f * t);
        });
      }
      std::vector<double> hat(static_cast<size_t>(0.05 * kRate));
      double last = 0;
      for (double& x : hat) {
        double v = noise.next();
        x = v - last;  // brighter: the difference of successive values
        last = v;
      }
      add_note(&out, t0 + (beat + 0.5) * kBeat, 0.05, 0.2, [&hat](double t) {
        size_t i = std::min(hat.size() - 1, static_cast<size_t>(t * kRate));
        return 0.04 * std::exp(-t / 0.015) * hat[i];
      });
    }
  }
  double high = 0;
  for (size_t i = 0; i < out.left.size(); ++i)
    high = std::max({high, std::fabs(out.left[i]), std::fabs(out.right[i])});
  const double scale = high > 0 ? 0.8 / high : 0;
  for (size_t i = 0; i < out.left.size(); ++i) {
    out.left[i] *= scale;
    out.right[i] *= scale;
  }
  return out;
}

// Encodes two channels to Ogg Vorbis (variable bit rate, quality 0.4) into `path`: it
// decodes to exactly the frames given, so the loop joins without a gap.
bool save_ogg(const Stereo& s, const std::string& path) {
  std::vector<float> left(s.left.begin(), s.left.end()), right(s.right.begin(), s.right.end());
  bool ok = ogg_encode::write(path, ogg_encode::vorbis(left, right, static_cast<long>(kRate), 0.4f));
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
  ok &= save_ogg(music(), dir + kMusicFile);
  return ok ? 0 : 1;
}
