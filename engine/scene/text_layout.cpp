// Laid-out text: UTF-8 decoded strictly, split into paragraphs, each paragraph's levels
// found by FriBidi, lines broken greedily at the allowed places by the widths HarfBuzz
// gives (through SDL_ttf, one run of one direction and one script at a time), the runs of a
// line put in display order, and the lines rendered, aligned, outlined and shadowed into
// RGBA pixels for a texture.
#include <SDL_ttf.h>
#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/colour.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/texture.h"

using namespace vorlath;

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kMaxPictureSide = 16384;     // the largest texture side renderers promise
constexpr double kMaxOutline = 16;         // picture pixels
constexpr double kMaxShadow = 64;          // picture pixels each way
constexpr double kMaxLineSpacing = 100;

// ---- characters -------------------------------------------------------------------

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Spaces that end a word (a break may follow them); the no-break spaces are not here.
bool is_space(char32_t c) {
  return c == ' ' || c == 0x1680 || (in(c, 0x2000, 0x200B) && c != 0x2007) || c == 0x205F ||
         c == 0x3000;
}

// Marks and joiners that belong to the character before them: never a line's first.
bool is_mark(char32_t c) {
  return in(c, 0x0300, 0x036F) || in(c, 0x0483, 0x0489) || in(c, 0x0591, 0x05BD) ||
         c == 0x05BF || in(c, 0x05C1, 0x05C2) || in(c, 0x05C4, 0x05C5) || c == 0x05C7 ||
         in(c, 0x0610, 0x061A) || in(c, 0x064B, 0x065F) || c == 0x0670 ||
         in(c, 0x06D6, 0x06DC) || in(c, 0x06DF, 0x06E4) || in(c, 0x06E7, 0x06E8) ||
         in(c, 0x06EA, 0x06ED) || in(c, 0x0900, 0x0903) || in(c, 0x093A, 0x094F) ||
         in(c, 0x0E31, 0x0E31) || in(c, 0x0E34, 0x0E3A) || in(c, 0x0E47, 0x0E4E) ||
         in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) || in(c, 0x200C, 0x200D) ||
         in(c, 0x20D0, 0x20FF) || in(c, 0xFE00, 0xFE0F) || in(c, 0xFE20, 0xFE2F) ||
         in(c, 0xE0100, 0xE01EF);
}

// Ideographs, kana and Hangul syllables: a line may break between any two of them.
bool is_ideographic(char32_t c) {
  return in(c, 0x2E80, 0x2FFF) || in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) ||
         in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0x20000, 0x3FFFF);
}

// Punctuation that closes: never a line's first character.
bool is_closing(char32_t c) {
  return c == ',' || c == '.' || c == '!' || c == '?' || c == ':' || c == ';' || c == ')' ||
         c == ']' || c == '}' || c == 0x3001 || c == 0x3002 || c == 0xFF0C || c == 0xFF0E ||
         c == 0x300D || c == 0x300F || c == 0xFF09 || c == 0x060C || c == 0x061F;
}

// The ISO 15924 script of a letter, or none for characters of every script (digits,
// punctuation, spaces, symbols, marks), which take the script around them.
const char* script_of(char32_t c) {
  if (c < 0x80) return (in(c, 'A', 'Z') || in(c, 'a', 'z')) ? "Latn" : nullptr;
  if (in(c, 0x00C0, 0x024F)) return c == 0xD7 || c == 0xF7 ? nullptr : "Latn";
  if (in(c, 0x1E00, 0x1EFF)) return "Latn";
  if (in(c, 0x0300, 0x036F)) return nullptr;
  if (in(c, 0x0370, 0x03FF) || in(c, 0x1F00, 0x1FFF)) return "Grek";
  if (in(c, 0x0400, 0x052F)) return "Cyrl";
  if (in(c, 0x0530, 0x058F)) return "Armn";
  if (in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return "Hebr";
  if (in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
      in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF))
    return "Arab";
  if (in(c, 0x0900, 0x097F)) return "Deva";
  if (in(c, 0x0E00, 0x0E7F)) return "Thai";
  if (in(c, 0x10A0, 0x10FF)) return "Geor";
  if (in(c, 0x1100, 0x11FF) || in(c, 0xAC00, 0xD7AF)) return "Hang";
  if (in(c, 0x3040, 0x309F)) return "Hira";
  if (in(c, 0x30A0, 0x30FF)) return "Kana";
  if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0x20000, 0x3FFFF)) return "Hani";
  return nullptr;
}

