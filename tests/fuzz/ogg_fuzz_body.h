// The body of the Ogg Vorbis and Opus fuzz targets. Ogg pages carry a checksum that a
// mutated input would almost never match, so every page's checksum is set right first:
// the decoders then see the mutations instead of dropping the pages. The input goes to a
// file, which is read whole by the loader's own code on this thread and played for one
// callback, and read again in chunks with a seek to its middle and back, as a stream's
// decoder reads it. Sample counts must stay within what the loader allows.
// The seed corpora are short files written with tools/ogg_encode.h.
#pragma once
#include <ogg/ogg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/audio/ogg_reader.h"
#include "tests/fuzz/sound_load.h"

namespace ogg_fuzz {

// Sets the checksum of every whole page in the bytes, as libogg computes it.
inline void fix_checksums(std::string* bytes) {
  size_t at = 0;
  while (at + 27 <= bytes->size() && memcmp(bytes->data() + at, "OggS", 4) == 0) {
    unsigned char* page = reinterpret_cast<unsigned char*>(bytes->data() + at);
    const size_t segments = page[26];
    if (at + 27 + segments > bytes->size()) return;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    const size_t length = 27 + segments + body;
    if (at + length > bytes->size()) return;
    ogg_page view{page, static_cast<long>(27 + segments), page + 27 + segments,
                  static_cast<long>(body)};
    ogg_page_checksum_set(&view);
    at += length;
  }
}

// Each target starts from its own seed corpus (corpus/vorbis, corpus/opus).
inline int run(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fix_checksums(&bytes);
  const std::string& path =
      fuzz_sound::write_scratch("vorlath-ogg-fuzz", bytes.data(), bytes.size());
  fuzz_sound::load_and_play(path, nullptr);

  // As a stream's decoder reads: chunks, a seek to the middle, a seek back.
  FILE* again = fopen(path.c_str(), "rb");
  if (!again) abort();
  std::string why;
  SoundFileKind kind = sound_file_kind(again);
  if (kind == SoundFileKind::kEngine) {
    fclose(again);
    return 0;
  }
  std::unique_ptr<OggReader> reader = ogg_reader_open(again, kind, &why);
  if (!reader) return 0;
  std::vector<float> left(4096), right(4096);
  uint64_t frames = 0;
  for (int chunks = 0; chunks < 4096; ++chunks) {
    int64_t got = reader->read(left.data(), right.data(), 4096);
    if (got <= 0) break;
    if (got > 4096) abort();
    frames += static_cast<uint64_t>(got);
  }
  if (reader->seek(frames / 2)) reader->read(left.data(), right.data(), 4096);
  if (reader->seek(0)) reader->read(left.data(), right.data(), 4096);
  return 0;
}

}  // namespace ogg_fuzz
