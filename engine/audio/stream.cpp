// Streams: an Ogg Vorbis or Opus file decoded ahead, a chunk at a time, on a thread of
// its own into a ring of a few hundred milliseconds that the stream's voice plays from;
// the thread sleeps until the voice has played a share of the ring and the mixer wakes
// it. Loop points, seeking, the position heard and the count of underruns.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/audio/audio_internal.h"
#include "engine/audio/ogg_reader.h"
#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/core/asset_file.h"

namespace {

// Frames decoded at a time, and what a seek decodes before the voice may play again.
constexpr uint64_t kChunkFrames = 4096;

// The decoder's side: the open file and where in it the next frame comes from.
struct Decoder {
  Sound* sound;
  SoundStream* stream;
  std::unique_ptr<OggReader> reader;
  uint64_t file_position = 0;  // the frame of the file read next
  bool reported = false;       // the one message about a file gone bad is out

  void fail(const std::string& why) {
    if (!reported) fprintf(stderr, "Vorlath: stream %s stopped: %s\n", sound->path, why.c_str());
    reported = true;
    stream->ended.store(true, std::memory_order_release);
  }

  // Decodes up to `room` frames into the ring; false once nothing more will come.
  bool decode_chunk(uint64_t room) {
    SoundStream* s = stream;
    const uint64_t written = s->written.load(std::memory_order_relaxed);
    const uint64_t slot = written % s->frames;
    uint64_t count = std::min({room, kChunkFrames, s->frames - slot});
    const uint64_t loop_end = s->loop_end.load(std::memory_order_relaxed);
    if (s->looping && file_position >= loop_end) {
      if (!wrap()) return false;
    }
    if (s->looping) count = std::min(count, loop_end - file_position);
    int64_t got = reader->read(s->left + slot, s->right ? s->right + slot : nullptr,
                               static_cast<int64_t>(count));
    if (got < 0) {
      fail(reader->error);
      return false;
    }
    if (got == 0) {
      // The end of the file: a looping stream starts its loop again, unless the loop
      // gave nothing at all.
      if (!s->looping || file_position == s->loop_start) {
        s->ended.store(true, std::memory_order_release);
        return false;
      }
      return wrap();
    }
    file_position += static_cast<uint64_t>(got);
    s->written.store(written + static_cast<uint64_t>(got), std::memory_order_release);
    return true;
  }

  bool wrap() {
    if (!reader->seek(stream->loop_start)) {
      fail(reader->error);
      return false;
    }
    file_position = stream->loop_start;
    return true;
  }

  // Serves a seek: the ring starts again at the target with a first chunk in it.
  void serve_seek(uint64_t generation) {
    SoundStream* s = stream;
    const uint64_t target = s->seek_target.load(std::memory_order_relaxed);
    s->written.store(0, std::memory_order_relaxed);
    s->consumed.store(0, std::memory_order_relaxed);
    s->ended.store(false, std::memory_order_relaxed);
    s->origin.store(target, std::memory_order_relaxed);
    if (reader->seek(target)) {
      file_position = target;
      decode_chunk(kChunkFrames);
    } else {
      fail(reader->error);
    }
    s->seek_served.store(generation, std::memory_order_release);
  }

  // Waits on the semaphore until posted: by the mixer once `consumed` has reached
  // `wake_at` (UINT64_MAX: never), or by a seek, a hold let go or quitting.
  void sleep_until(uint64_t wake_at) {
    SoundStream* s = stream;
    s->wake_at.store(wake_at, std::memory_order_relaxed);
    s->asleep.store(true, std::memory_order_seq_cst);
    // The voice may have got there already; whoever lowers `asleep` first decides
    // whether the semaphore is posted.
    if (s->consumed.load(std::memory_order_seq_cst) >= wake_at &&
        s->asleep.exchange(false, std::memory_order_seq_cst))
      return;
    SDL_SemWait(s->wake);
    s->asleep.store(false, std::memory_order_relaxed);
    s->wake_ups.fetch_add(1, std::memory_order_relaxed);
  }