// ---- paragraphs ---------------------------------------------------------------------

// One paragraph: its code points, their bidi levels and scripts.
struct Paragraph {
  std::u32string text;
  std::vector<FriBidiLevel> levels;
  std::vector<const char*> scripts;  // every character's, the common ones resolved
  bool rtl = false;
};

// The decoded text cut at line feeds; tabs become spaces, other control characters go.
std::vector<std::u32string> split_paragraphs(const std::u32string& text) {
  std::vector<std::u32string> paragraphs(1);
  for (char32_t c : text) {
    if (c == '\n' || c == 0x2028 || c == 0x2029) {
      paragraphs.emplace_back();
    } else if (c == '\t') {
      paragraphs.back().push_back(' ');
    } else if (c >= 0x20 && !in(c, 0x7F, 0x9F)) {
      paragraphs.back().push_back(c);
    }
  }
  return paragraphs;
}

Paragraph analyse(std::u32string text) {
  Paragraph p;
  p.text = std::move(text);
  const size_t n = p.text.size();
  p.levels.assign(n, 0);
  p.scripts.assign(n, nullptr);
  if (n == 0) return p;

  std::vector<FriBidiChar> chars(p.text.begin(), p.text.end());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  const auto length = static_cast<FriBidiStrIndex>(n);
  fribidi_get_bidi_types(chars.data(), length, types.data());
  fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // from the first strong letter
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          p.levels.data()) == 0) {
    std::fill(p.levels.begin(), p.levels.end(), 0);
    direction = FRIBIDI_PAR_LTR;
  }
  p.rtl = FRIBIDI_IS_RTL(direction);

  p.scripts = text_scripts(p.text.data(), n);
  return p;
}

// ---- shaping ------------------------------------------------------------------------

// Runs of one level and one script over [first, end) of a paragraph, in logical order.
struct Piece {
  uint32_t first, end;
  FriBidiLevel level;
  const char* script;
};

std::vector<Piece> pieces_of(const Paragraph& p, uint32_t first, uint32_t end) {
  std::vector<Piece> pieces;
  for (uint32_t i = first; i < end; ++i) {
    if (pieces.empty() || pieces.back().level != p.levels[i] ||
        std::strcmp(pieces.back().script, p.scripts[i]) != 0)
      pieces.push_back(Piece{i, i + 1, p.levels[i], p.scripts[i]});
    else
      pieces.back().end = i + 1;
  }
  return pieces;
}

// Sets the font's shaping for a run: its direction and its script.
void shape_as(TTF_Font* ttf, bool rtl, const char* script) {
  TTF_SetFontDirection(ttf, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(ttf, script);
}

TextRun make_run(TTF_Font* ttf, const Paragraph& p, const Piece& piece) {
  TextRun run;
  run.utf8 = utf8_encode(p.text.data() + piece.first, piece.end - piece.first);
  run.rtl = piece.level % 2 == 1;
  std::memcpy(run.script, piece.script, 4);
  shape_as(ttf, run.rtl, run.script);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(ttf, run.utf8.c_str(), &w, &h) == 0) run.width = w;
  return run;
}

// The shaped width of [first, end) of a paragraph, in font pixels.
int64_t width_of(TTF_Font* ttf, const Paragraph& p, uint32_t first, uint32_t end) {
  int64_t width = 0;
  for (const Piece& piece : pieces_of(p, first, end)) width += make_run(ttf, p, piece).width;
  return width;
}

// [first, end) without the spaces at its end.
uint32_t trim_end(const Paragraph& p, uint32_t first, uint32_t end) {
  while (end > first && is_space(p.text[end - 1])) --end;
  return end;
}

// Whether a line may break before character i (0 < i < size).
bool may_break_before(const std::u32string& t, uint32_t i) {
  const char32_t before = t[i - 1], here = t[i];
  if (is_space(here) || is_mark(here) || is_closing(here)) return false;
  if (is_space(before)) return true;
  if ((before == '-' || before == 0x2010) && i >= 2 && !is_space(t[i - 2]) &&
      !in(here, '0', '9'))
    return true;
  return is_ideographic(before) || is_ideographic(here);
}

