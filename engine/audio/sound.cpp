// Sound files: loading on a detached thread per path, decoding in blocks, the cache by
// path and the sweep of unused sounds.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/audio/ogg_reader.h"
#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/core/asset_file.h"
#include "engine/core/engine_internal.h"

namespace {

// Frames decoded per read; the byte block holds this many two-channel frames.
constexpr uint64_t kBlockFrames = 16384;
// Sample arrays of a file whose size is unknown (a pipe) start this long and double.
constexpr uint64_t kFirstCapacity = 65536;

// What the loader produces; moved into the Sound only when the whole file is read.
struct Decoded {
  float* left = nullptr;
  float* right = nullptr;
  uint64_t frames = 0;
  uint64_t rate = 0;
  uint64_t capacity = 0;  // frames the arrays can hold

  void grow(uint64_t wanted) {
    // The byte count is at most 4 * (2^32 - 1) + 4 and cannot overflow 64 bits.
    uint64_t bytes = std::max<uint64_t>(wanted, 1) * sizeof(float);
    left = static_cast<float*>(mem_realloc(left, bytes));
    if (right) right = static_cast<float*>(mem_realloc(right, bytes));
    capacity = wanted;
  }
  void release() {
    free(left);
    free(right);
    left = right = nullptr;
  }
};

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a header line as "%u" reads it: white space, an optional '+', then the decimal
// digits, below 2^32; whatever follows them on the line (a carriage return, a word) is
// ignored. False for a line without such a number.
bool read_number_line(FILE* file, uint64_t* number) {
  char* line = nullptr;
  if (!string_read_until(file, &line, '\n')) return false;
  const char* p = line;
  while (blank(*p)) ++p;
  if (*p == '+') ++p;
  uint64_t value = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9' && value <= UINT32_MAX; ++p) value = value * 10 + (*p - '0');
  const bool good = p > digits && value <= UINT32_MAX;
  free(line);
  *number = value;
  return good;
}

// Bytes left in the file after the current position, or -1 when that is not known.
int64_t bytes_left(FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  long at = ftell(file);
  if (at < 0) return -1;
  return std::max<int64_t>(0, static_cast<int64_t>(info.st_size) - at);
}

// Decodes `count` whole frames from big-endian byte pairs into the arrays at `first`.
void decode_frames(const uint8_t* bytes, uint64_t count, bool stereo, float* left,
                   float* right) {
  constexpr float kScale = 1.0f / 32768.0f;
  if (stereo) {
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + 4 * i;
      left[i] = static_cast<float>((p[0] << 8 | p[1]) - 32768) * kScale;
      right[i] = static_cast<float>((p[2] << 8 | p[3]) - 32768) * kScale;
    }
  } else {
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + 2 * i;
      left[i] = static_cast<float>((p[0] << 8 | p[1]) - 32768) * kScale;
    }
  }
}

// Reads the sample data after the channel byte. False when the file holds far fewer
// samples than its header promises (more than kSoundShortfallLimit bytes short).
bool read_samples(FILE* file, bool stereo, Decoded* out) {
  const uint64_t frame_bytes = stereo ? 4 : 2;
  const uint64_t wanted_bytes = out->frames * frame_bytes;
  int64_t on_disk = bytes_left(file);
  if (on_disk >= 0 && wanted_bytes > static_cast<uint64_t>(on_disk) + kSoundShortfallLimit)
    return false;
  // A regular file has been checked: its arrays are allocated once. Of a stream of
  // unknown length only what arrives is held, so its header cannot demand memory.
  if (stereo) out->right = static_cast<float*>(mem_realloc(nullptr, sizeof(float)));
  out->grow(on_disk >= 0 ? out->frames : std::min(out->frames, kFirstCapacity));

  uint8_t* block = static_cast<uint8_t*>(mem_realloc(nullptr, kBlockFrames * 4));
  uint64_t done = 0;        // whole frames decoded
  const uint8_t* cut = nullptr;  // bytes of a frame cut short by the end of the file
  uint64_t cut_bytes = 0;
  while (done < out->frames) {
    uint64_t count = std::min(kBlockFrames, out->frames - done);
    size_t got = fread(block, 1, count * frame_bytes, file);
    uint64_t whole = got / frame_bytes;
    if (done + whole > out->capacity) out->grow(std::min(out->frames, 2 * (done + whole)));
    decode_frames(block, whole, stereo, out->left + done, stereo ? out->right + done : nullptr);
    done += whole;
    if (got < count * frame_bytes) {
      cut = block + whole * frame_bytes;
      cut_bytes = got - whole * frame_bytes;
      break;
    }
  }
  bool complete = true;
  if (done < out->frames) {
    complete = wanted_bytes - (done * frame_bytes + cut_bytes) <= kSoundShortfallLimit;
    if (complete) {
      if (out->capacity < out->frames) out->grow(out->frames);
      // The frame cut short keeps the bytes it has; every later byte reads as -1.
      int b[4] = {-1, -1, -1, -1};
      for (uint64_t i = 0; i < cut_bytes; ++i) b[i] = cut[i];
      out->left[done] = sound_decode_sample(b[0], b[1]);
      if (stereo) out->right[done] = sound_decode_sample(b[2], b[3]);
      const float missing = sound_decode_sample(-1, -1);
      std::fill(out->left + done + 1, out->left + out->frames, missing);
      if (stereo) std::fill(out->right + done + 1, out->right + out->frames, missing);
    }
  }
  free(block);
  return complete;
}