  void run() {
    SoundStream* s = stream;
    const uint64_t share = s->frames / kStreamRefillShare;
    uint64_t served = 0;
    bool filling = true;  // decoding until the ring is full, once it had a share free
    while (!s->quit.load(std::memory_order_acquire)) {
      const uint64_t requested = s->seek_requested.load(std::memory_order_acquire);
      const bool held = s->held.load(std::memory_order_acquire);
      if (requested != served && !held) {
        serve_seek(requested);
        served = requested;
        filling = true;
        continue;
      }
      if (held || requested != served || s->ended.load(std::memory_order_relaxed)) {
        sleep_until(UINT64_MAX);
        continue;
      }
      // A voice faster than one frame of the file per output frame can pass the last
      // decoded frame during an underrun: then nothing is ahead, and the frames it
      // skipped are decoded and never read.
      const uint64_t written = s->written.load(std::memory_order_relaxed);
      const uint64_t consumed = s->consumed.load(std::memory_order_acquire);
      const uint64_t ahead = written > consumed ? written - consumed : 0;
      const uint64_t room = s->frames - std::min(ahead, s->frames);
      if (room >= share) filling = true;
      if (!filling || room == 0) {
        // Full (or topped up after a stray wake-up): back when a share has been played.
        filling = false;
        sleep_until(written - s->frames + share);
        continue;
      }
      decode_chunk(room);
    }
  }
};

int decoder_thread(void* data) {
  // The decoder feeds the audio device, whose own thread SDL runs at the highest
  // priority: woken on a busy machine, it must run before the voice reaches the end of
  // what is decoded. Where the system refuses, it runs at the usual priority.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  std::unique_ptr<Decoder> decoder(static_cast<Decoder*>(data));
  Sound* sound = decoder->sound;
  SoundStream* s = decoder->stream;
  std::string why;
  AssetLookup lookup = AssetLookup::kMissing;
  FILE* file = asset_open(sound->path, &lookup);
  if (!file) {
    why = "the file does not open";
  } else {
    SoundFileKind kind = sound_file_kind(file);
    if (kind == SoundFileKind::kEngine) {
      fclose(file);
      why = "streams play Ogg Vorbis and Opus files";
    } else {
      decoder->reader = ogg_reader_open(file, kind, &why);
    }
  }
  if (!decoder->reader) {
    if (lookup != AssetLookup::kRefused)  // a refused file has been named already
      fprintf(stderr, "Vorlath: stream %s not opened: %s\n", sound->path, why.c_str());
    s->ended.store(true, std::memory_order_relaxed);
    sound->loaded.store(true, std::memory_order_release);  // failed: no samples
    return 0;
  }
  OggReader& reader = *decoder->reader;
  const int64_t total = reader.total_frames();
  uint64_t loop_end = s->loop_end.load(std::memory_order_relaxed);
  if (total >= 0 && (loop_end == 0 || loop_end > static_cast<uint64_t>(total)))
    loop_end = static_cast<uint64_t>(total);
  if (loop_end == 0) loop_end = UINT64_MAX;  // unknown length: loop at the end of the file
  s->loop_end.store(loop_end, std::memory_order_relaxed);
  if (s->loop_start >= loop_end) s->loop_start = 0;
  s->frames = stream_buffer_frames(reader.rate());
  s->left = static_cast<float*>(mem_alloc(s->frames * sizeof(float)));
  if (reader.channels() == 2) s->right = static_cast<float*>(mem_alloc(s->frames * sizeof(float)));
  sound->left = s->left;
  sound->right = s->right;
  sound->rate = reader.rate();
  sound->frames = total > 0 ? static_cast<uint64_t>(total) : 0;
  sound->loaded.store(true, std::memory_order_release);
  decoder->run();
  return 0;
}

SoundStream* stream_of(const Sound* sound) { return sound ? sound->stream : nullptr; }

}  // namespace

