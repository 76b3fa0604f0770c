// Reading a recording's bytes in tests that rebuild one: where its header part ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/replay/replay_file.h"

namespace vt {

// The offset of the first block of a well-formed recording: past the magic word, the
// format, and the header part (its tag, varint length, bytes and CRC-32).
inline size_t replay_blocks_offset(const std::string& file) {
  size_t at = vorlath::kReplayMagicSize + 5;
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = static_cast<uint8_t>(file[at++]);
    length |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) break;
  }
  return at + length + 4;
}

}  // namespace vt
