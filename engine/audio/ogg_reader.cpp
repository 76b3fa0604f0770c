// Ogg Vorbis through libvorbisfile, Ogg Opus through libopusfile, both reading through
// the C standard library's streams.
#include "engine/audio/ogg_reader.h"

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <csetjmp>
#include <csignal>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/audio/audio.h"

namespace vorlath {

namespace {

// The first packet of an Ogg stream begins right after the first page's header: 27
// bytes and one byte per segment.
constexpr size_t kPageHeader = 27;

// libvorbis divides by sizes taken from the file without checking them in one of its
// residue decoders, so a hostile file can raise SIGFPE inside a decode. Every decode runs
// under this guard: such a fault ends that decode as bad data instead of the process.
// Outside a guarded decode the signal goes where it went before.
thread_local sigjmp_buf* t_decode_jump = nullptr;
struct sigaction previous_fpe_action;

void on_fpe(int signal, siginfo_t* info, void* context) {
  if (t_decode_jump) siglongjmp(*t_decode_jump, 1);
  if (previous_fpe_action.sa_flags & SA_SIGINFO) {
    if (previous_fpe_action.sa_sigaction) previous_fpe_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_fpe_action.sa_handler != SIG_DFL && previous_fpe_action.sa_handler != SIG_IGN) {
    previous_fpe_action.sa_handler(signal);
    return;
  }
  // The faulting instruction runs again on return, and then ends the process as usual.
  std::signal(signal, SIG_DFL);
}

void install_fpe_guard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action{};
    action.sa_sigaction = on_fpe;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous_fpe_action);
  });
}

// Runs one decoding call; false when it faulted (the decoder is then not to be used again
// but to be cleared).
template <typename Call>
bool guarded_decode(Call call) {
  sigjmp_buf jump;
  sigjmp_buf* const outer = t_decode_jump;
  if (sigsetjmp(jump, 1) != 0) {
    t_decode_jump = outer;
    return false;
  }
  t_decode_jump = &jump;
  call();
  t_decode_jump = outer;
  return true;
}

class VorbisReader final : public OggReader {
 public:
  ~VorbisReader() override {
    if (open_) ov_clear(&file_);
  }
  bool open(FILE* file, std::string* why) {
    install_fpe_guard();
    int status = ov_open_callbacks(file, &file_, nullptr, 0, OV_CALLBACKS_DEFAULT);
    if (status != 0) {
      fclose(file);
      *why = "not a readable Ogg Vorbis file";
      return false;
    }
    open_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1) {
      *why = "an Ogg Vorbis file without channels";
      return false;
    }
    channels_ = info->channels >= 2 ? 2 : 1;
    rate_ = info->rate > 0 ? static_cast<uint64_t>(info->rate) : 0;
    if (rate_ < SOUND_MIN_RATE || rate_ > SOUND_MAX_RATE) {
      *why = "an Ogg Vorbis file at an unplayable rate";
      return false;
    }
    return true;
  }
  uint64_t rate() const override { return rate_; }
  int channels() const override { return channels_; }
  int64_t total_frames() override {
    if (!ov_seekable(&file_)) return -1;
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    return total >= 0 ? total : -1;
  }
  int64_t read(float* left, float* right, int64_t count) override {
    for (;;) {
      float** pcm = nullptr;
      int section = 0;
      long got = OV_EFAULT;
      if (faulted_ || !guarded_decode([&] {
            got = ov_read_float(&file_, &pcm, static_cast<int>(std::min<int64_t>(count, 4096)),
                                &section);
          })) {
        faulted_ = true;
        got = OV_EFAULT;
      }
      if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
      if (got < 0) {
        error = "the Ogg Vorbis data turned bad";
        return -1;
      }
      if (got == 0) return 0;
      // A later link of a chained file may have other channels: the first one or two.
      vorbis_info* info = ov_info(&file_, section);
      const int have = info ? info->channels : 1;
      memcpy(left, pcm[0], static_cast<size_t>(got) * sizeof(float));
      if (channels_ == 2) {
        memcpy(right, pcm[have >= 2 ? 1 : 0], static_cast<size_t>(got) * sizeof(float));
      }
      return got;
    }
  }
  bool seek(uint64_t frame) override {
    int status = OV_EFAULT;
    if (faulted_ || !guarded_decode([&] {
          status = ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame));
        })) {
      faulted_ = true;
      status = OV_EFAULT;
    }
    if (status != 0) {
      error = "the Ogg Vorbis file cannot be seeked";
      return false;
    }
    return true;
  }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
  bool faulted_ = false;  // a decode faulted: the decoder's state is not to be trusted
  int channels_ = 1;
  uint64_t rate_ = 0;
};