// A line of [first, end): its runs in display order, by the rule that reverses every
// sequence of runs at a level or above, from the highest level down to the lowest odd one.
TextLine make_line(TTF_Font* ttf, const Paragraph& p, uint32_t first, uint32_t end) {
  TextLine line;
  line.first = first;
  line.end = end;
  line.rtl_paragraph = p.rtl;
  const uint32_t shown = trim_end(p, first, end);
  std::vector<Piece> pieces = pieces_of(p, first, shown);
  FriBidiLevel highest = 0, lowest_odd = 255;
  for (const Piece& piece : pieces) {
    highest = std::max(highest, piece.level);
    if (piece.level % 2 == 1) lowest_odd = std::min(lowest_odd, piece.level);
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (size_t i = 0; i < pieces.size();) {
      if (pieces[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < pieces.size() && pieces[j].level >= level) ++j;
      std::reverse(pieces.begin() + static_cast<ptrdiff_t>(i),
                   pieces.begin() + static_cast<ptrdiff_t>(j));
      i = j;
    }
  }
  for (const Piece& piece : pieces) {
    line.runs.push_back(make_run(ttf, p, piece));
    line.width += line.runs.back().width;
  }
  return line;
}

// The paragraph broken into lines no wider than `wrap` font pixels (0: never broken):
// greedily, each line as long as fits, found by galloping over the break opportunities
// and then halving, so a long line costs a few measurements of itself.
void break_paragraph(TTF_Font* ttf, const Paragraph& p, double wrap, std::vector<TextLine>* lines) {
  const auto n = static_cast<uint32_t>(p.text.size());
  if (n == 0 || !(wrap > 0)) {
    lines->push_back(make_line(ttf, p, 0, n));
    return;
  }
  std::vector<uint32_t> breaks;  // where a line may begin
  for (uint32_t i = 1; i < n; ++i)
    if (may_break_before(p.text, i)) breaks.push_back(i);
  breaks.push_back(n);
  auto fits = [&](uint32_t first, uint32_t end) {
    return static_cast<double>(width_of(ttf, p, first, trim_end(p, first, end))) <= wrap;
  };

  uint32_t first = 0;
  while (first < n) {
    // The break opportunities after `first`: breaks[lo..]; the last one is the end.
    size_t lo = static_cast<size_t>(std::upper_bound(breaks.begin(), breaks.end(), first) -
                                    breaks.begin());
    if (fits(first, breaks[lo])) {
      size_t good = lo, step = 1, bad = breaks.size();
      while (good + step < breaks.size()) {
        if (!fits(first, breaks[good + step])) {
          bad = good + step;
          break;
        }
        good += step;
        step *= 2;
      }
      while (bad - good > 1) {
        const size_t mid = good + (bad - good) / 2;
        (fits(first, breaks[mid]) ? good : bad) = mid;
      }
      lines->push_back(make_line(ttf, p, first, breaks[good]));
      first = breaks[good];
      continue;
    }
    // A word wider than the line: as many of its characters as fit, one at least, never
    // parting a mark from its letter.
    const uint32_t word_end = trim_end(p, first, breaks[lo]);
    std::vector<uint32_t> cuts;  // where the word may be cut, increasing
    for (uint32_t i = first + 1; i <= word_end; ++i)
      if (i == word_end || !is_mark(p.text[i])) cuts.push_back(i);
    size_t good = 0, bad = cuts.size();
    while (bad - good > 1) {
      const size_t mid = good + (bad - good) / 2;
      (fits(first, cuts[mid]) ? good : bad) = mid;
    }
    const uint32_t cut = cuts.empty() ? word_end : cuts[good];
    lines->push_back(make_line(ttf, p, first, std::max(cut, first + 1)));
    first = std::max(cut, first + 1);
    while (first < n && is_space(p.text[first])) ++first;
  }
}

// A layout's numbers made safe: no NaN, nothing beyond its bounds.
TextLayout sane(const TextLayout& layout) {
  auto clamp = [](double v, double lo, double hi, double otherwise) {
    return std::isnan(v) ? otherwise : std::clamp(v, lo, hi);
  };
  TextLayout s = layout;
  s.wrap_width = std::isfinite(layout.wrap_width) && layout.wrap_width > 0 ? layout.wrap_width : 0;
  s.line_spacing = clamp(layout.line_spacing, 0, kMaxLineSpacing, 1);
  s.outline_width = clamp(layout.outline_width, 0, kMaxOutline, 0);
  s.shadow_x = clamp(layout.shadow_x, -kMaxShadow, kMaxShadow, 0);
  s.shadow_y = clamp(layout.shadow_y, -kMaxShadow, kMaxShadow, 0);
  if (s.align > TEXT_ALIGN_RIGHT) s.align = TEXT_ALIGN_AUTO;
  return s;
}

// Where a laid-out text's picture puts things, in font pixels.
struct Extent {
  int64_t width = 0, height = 0;  // the whole picture
  int pad = 0;                    // room for the outline on every side
  int shadow_x = 0, shadow_y = 0;
  double outline = 0;             // the outline's width
};

Extent extent_of(const LaidText& laid, const TextLayout& layout, double fpp) {
  Extent e;
  if (laid.lines.empty()) return e;
  e.outline = layout.outline_width * fpp;
  e.pad = e.outline > 0 ? static_cast<int>(std::ceil(e.outline + 0.5)) : 0;
  e.shadow_x = static_cast<int>(std::lround(layout.shadow_x * fpp));
  e.shadow_y = static_cast<int>(std::lround(layout.shadow_y * fpp));
  const int64_t text_h =
      static_cast<int64_t>(laid.lines.size() - 1) * laid.line_step + laid.line_height;
  e.width = laid.widest + 2 * e.pad + std::abs(e.shadow_x);
  e.height = text_h + 2 * e.pad + std::abs(e.shadow_y);
  return e;
}

// The alpha of a line's runs rendered in white, placed into `mask` at (x, y).
void render_line(TTF_Font* ttf, const TextLine& line, std::vector<float>& mask, int mask_w,
                 int mask_h, int x, int y) {
  for (const TextRun& run : line.runs) {
    shape_as(ttf, run.rtl, run.script);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(ttf, run.utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface) {
      // Blended text is ARGB8888: the alpha is the top byte.
      for (int row = 0; row < surface->h; ++row) {
        const int my = y + row;
        if (my < 0 || my >= mask_h) continue;
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<ptrdiff_t>(row) * surface->pitch);
        for (int col = 0; col < surface->w; ++col) {
          const int mx = x + col;
          if (mx < 0 || mx >= mask_w) continue;
          float& m = mask[static_cast<size_t>(my) * mask_w + mx];
          m = std::max(m, static_cast<float>(src[col] >> 24) / 255.0f);
        }
      }
      SDL_FreeSurface(surface);
    }
    x += run.width;
  }
}

