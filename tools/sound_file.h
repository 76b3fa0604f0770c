// Writing the engine's sound files: the frame count and the rate as two decimal lines,
// the channel byte ('S' for two channels, 'M' for one) and the samples as big-endian
// offset-binary 16-bit values (32768 is silence), interleaved by frame. The engine only
// reads this format; the converter, the tests and the benchmarks make files with it.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sound_file {

// The 16-bit value of a sample in [-1, 1]: (x + 1) * 32768 to the nearest, within 0..65535.
inline uint16_t encode_sample(double x) {
  double v = std::nearbyint((x + 1.0) * 32768.0);
  if (!(v >= 0)) return 0;
  return v > 65535 ? 65535 : static_cast<uint16_t>(v);
}

// The bytes of a sound file holding `values` (frames x channels, interleaved).
inline std::string encode(uint64_t rate, bool stereo, const std::vector<uint16_t>& values) {
  const uint64_t frames = values.size() / (stereo ? 2 : 1);
  std::string bytes = std::to_string(frames) + "\n" + std::to_string(rate) + "\n";
  bytes += stereo ? 'S' : 'M';
  bytes.reserve(bytes.size() + 2 * values.size());
  for (uint16_t v : values) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xFF);
  }
  return bytes;
}

}  // namespace sound_file
