// Reading Ogg Vorbis and Ogg Opus files: telling them from the engine's own sound files
// by their first bytes, and decoding them a chunk at a time into float samples, one or
// two channels, with sample-exact seeking. Used by the whole-sound loader and by streams.
// Engine code only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vorlath {

// What the first bytes of a file say it holds: an Ogg file ("OggS") is never read as
// the engine's own format, even when it is cut short or holds another codec (kOtherOgg).
enum class SoundFileKind { kEngine, kVorbis, kOpus, kOtherOgg };

// The kind of the file open at `file` (read from its start; the position is restored).
SoundFileKind sound_file_kind(FILE* file);

// A decoder open on one Ogg Vorbis or Opus file. Not thread-safe: one thread at a time.
class OggReader {
 public:
  virtual ~OggReader() = default;
  // Frames per second of the decoded samples (48000 for every Opus file).
  virtual uint64_t rate() const = 0;
  // 1 or 2: files of more channels give their first two (Vorbis) or a stereo mix (Opus).
  virtual int channels() const = 0;
  // Frames the file says it holds, or -1 when it does not say (or cannot be seeked).
  virtual int64_t total_frames() = 0;
  // Decodes up to `count` frames into left (and right, for two channels); the number
  // decoded, 0 at the end of the file, or negative for a file that turned bad (`error`
  // then says how).
  virtual int64_t read(float* left, float* right, int64_t count) = 0;
  // Moves to the frame (sample-exact); false when the file cannot be seeked there.
  virtual bool seek(uint64_t frame) = 0;

  std::string error;  // why the last open, read or seek failed
};

// Opens `file` (which the reader then owns and closes) as the given kind. None, with
// `*error` set to one line, when the file is not a playable Ogg file of that kind.
std::unique_ptr<OggReader> ogg_reader_open(FILE* file, SoundFileKind kind, std::string* error);

}  // namespace vorlath