// The mask grown by `radius` pixels, its edge smoothed over one pixel.
std::vector<float> dilate(const std::vector<float>& mask, int w, int h, double radius) {
  struct Offset {
    int dx, dy;
    float weight;
  };
  std::vector<Offset> offsets;
  const int reach = static_cast<int>(std::ceil(radius + 0.5));
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double weight = std::clamp(radius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
      if (weight > 0) offsets.push_back(Offset{dx, dy, static_cast<float>(weight)});
    }
  std::vector<float> grown(mask.size(), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float m = mask[static_cast<size_t>(y) * w + x];
      if (m <= 0) continue;
      for (const Offset& o : offsets) {
        const int gx = x + o.dx, gy = y + o.dy;
        if (gx < 0 || gy < 0 || gx >= w || gy >= h) continue;
        float& g = grown[static_cast<size_t>(gy) * w + gx];
        g = std::max(g, m * o.weight);
      }
    }
  return grown;
}

// Paints a layer of `colour` with coverage `mask` (shifted by dx, dy) over premultiplied
// RGBA floats.
void paint(std::vector<float>& rgba, const std::vector<float>& mask, int w, int h, Colour colour,
           int dx, int dy) {
  const float r = colour.r / 255.0f, g = colour.g / 255.0f, b = colour.b / 255.0f;
  const float a = colour.a / 255.0f;
  for (int y = 0; y < h; ++y) {
    const int sy = y - dy;
    if (sy < 0 || sy >= h) continue;
    for (int x = 0; x < w; ++x) {
      const int sx = x - dx;
      if (sx < 0 || sx >= w) continue;
      const float cover = mask[static_cast<size_t>(sy) * w + sx] * a;
      if (cover <= 0) continue;
      float* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const float keep = 1 - cover;
      p[0] = r * cover + p[0] * keep;
      p[1] = g * cover + p[1] * keep;
      p[2] = b * cover + p[2] * keep;
      p[3] = cover + p[3] * keep;
    }
  }
}

}  // namespace

