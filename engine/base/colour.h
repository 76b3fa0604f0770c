// RGBA colours. As one 32-bit value a colour holds red in the lowest byte and
// alpha in the highest, so 0xFFFFFFFF is opaque white. Raw pixels for
// texture_from_pixels are the other way round, 0xRRGGBBAA; colour_rgba and
// colour_pixel_rgba build each form from its four channels.
#pragma once
#include <cstdint>

// Four 8-bit channels.
struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 0;  // red, green, blue, alpha (255 opaque)
  friend bool operator==(const Colour&, const Colour&) = default;  // all four channels equal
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

// Red, green, blue and alpha (0 to 255) as one value with red in the lowest byte: the
// form texture_from_text, engine_set_clear_colour, engine_set_logical_size's bars and
// debug_set_colour take. colour_rgba(255, 64, 0, 255) is 0xFF0040FF.
constexpr uint32_t colour_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return colour_value(Colour{r, g, b, a});
}
// Red, green, blue and alpha (0 to 255) as one pixel of texture_from_pixels with alpha:
// 0xRRGGBBAA, red in the highest byte. colour_pixel_rgba(255, 64, 0, 255) is 0xFF4000FF.
constexpr uint32_t colour_pixel_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}
