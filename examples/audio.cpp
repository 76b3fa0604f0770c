// Sounds and voices: writes a short plucked tone as a sound file, loads it on a loader
// thread, opens the audio device and plays voices on key presses. '1' plays the tone,
// '2' an octave up at half gain, '3' an octave down, 'l' starts or stops a quiet loop.
// The one-shot voices are auto-free: the periodic upkeep releases them after they end.
// Run it from the run directory (it reads the font there and writes "pluck.snd").
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kSoundFile = "pluck.snd";
constexpr int kRate = 48000;

Sound* pluck = nullptr;
Voice* loop = nullptr;

// Half a second of a decaying 440 Hz tone, one channel, in the engine's sound format:
// the frame count and the rate as two lines, 'M' for one channel, then each sample as a
// big-endian 16-bit value from 0 to 65535 with silence at 32768.
void write_pluck() {
  const int frames = kRate / 2;
  std::string bytes = std::to_string(frames) + "\n" + std::to_string(kRate) + "\nM";
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = 0.6 * std::exp(-6 * t) * std::sin(2 * M_PI * 440 * t);  // within -1..1
    const auto value = static_cast<uint16_t>(std::lround((x + 1) * 32767.5));
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
  }
  if (FILE* file = fopen(kSoundFile, "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
}

void play_normal(Binding*) { voice_play(pluck, true, true, false, 1.0, 1.0); }
void play_high(Binding*) { voice_play(pluck, true, true, false, 0.5, 2.0); }
void play_low(Binding*) { voice_play(pluck, true, true, false, 1.0, 0.5); }

void toggle_loop(Binding*) {
  if (loop->playing) {
    loop->playing = false;
  } else {
    voice_rewind(loop);
  }
}

void bind(const char* name, char key, BindingCallback on_press) {
  binding_register(name, static_cast<uint32_t>(key), 0, 0)->on_press = on_press;
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, the sound (loading in the background), a kept looping voice
  // that starts stopped, the device, and a key for each voice.
  engine_init("Sounds and voices");
  write_pluck();
  pluck = sound_load(kSoundFile);
  loop = voice_play(pluck, false, false, true, 0.2, 1.0);
  audio_open(true, true, kRate, AUDIO_F32LSB);
  if (!audio_is_open()) printf("no audio device: %s\n", SDL_GetError());
  bind("Play Tone", '1', play_normal);
  bind("Play High Tone", '2', play_high);
  bind("Play Low Tone", '3', play_low);
  bind("Toggle Loop", 'l', toggle_loop);
  printf("keys: 1, 2, 3 play the tone; l starts or stops the loop\n");

  // Loop: the frame step runs the sweeps every 20 seconds.
  while (!engine_quit_requested()) engine_frame();

  // Tear-down: shutdown closes the device, then frees the voices and the sound.
  engine_shutdown();
}