// An Ogg file decodes to at most this many frames per byte of the file (silence in Opus
// comes to about 2,000), and to at most kOggMaxFrames: a small hostile file cannot ask for
// unbounded memory.
constexpr uint64_t kOggFramesPerByte = 4096;
constexpr uint64_t kOggMaxFrames = uint64_t{1} << 28;

// Decodes a whole Ogg Vorbis or Opus file; false (with one message) when it cannot.
bool decode_ogg(const char* path, FILE* file, SoundFileKind kind, Decoded* out) {
  int64_t size = bytes_left(file);
  std::string why;
  std::unique_ptr<OggReader> reader = ogg_reader_open(file, kind, &why);
  bool good = reader != nullptr;
  if (good) {
    const uint64_t limit = std::min(
        kOggMaxFrames, (size >= 0 ? static_cast<uint64_t>(size) : 0) * kOggFramesPerByte + 65536);
    out->rate = reader->rate();
    if (reader->channels() == 2) out->right = static_cast<float*>(mem_realloc(nullptr, sizeof(float)));
    int64_t total = reader->total_frames();
    out->grow(total > 0 ? std::min<uint64_t>(static_cast<uint64_t>(total), limit) : kFirstCapacity);
    for (;;) {
      if (out->frames == out->capacity) {
        if (out->capacity >= limit) {
          why = "it decodes to more samples than its size allows";
          good = false;
          break;
        }
        out->grow(std::min(limit, 2 * out->capacity));
      }
      int64_t got = reader->read(out->left + out->frames,
                                 out->right ? out->right + out->frames : nullptr,
                                 static_cast<int64_t>(out->capacity - out->frames));
      if (got == 0) break;
      if (got < 0) {
        why = reader->error;
        good = false;
        break;
      }
      out->frames += static_cast<uint64_t>(got);
    }
  }
  if (!good) fprintf(stderr, "Vorlath: sound %s not loaded: %s\n", path, why.c_str());
  return good;
}

}  // namespace

namespace {

// Reads the whole file; false (with nothing held) when it is not a sound file.
bool decode_file(const char* path, Decoded* out) {
  FILE* file = asset_open(path);  // a refused one has been named on stderr
  if (!file) return false;
  const SoundFileKind kind = sound_file_kind(file);
  if (kind != SoundFileKind::kEngine) {  // any Ogg file: played, or named on stderr
    bool good = decode_ogg(path, file, kind, out);  // the reader has closed the file
    if (!good) out->release();
    return good;
  }
  bool good = read_number_line(file, &out->frames) && read_number_line(file, &out->rate) &&
              out->rate >= SOUND_MIN_RATE && out->rate <= SOUND_MAX_RATE;
  if (good) {
    bool stereo = fgetc(file) == 'S';
    good = read_samples(file, stereo, out);
  }
  fclose(file);
  if (!good) out->release();
  return good;
}

bool used_by_a_voice(const Sound* sound) {
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    if (ptrlist_at<Voice>(audio.voices, i)->sound == sound) return true;
  }
  return false;
}

// How long destroying a sound waits for its loader thread; shutdown waits this long for
// all of them together. A loader still reading then finishes on its own and frees the
// sound itself.
constexpr uint64_t kLoaderWaitMs = 2000;

// Sounds whose destroyer stopped waiting for their loader; each is freed by its loader
// as it finishes. The loader publishes `loaded` under the same lock, so exactly one of
// the two frees a sound. Never destroyed: a loader may finish while the process ends.
struct Abandoned {
  std::mutex lock;
  std::vector<Sound*> sounds;
};
Abandoned& abandoned() {
  static Abandoned* const list = new Abandoned;
  return *list;
}

