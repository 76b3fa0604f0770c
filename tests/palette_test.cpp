// The colours of a GIF frame: a picture of at most 256 colours keeps every one exactly;
// a richer one keeps its flat areas' colours exactly and the rest close.
#include "engine/core/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// What the indices give back, pixel by pixel.
std::vector<uint32_t> shown(const PaletteChoice& choice, const std::vector<uint8_t>& indices) {
  std::vector<uint32_t> out;
  for (uint8_t i : indices) out.push_back(choice.colours[i]);
  return out;
}

TEST(Palette, APictureOfAtMost256ColoursKeepsThemAll) {
  for (uint32_t colours : {1u, 2u, 255u, 256u}) {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 1000; ++i) pixels.push_back((i * 7919u % colours) * 0x010101u);
    Quantiser quantiser;
    PaletteChoice choice;
    std::vector<uint8_t> indices(pixels.size());
    quantiser.choose(pixels.data(), pixels.size(), &choice, indices.data());
    EXPECT_EQ(choice.count, static_cast<int>(colours));
    EXPECT_EQ(shown(choice, indices), pixels) << colours << " colours";
  }
}

TEST(Palette, ARicherPictureKeepsItsFlatColoursExactAndTheRestClose) {
  // A window's worth of flat areas (black, the boxes' grey, a green and a red text's
  // body, white) beside a gradient of 4096 colours, as a logo or smooth text edges give.
  const uint32_t flat[] = {0x000000, 0x5A5A5A, 0x00C800, 0xFF0000, 0xFFFFFF};
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 60000; ++i) pixels.push_back(flat[(i / 97) % 5]);
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t g = 0; g < 16; ++g)
      for (uint32_t b = 0; b < 16; ++b) pixels.push_back((r * 17) << 16 | (g * 17 + 3) << 8 | (b * 17));
  Quantiser quantiser;
  PaletteChoice choice;
  std::vector<uint8_t> indices(pixels.size());
  // Twice with one quantiser: the tables it keeps give the same answer.
  for (int round = 0; round < 2; ++round) {
    quantiser.choose(pixels.data(), pixels.size(), &choice, indices.data());
    ASSERT_LE(choice.count, 256);
    const std::vector<uint32_t> out = shown(choice, indices);
    double error = 0;
    size_t rich = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (i < 60000) {
        ASSERT_EQ(out[i], pixels[i]) << "a flat colour stays exact, pixel " << i;
        continue;
      }
      ++rich;
      for (int shift = 0; shift < 24; shift += 8)
        error += std::abs(static_cast<int>((out[i] >> shift) & 0xFF) -
                          static_cast<int>((pixels[i] >> shift) & 0xFF));
    }
    EXPECT_LT(error / (3.0 * rich), 12.0) << "the gradient stays close";
  }
}

}  // namespace