Sound* sound_stream(const char* path, bool looping, uint64_t loop_start, uint64_t loop_end) {
  if (!path) return nullptr;
  Sound* sound = new (mem_alloc(sizeof(Sound))) Sound();
  sound->path = string_dup(path);
  SoundStream* s = new (mem_alloc(sizeof(SoundStream))) SoundStream();
  s->looping = looping;
  s->loop_start = loop_start;
  s->loop_end.store(loop_end, std::memory_order_relaxed);
  sound->stream = s;
  s->wake = SDL_CreateSemaphore(0);
  Decoder* decoder = new Decoder{sound, s, nullptr};
  s->thread = s->wake ? SDL_CreateThread(decoder_thread, "Audio Stream Decoder", decoder) : nullptr;
  if (!s->thread) {
    delete decoder;
    fprintf(stderr, "Vorlath: stream %s not opened: no thread for it\n", path);
    sound->loaded.store(true, std::memory_order_release);
  }
  ptrlist_append(&audio.sounds, sound);
  return sound;
}

void vorlath::sound_stream_close(Sound* sound) {
  SoundStream* s = stream_of(sound);
  if (!s) return;
  s->quit.store(true, std::memory_order_release);
  if (s->thread) {
    SDL_SemPost(s->wake);
    SDL_WaitThread(s->thread, nullptr);
  }
  if (s->wake) SDL_DestroySemaphore(s->wake);
  free(s->left);
  free(s->right);
  s->~SoundStream();
  free(s);
  sound->stream = nullptr;
}

void vorlath::sound_stream_hold(Sound* sound, bool held) {
  SoundStream* s = stream_of(sound);
  if (!s) return;
  s->held.store(held, std::memory_order_release);
  if (!held && s->wake) SDL_SemPost(s->wake);
}

void sound_stream_seek(Sound* sound, uint64_t frame) {
  SoundStream* s = stream_of(sound);
  if (!s) return;
  SDL_LockAudio();
  s->seek_target.store(frame, std::memory_order_relaxed);
  s->seek_requested.fetch_add(1, std::memory_order_release);
  for (uint64_t i = 0; i < audio.voices.count; ++i) {
    Voice* voice = ptrlist_at<Voice>(audio.voices, i);
    if (voice->sound == sound) voice->fraction = 0;
  }
  SDL_UnlockAudio();
  if (s->wake) SDL_SemPost(s->wake);
}

uint64_t sound_stream_position(const Sound* sound) {
  const SoundStream* s = stream_of(sound);
  if (!s) return 0;
  if (s->seek_requested.load(std::memory_order_acquire) !=
      s->seek_served.load(std::memory_order_acquire))
    return s->seek_target.load(std::memory_order_relaxed);
  const uint64_t count = s->consumed.load(std::memory_order_acquire);
  const uint64_t origin = s->origin.load(std::memory_order_relaxed);
  const uint64_t loop_end = s->loop_end.load(std::memory_order_relaxed);
  if (!s->looping || loop_end == UINT64_MAX || loop_end <= s->loop_start) return origin + count;
  const uint64_t first = origin < loop_end ? loop_end - origin : 0;
  if (count < first) return origin + count;
  return s->loop_start + (count - first) % (loop_end - s->loop_start);
}

uint64_t sound_stream_underruns(const Sound* sound) {
  const SoundStream* s = stream_of(sound);
  return s ? s->underruns.load(std::memory_order_relaxed) : 0;
}

uint64_t sound_stream_buffer_bytes(const Sound* sound) {
  const SoundStream* s = stream_of(sound);
  if (!s || !sound->loaded.load(std::memory_order_acquire)) return 0;
  return s->frames * sizeof(float) * ((s->left ? 1 : 0) + (s->right ? 1 : 0));
}
