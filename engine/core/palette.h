// Choosing the 256 colours of an indexed picture (a GIF frame) for the picture itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlath {

// The colours chosen for one picture, 0xRRGGBB each.
struct PaletteChoice {
  uint32_t colours[256] = {};
  int count = 0;
};

// Chooses colours for `count` pixels (0xRRGGBB; the top byte is ignored) and writes the
// index of each pixel's colour into `indices`. A picture of at most 256 colours keeps
// them all exactly. A richer one keeps its most used colours exactly (the flat areas: a
// background, a box, the body of a text), and a median cut of the rest, weighted by how
// often each colour appears, gives the others; every pixel then takes the nearest
// colour. The buffers are kept between calls, so one quantiser serves a whole render.
class Quantiser {
 public:
  void choose(const uint32_t* pixels, size_t count, PaletteChoice* choice, uint8_t* indices);

 private:
  size_t slot_of(uint32_t colour);
  std::vector<uint32_t> keys_;    // colour | 1 << 24 (0: empty slot)
  std::vector<uint32_t> values_;  // count, then palette index
  std::vector<size_t> used_;      // the slots in use, in first-seen order
  size_t mask_ = 0;
};

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