std::u32string vorlath::utf8_decode(const char* bytes, size_t size) {
  std::u32string out;
  if (!bytes) return out;
  out.reserve(size);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < size) {
    const unsigned lead = s[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int need = 0;
    char32_t point = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the next byte
    if (in(lead, 0xC2, 0xDF)) {
      need = 1;
      point = lead & 0x1F;
    } else if (in(lead, 0xE0, 0xEF)) {
      need = 2;
      point = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;  // no overlong forms
      if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (in(lead, 0xF0, 0xF4)) {
      need = 3;
      point = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;  // no overlong forms
      if (lead == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool whole = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= size || s[j] < lo || s[j] > hi) {
        whole = false;
        break;
      }
      point = (point << 6) | (s[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    // A bad sequence is one U+FFFD; the byte that broke it starts the next.
    out.push_back(whole ? point : kReplacement);
    i = j;
  }
  return out;
}

std::vector<const char*> vorlath::text_scripts(const char32_t* points, size_t count) {
  // A common character takes the script before it, or failing that the first after it.
  std::vector<const char*> scripts(count, nullptr);
  const char* last = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (const char* s = script_of(points[i])) last = s;
    scripts[i] = last;
  }
  const char* next = "Zyyy";
  for (size_t i = count; i-- > 0;) {
    if (const char* s = script_of(points[i])) next = s;
    if (!scripts[i]) scripts[i] = next;
  }
  return scripts;
}

std::string vorlath::utf8_encode(const char32_t* points, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t c = points[i];
    if (c > 0x10FFFF || in(c, 0xD800, 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

LaidText vorlath::text_lay_out(Font* font, const char* bytes, size_t size,
                               const TextLayout& given) {
  LaidText laid;
  if (!font || !font->ttf || !bytes || size == 0) return laid;
  const TextLayout layout = sane(given);
  const double fpp = text_font_pixels_per_picture_pixel(font->density);
  const double wrap = layout.wrap_width * fpp;
  for (std::u32string& text : split_paragraphs(utf8_decode(bytes, size))) {
    const Paragraph paragraph = analyse(std::move(text));
    break_paragraph(font->ttf, paragraph, wrap, &laid.lines);
  }
  for (const TextLine& line : laid.lines) laid.widest = std::max(laid.widest, line.width);
  laid.line_height = TTF_FontHeight(font->ttf);
  laid.line_step = static_cast<int>(std::lround(TTF_FontLineSkip(font->ttf) * layout.line_spacing));
  // A shaper left as the engine's own font is: left to right, its script guessed.
  TTF_SetFontDirection(font->ttf, TTF_DIRECTION_LTR);
  return laid;
}

bool vorlath::text_render_rgba(Font* font, const char* bytes, size_t size, uint32_t colour,
                               const TextLayout& given, RgbaImage* image) {
  *image = RgbaImage{};
  const TextLayout layout = sane(given);
  const LaidText laid = text_lay_out(font, bytes, size, layout);
  const double fpp = text_font_pixels_per_picture_pixel(font ? font->density : 1);
  const Extent e = extent_of(laid, layout, fpp);
  if (laid.widest <= 0 || e.width <= 0 || e.height <= 0 || e.width > kMaxPictureSide ||
      e.height > kMaxPictureSide)
    return false;
  const int w = static_cast<int>(e.width), h = static_cast<int>(e.height);

  // The text's coverage, the lines aligned within the widest.
  std::vector<float> text(static_cast<size_t>(w) * h, 0.0f);
  const int left = e.pad + std::max(0, -e.shadow_x), top = e.pad + std::max(0, -e.shadow_y);
  for (size_t i = 0; i < laid.lines.size(); ++i) {
    const TextLine& line = laid.lines[i];
    uint8_t align = layout.align;
    if (align == TEXT_ALIGN_AUTO) align = line.rtl_paragraph ? TEXT_ALIGN_RIGHT : TEXT_ALIGN_LEFT;
    const int room = laid.widest - line.width;
    const int x = align == TEXT_ALIGN_RIGHT ? room : align == TEXT_ALIGN_CENTRE ? room / 2 : 0;
    render_line(font->ttf, line, text, w, h, left + x,
                top + static_cast<int>(i) * laid.line_step);
  }
  TTF_SetFontDirection(font->ttf, TTF_DIRECTION_LTR);

  // Shadow under outline under text, each painted over what is below.
  std::vector<float> rgba(static_cast<size_t>(w) * h * 4, 0.0f);
  const std::vector<float> outline = e.outline > 0 ? dilate(text, w, h, e.outline) : std::vector<float>{};
  if (e.shadow_x != 0 || e.shadow_y != 0)
    paint(rgba, e.outline > 0 ? outline : text, w, h, colour_from_value(layout.shadow_colour),
          e.shadow_x, e.shadow_y);
  if (e.outline > 0) paint(rgba, outline, w, h, colour_from_value(layout.outline_colour), 0, 0);
  const Colour ink = colour_from_value(colour);
  paint(rgba, text, w, h, ink, 0, 0);

  image->width = w;
  image->height = h;
  image->bytes.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const float* p = &rgba[i * 4];
    uint8_t* out = &image->bytes[i * 4];
    const float a = p[3];
    if (a <= 0) {  // clear, in the text's colour as SDL_ttf leaves it
      out[0] = ink.r;
      out[1] = ink.g;
      out[2] = ink.b;
      out[3] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<uint8_t>(std::clamp(std::lround(p[c] / a * 255.0f), 0L, 255L));
    out[3] = static_cast<uint8_t>(std::clamp(std::lround(a * 255.0f), 0L, 255L));
  }
  return true;
}

TextSize text_measure(Font* font, const char* text, const TextLayout* layout) {
  TextSize size;
  if (!font || !text) return size;
  const TextLayout chosen = sane(layout ? *layout : TextLayout{});
  const LaidText laid = text_lay_out(font, text, std::strlen(text), chosen);
  const double fpp = text_font_pixels_per_picture_pixel(font->density);
  const Extent e = extent_of(laid, chosen, fpp);
  size.width = static_cast<double>(e.width) / fpp;
  size.height = static_cast<double>(e.height) / fpp;
  size.lines = static_cast<uint32_t>(std::min<size_t>(laid.lines.size(), UINT32_MAX));
  if (engine.frame_w > 0 && engine.frame_h > 0) {
    size.fraction_w = size.width / engine.frame_w;
    size.fraction_h = size.height / engine.frame_h;
  }
  return size;
}

namespace {

// How a laid-out text's texture was made, to make it again at a new density.
struct Recipe {
  Font* font;
  std::string text;
  uint32_t colour;
  TextLayout layout;
  double density;  // the font's when it was rendered
};
// By texture; main thread only.
std::unordered_map<const Texture*, Recipe> recipes;

}  // namespace

Texture* texture_from_layout(Font* font, const char* text, uint32_t colour,
                             const TextLayout* layout) {
  if (!font || !text) return nullptr;
  const TextLayout chosen = layout ? *layout : TextLayout{};
  RgbaImage image;
  if (!text_render_rgba(font, text, std::strlen(text), colour, chosen, &image)) return nullptr;
  Texture* texture = texture_from_text_pixels(static_cast<uint64_t>(image.width),
                                              static_cast<uint64_t>(image.height),
                                              image.bytes.data());
  if (texture) recipes[texture] = Recipe{font, text, colour, chosen, font->density};
  return texture;
}

void vorlath::text_layout_follow_density(void) {
  for (auto& [texture, recipe] : recipes) {
    if (recipe.font->density == recipe.density) continue;
    recipe.density = recipe.font->density;
    RgbaImage image;
    if (text_render_rgba(recipe.font, recipe.text.data(), recipe.text.size(), recipe.colour,
                         recipe.layout, &image))
      texture_replace_pixels(const_cast<Texture*>(texture), static_cast<uint64_t>(image.width),
                             static_cast<uint64_t>(image.height), image.bytes.data());
  }
}

void vorlath::text_layout_forget(const Texture* texture) { recipes.erase(texture); }

void vorlath::text_layout_forget_font(const Font* font) {
  std::erase_if(recipes, [font](const auto& entry) { return entry.second.font == font; });
}
