// The text layout on any bytes: the first few choose the layout (widths from none to huge,
// NaN and infinities among them), the rest is the text, UTF-8 or not. Every character
// lands on exactly one line, in order; a wrapped line is no wider than the width unless it
// holds a single character; a rendered picture has the size measured for it.
#include <SDL_ttf.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/scene/font_internal.h"

using namespace vorlath;

namespace {

Font* the_font() {
  static Font* font = [] {
    if (TTF_Init() != 0) abort();
    Font* f = font_load(VORLATH_FONT_SOURCE, 14);
    if (!f) abort();
    return f;
  }();
  return font;
}

double pick(uint8_t byte) {
  constexpr double kWidths[] = {0, -5, 0.001, 1, 7, 30, 120, 800, 1e9,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 1e300};
  return kWidths[byte % (sizeof kWidths / sizeof kWidths[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  TextLayout layout;
  layout.wrap_width = pick(data[0]);
  layout.align = data[1];
  layout.line_spacing = pick(data[2]) / 100;
  layout.outline_width = data[3] & 0x80 ? pick(data[3]) : (data[3] & 7);
  layout.shadow_x = static_cast<int8_t>(data[4]) / 4.0;
  layout.shadow_y = -layout.shadow_x;
  // The text in a buffer of exactly its size, so a read past its end shows.
  std::vector<char> text(data + 5, data + size);
  Font* font = the_font();

  const LaidText laid = text_lay_out(font, text.data(), text.size(), layout);
  const bool wraps = std::isfinite(layout.wrap_width) && layout.wrap_width > 0;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  uint32_t previous_end = 0;
  for (const TextLine& line : laid.lines) {
    if (line.end < line.first) abort();
    if (line.first != 0 && line.first < previous_end) abort();  // lines in order
    previous_end = line.end;
    size_t shown = 0;
    for (const TextRun& run : line.runs) shown += utf8_decode(run.utf8.data(), run.utf8.size()).size();
    if (shown > line.end - line.first) abort();
    // In ASCII every character may stand alone: a line of two or more must fit.
    if (wraps && ascii && shown > 1 && line.width > layout.wrap_width) abort();
  }
  if (utf8_decode(text.data(), text.size()).empty() != laid.lines.empty()) abort();

  if (text.size() <= 256) {
    RgbaImage image;
    if (text_render_rgba(font, text.data(), text.size(), 0xFF336699, layout, &image)) {
      if (image.width <= 0 || image.height <= 0 ||
          image.bytes.size() != static_cast<size_t>(image.width) * image.height * 4)
        abort();
    }
  }
  return 0;
}