void free_sound(Sound* sound) {
  free(sound->left);
  free(sound->right);
  free(sound->path);
  sound->~Sound();
  free(sound);
}

// Waits until the loader has finished or the deadline (SDL ticks) has passed; false when
// the sound has been handed to its loader instead, to be freed by it.
bool wait_for_loader(Sound* sound, uint64_t deadline) {
  while (!sound->loaded.load(std::memory_order_acquire)) {
    if (SDL_GetTicks64() >= deadline) {
      std::lock_guard<std::mutex> lock(abandoned().lock);
      if (sound->loaded.load(std::memory_order_acquire)) return true;
      abandoned().sounds.push_back(sound);
      return false;
    }
    SDL_Delay(1);
  }
  return true;
}

}  // namespace

int vorlath::sound_read_file(void* data) {
  Sound* sound = static_cast<Sound*>(data);
  Decoded decoded;
  if (decode_file(sound->path, &decoded)) {
    sound->left = decoded.left;
    sound->right = decoded.right;
    sound->frames = decoded.frames;
    sound->rate = decoded.rate;
  } else {
    sound->left = sound->right = nullptr;
    sound->frames = sound->rate = 0;
  }
  Abandoned& given_up = abandoned();
  std::lock_guard<std::mutex> lock(given_up.lock);
  sound->loaded.store(true, std::memory_order_release);
  auto found = std::find(given_up.sounds.begin(), given_up.sounds.end(), sound);
  if (found != given_up.sounds.end()) {
    given_up.sounds.erase(found);
    free_sound(sound);
  }
  return 0;
}

Sound* sound_load(const char* path) {
  if (!path) return nullptr;
  for (uint64_t i = 0; i < audio.sounds.count; ++i) {
    Sound* known = ptrlist_at<Sound>(audio.sounds, i);
    if (string_equal(known->path, path)) return known;
  }
  Sound* sound = new (mem_alloc(sizeof(Sound))) Sound();
  sound->path = string_dup(path);
  SDL_Thread* loader = SDL_CreateThread(sound_read_file, "Audio File Loader", sound);
  if (loader) {
    SDL_DetachThread(loader);
  } else {
    sound->loaded.store(true, std::memory_order_release);  // a failed load
  }
  ptrlist_append(&audio.sounds, sound);
  return sound;
}

void sound_keep(Sound* sound) {
  if (sound && sound->keep_count < UINT32_MAX) ++sound->keep_count;
}

void sound_release(Sound* sound) {
  if (sound && sound->keep_count > 0) --sound->keep_count;
}

void vorlath::sound_destroy(Sound* sound) {
  sound_destroy_by(sound, SDL_GetTicks64() + kLoaderWaitMs);
}

void vorlath::sounds_destroy_all(void) {
  const uint64_t deadline = SDL_GetTicks64() + kLoaderWaitMs;
  while (audio.sounds.count) sound_destroy_by(ptrlist_at<Sound>(audio.sounds, 0), deadline);
}

void vorlath::sound_destroy_by(Sound* sound, uint64_t deadline) {
  if (!sound) return;
  ptrlist_remove(&audio.sounds, sound);
  // Voices still playing it lose their sound (and go silent) under the audio lock: once
  // this thread holds it, the mixer is not in the middle of reading the samples, and it
  // never sees the sound again. The mixer itself takes no lock.
  if (used_by_a_voice(sound)) {
    SDL_LockAudio();
    for (uint64_t i = 0; i < audio.voices.count; ++i) {
      Voice* voice = ptrlist_at<Voice>(audio.voices, i);
      if (voice->sound == sound) voice->sound = nullptr;
    }
    SDL_UnlockAudio();
  }
  if (sound->stream) {
    // The decoder thread looks for its quit flag between chunks and is joined; the ring
    // that left and right point into goes with it.
    sound_stream_close(sound);
    sound->left = sound->right = nullptr;
  } else if (!wait_for_loader(sound, deadline)) {
    return;  // its loader frees it
  }
  free_sound(sound);
}

void vorlath::sounds_sweep(void) {
  for (uint64_t i = 0; i < audio.sounds.count;) {
    Sound* sound = ptrlist_at<Sound>(audio.sounds, i);
    // Kept sounds stay; so do sounds still loading, for a later sweep, so that the frame
    // step never waits for a file.
    if (sound->keep_count != 0 || !sound->loaded.load(std::memory_order_acquire) ||
        used_by_a_voice(sound)) {
      ++i;
    } else {
      sound_destroy(sound);  // the next sound moves into slot i
    }
  }
}