// opusfile reads through these callbacks over a standard stream.
int opus_read(void* stream, unsigned char* buffer, int bytes) {
  size_t got = fread(buffer, 1, static_cast<size_t>(bytes), static_cast<FILE*>(stream));
  return ferror(static_cast<FILE*>(stream)) ? -1 : static_cast<int>(got);
}
int opus_seek(void* stream, opus_int64 offset, int whence) {
  return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence);
}
opus_int64 opus_tell(void* stream) { return ftello(static_cast<FILE*>(stream)); }
int opus_close(void* stream) { return fclose(static_cast<FILE*>(stream)); }
const OpusFileCallbacks kOpusCallbacks = {opus_read, opus_seek, opus_tell, opus_close};

class OpusReader final : public OggReader {
 public:
  ~OpusReader() override {
    if (file_) op_free(file_);
  }
  bool open(FILE* file, std::string* why) {
    int status = 0;
    file_ = op_open_callbacks(file, &kOpusCallbacks, nullptr, 0, &status);
    if (!file_) {
      fclose(file);
      *why = "not a readable Ogg Opus file";
      return false;
    }
    channels_ = op_channel_count(file_, -1) >= 2 ? 2 : 1;
    return true;
  }
  uint64_t rate() const override { return 48000; }
  int channels() const override { return channels_; }
  int64_t total_frames() override {
    if (!op_seekable(file_)) return -1;
    ogg_int64_t total = op_pcm_total(file_, -1);
    return total >= 0 ? total : -1;
  }
  int64_t read(float* left, float* right, int64_t count) override {
    const int want = static_cast<int>(std::min<int64_t>(count, kChunk));
    for (;;) {
      int got = channels_ == 2 ? op_read_float_stereo(file_, buffer_, 2 * want)
                               : op_read_float(file_, buffer_, want, nullptr);
      if (got == OP_HOLE) continue;
      if (got < 0) {
        error = "the Ogg Opus data turned bad";
        return -1;
      }
      // A later link with another channel count gives interleaved frames of its own: a
      // one-channel file reads only its first channel's values per frame.
      if (channels_ == 2) {
        for (int i = 0; i < got; ++i) {
          left[i] = buffer_[2 * i];
          right[i] = buffer_[2 * i + 1];
        }
      } else {
        int link_channels = std::max(1, op_channel_count(file_, -1));
        for (int i = 0; i < got; ++i) left[i] = buffer_[i * link_channels];
      }
      return got;
    }
  }
  bool seek(uint64_t frame) override {
    if (op_pcm_seek(file_, static_cast<ogg_int64_t>(frame)) != 0) {
      error = "the Ogg Opus file cannot be seeked";
      return false;
    }
    return true;
  }

 private:
  static constexpr int kChunk = 5760;  // 120 ms at 48 kHz, the longest Opus packet
  OggOpusFile* file_ = nullptr;
  int channels_ = 1;
  // Interleaved frames: op_read_float_stereo fills 2 * want floats, op_read_float at
  // most the `want` floats it is given, whatever the link's channel count.
  float buffer_[kChunk * 2] = {};
};

}  // namespace

SoundFileKind sound_file_kind(FILE* file) {
  unsigned char head[kPageHeader + 255 + 8] = {};
  // Only a file that can go back is looked into: a pipe is read as a sound file.
  long at = ftell(file);
  if (at < 0) return SoundFileKind::kEngine;
  size_t got = fread(head, 1, sizeof head, file);
  if (fseek(file, at, SEEK_SET) != 0) return SoundFileKind::kEngine;
  if (got < 4 || memcmp(head, "OggS", 4) != 0) return SoundFileKind::kEngine;
  if (got < kPageHeader + 8) return SoundFileKind::kOtherOgg;
  const size_t packet = kPageHeader + head[26];
  if (packet + 8 > got) return SoundFileKind::kOtherOgg;
  if (memcmp(head + packet, "\x01vorbis", 7) == 0) return SoundFileKind::kVorbis;
  if (memcmp(head + packet, "OpusHead", 8) == 0) return SoundFileKind::kOpus;
  return SoundFileKind::kOtherOgg;
}

std::unique_ptr<OggReader> ogg_reader_open(FILE* file, SoundFileKind kind, std::string* error) {
  if (kind == SoundFileKind::kVorbis) {
    auto reader = std::make_unique<VorbisReader>();
    if (reader->open(file, error)) return reader;
  } else if (kind == SoundFileKind::kOpus) {
    auto reader = std::make_unique<OpusReader>();
    if (reader->open(file, error)) return reader;
  } else {
    fclose(file);
    *error = kind == SoundFileKind::kOtherOgg
                 ? "an Ogg file cut inside its first page or of another codec than Vorbis and Opus"
                 : "not an Ogg Vorbis or Opus file";
  }
  return nullptr;
}

}  // namespace vorlath
