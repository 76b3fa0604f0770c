// sound_convert: turns a WAV file into the engine's sound file, at the WAV's own rate,
// and a sound file, an Ogg Vorbis or an Ogg Opus file into a 16-bit WAV for listening.
// Which way it goes follows from the input: a WAV starts with "RIFF", anything else is
// read as the engine reads sounds (which tells Ogg files by their first bytes).
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tools/sound_file.h"

namespace {

const char* const kUsage =
    "usage: sound_convert INPUT OUTPUT\n"
    "  INPUT a WAV file (8/16/32-bit integer or float, one or two channels):\n"
    "        OUTPUT becomes a sound file for sound_load, at the WAV's own rate\n"
    "  INPUT a sound file, Ogg Vorbis or Ogg Opus: OUTPUT becomes a 16-bit WAV of it\n";

bool starts_with_riff(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char head[4] = {};
  bool riff = fread(head, 1, 4, file) == 4 && memcmp(head, "RIFF", 4) == 0;
  fclose(file);
  return riff;
}

bool write_bytes(const char* path, const std::string& bytes) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

int wav_to_sound(const char* in, const char* out) {
  SDL_AudioSpec spec;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  if (!SDL_LoadWAV(in, &spec, &data, &length)) {
    fprintf(stderr, "sound_convert: cannot read %s: %s\n", in, SDL_GetError());
    return 1;
  }
  // The engine does not play a sound file at a rate outside its range: none is made.
  if (spec.freq < static_cast<int>(SOUND_MIN_RATE) || spec.freq > static_cast<int>(SOUND_MAX_RATE)) {
    fprintf(stderr, "sound_convert: %s is at %d Hz; sound files hold %d to %d Hz\n", in,
            spec.freq, static_cast<int>(SOUND_MIN_RATE), static_cast<int>(SOUND_MAX_RATE));
    SDL_FreeWAV(data);
    return 1;
  }
  // Every WAV becomes floats at its own rate; more than two channels are mixed to two.
  const int channels = spec.channels >= 2 ? 2 : 1;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                        static_cast<uint8_t>(channels), spec.freq) < 0) {
    fprintf(stderr, "sound_convert: cannot convert %s: %s\n", in, SDL_GetError());
    SDL_FreeWAV(data);
    return 1;
  }
  std::vector<uint8_t> work(static_cast<size_t>(length) * cvt.len_mult);
  memcpy(work.data(), data, length);
  SDL_FreeWAV(data);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    fprintf(stderr, "sound_convert: cannot convert %s: %s\n", in, SDL_GetError());
    return 1;
  }
  const size_t samples = static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len) / sizeof(float);
  std::vector<uint16_t> values(samples - samples % channels);
  for (size_t i = 0; i < values.size(); ++i) {
    float x;
    memcpy(&x, work.data() + i * sizeof(float), sizeof x);
    values[i] = sound_file::encode_sample(x);
  }
  if (!write_bytes(out, sound_file::encode(static_cast<uint64_t>(spec.freq), channels == 2, values))) {
    fprintf(stderr, "sound_convert: cannot write %s\n", out);
    return 1;
  }
  printf("%s: %zu frames at %d Hz, %s\n", out, values.size() / channels, spec.freq,
         channels == 2 ? "two channels" : "one channel");
  return 0;
}

void put_le(std::string* bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) *bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

int sound_to_wav(const char* in, const char* out) {
  Sound sound;
  std::string path = in;
  sound.path = path.data();
  sound_read_file(&sound);  // the engine's own decoder, run here on this thread
  if (!sound.left) {
    fprintf(stderr, "sound_convert: %s is neither a WAV nor a sound file (nor Ogg Vorbis or Opus)\n", in);
    return 1;
  }
  const int channels = sound.right ? 2 : 1;
  const uint64_t data_bytes = sound.frames * channels * 2;
  if (data_bytes > 0xFFFFFFFFull - 36 || sound.rate > 0xFFFFFFFFull / 4) {
    fprintf(stderr, "sound_convert: %s is too long for a WAV file\n", in);
    free(sound.left);
    free(sound.right);
    return 1;
  }
  std::string bytes = "RIFF";
  put_le(&bytes, static_cast<uint32_t>(36 + data_bytes), 4);
  bytes += "WAVEfmt ";
  put_le(&bytes, 16, 4);
  put_le(&bytes, 1, 2);  // PCM
  put_le(&bytes, static_cast<uint32_t>(channels), 2);
  put_le(&bytes, static_cast<uint32_t>(sound.rate), 4);
  put_le(&bytes, static_cast<uint32_t>(sound.rate * channels * 2), 4);
  put_le(&bytes, static_cast<uint32_t>(channels * 2), 2);
  put_le(&bytes, 16, 2);
  bytes += "data";
  put_le(&bytes, static_cast<uint32_t>(data_bytes), 4);
  for (uint64_t f = 0; f < sound.frames; ++f) {
    for (const float* channel : {sound.left, sound.right}) {
      if (!channel) continue;
      // Samples are whole steps of 1/32768; what a short file pads with lies below -1.
      // Decoded Ogg samples may reach past full scale: they are clipped.
      double v = std::nearbyint(static_cast<double>(channel[f]) * 32768.0);
      v = v != v ? 0 : (v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
      put_le(&bytes, static_cast<uint32_t>(static_cast<int32_t>(v)), 2);
    }
  }
  free(sound.left);
  free(sound.right);
  if (!write_bytes(out, bytes)) {
    fprintf(stderr, "sound_convert: cannot write %s\n", out);
    return 1;
  }
  printf("%s: %llu frames at %llu Hz, %s\n", out, static_cast<unsigned long long>(sound.frames),
         static_cast<unsigned long long>(sound.rate), channels == 2 ? "two channels" : "one channel");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs(kUsage, argc == 2 && strcmp(argv[1], "--help") == 0 ? stdout : stderr);
    return argc == 2 && strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  return starts_with_riff(argv[1]) ? wav_to_sound(argv[1], argv[2]) : sound_to_wav(argv[1], argv[2]);
}
