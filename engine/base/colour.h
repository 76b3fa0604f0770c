// RGBA colours. As one 32-bit value a colour holds red in the lowest byte and
// alpha in the highest, so 0xFFFFFFFF is opaque white.
#pragma once
#include <cstdint>

// Four 8-bit channels.
struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The colour packed in a 32-bit value (red lowest, alpha highest).
constexpr Colour colour_from_value(uint32_t v) {
  return Colour{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}
// The 32-bit value of a colour (red lowest, alpha highest).
constexpr uint32_t colour_value(Colour c) {
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}
