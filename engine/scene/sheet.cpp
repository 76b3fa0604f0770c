// Sprite sheets: the grid cut, the reader of the region description, and the list of
// live sheets that shutdown empties.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/core/asset_file.h"
#include "engine/scene/animation.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/sheet.h"

namespace {

// The limits of what a sheet may hold: at most 4096 regions from a description, 65536 cells from a
// grid, names of up to 63 characters, and a description file of up to 1 MiB (1 << 20 = 1048576
// bytes).
constexpr uint32_t kMaxRegions = 4096;
constexpr uint64_t kMaxGridCells = 65536;
constexpr size_t kMaxNameLength = 63;
constexpr long kMaxDescriptionBytes = 1 << 20;

// Holds the message sheet_error returns. Each refusal overwrites it, and vsnprintf cuts a longer
// message to 191 characters plus the terminator. new_sheet empties it, so a sheet that is made
// leaves "".
char last_error[192] = "";
// Kept in creation order. sheet_destroy erases a sheet from anywhere in it, and sheets_destroy_all
// takes sheets from the back, newest first.
std::vector<Sheet*> live_sheets;

// Sets the message sheet_error gives; returns none for the caller to pass on.
Sheet* refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(last_error, sizeof last_error, format, args);
  va_end(args);
  return nullptr;
}

// A sheet of `count` frames over the texture, kept, registered; the frames are the caller's
// to fill.
Sheet* new_sheet(Texture* texture, uint32_t count, bool named) {
  // Sheet{} starts every field zeroed, so names stays null for a grid sheet and sheet_find gives
  // -1 for it. The frames come back unfilled and the caller writes all `count` of them.
  Sheet* sheet = new (mem_alloc(sizeof(Sheet))) Sheet{};
  sheet->texture = texture;
  sheet->frame_count = count;
  sheet->frames = static_cast<TextureRegion*>(mem_realloc(nullptr, sizeof(TextureRegion) * count));
  if (named) {
    sheet->names = static_cast<char**>(mem_realloc(nullptr, sizeof(char*) * count));
    // Nulling each name first means sheet_destroy frees only null or copied names, even for a name
    // not yet filled.
    for (uint32_t i = 0; i < count; ++i) sheet->names[i] = nullptr;
  }
  // Matched by texture_release in sheet_destroy. The texture stays kept for the sheet's whole
  // life.
  texture_keep(texture);
  live_sheets.push_back(sheet);
  last_error[0] = '\0';
  return sheet;
}

// The reader's position in the description: one line at a time.
struct Lines {
  std::string_view rest;
  // Blank and comment lines are counted too, so messages point at the line as it stands in the
  // file.
  uint32_t number = 0;  // of the line last taken

  // The next line that is neither blank nor a comment, without its line end; false at
  // the end of the text.
  bool next(std::string_view& line) {
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      ++number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const size_t first = line.find_first_not_of(" \t");
      // A '#' counts only as the first non-blank character. One later in the line stays part of
      // its words.
      if (first == std::string_view::npos || line[first] == '#') continue;
      line.remove_prefix(first);
      return true;
    }
    return false;
  }
};

// Splits a line at spaces and tabs into at most `max` words; returns how many there are
// (max + 1 when there are more).
size_t split(std::string_view line, std::string_view* words, size_t max) {
  size_t n = 0;
  while (true) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return n;
    line.remove_prefix(start);
    const size_t end = line.find_first_of(" \t");
    // The check comes after a word has been found, so trailing blanks never count as an extra
    // word. split("sheet 4 ", w, 2) gives 2, while split("sheet 4 x", w, 2) gives 3.
    if (n == max) return max + 1;
    words[n++] = line.substr(0, end);
    if (end == std::string_view::npos) return n;
    line.remove_prefix(end);
  }
}

// A whole number of at most nine digits, optionally negative.
bool read_number(std::string_view word, int32_t& out) {
  bool negative = false;
  if (!word.empty() && word[0] == '-') {
    negative = true;
    word.remove_prefix(1);
  }
  // Nine digits at most keeps the value at or below 999999999, so value * 10 + digit can never
  // overflow int32. A lone "-" is empty here and is refused, and "-0" reads as 0.
  if (word.empty() || word.size() > 9) return false;
  int32_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.';
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    if (!name_char(c)) return false;
  }
  return true;
}

// Text: printable ASCII, tabs and line ends only.
bool is_text(std::string_view text) {
  // Reading bytes as unsigned char makes 0x80 and above compare as large values, so they fail the
  // 0x7E bound.
  for (unsigned char c : text) {
    if (c != '\n' && c != '\r' && c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

struct Region {
  std::string_view name;
  TextureRegion area;
};

// Whether the region lies inside the image (its far edges computed without overflow).
bool inside(const TextureRegion& r, int32_t image_w, int32_t image_h) {
  // The far edge is tested by subtraction rather than by adding x + w. With a 64-wide image, x 60
  // and w 8, 8 <= 4 fails and the region is outside.
  return r.x >= 0 && r.y >= 0 && r.w <= image_w - r.x && r.h <= image_h - r.y;
}

}  // namespace

Sheet* vorlath::sheet_parse_description(Texture* texture, int32_t image_w, int32_t image_h,
                               const char* text, size_t size) {
  // A null text reads as empty, which passes is_text and then fails on the missing header.
  const std::string_view all(text ? text : "", text ? size : 0);
  if (!is_text(all)) return refuse("sheet description: not a text file");
  Lines lines{all};
  // split with max 5 writes up to five words, so six slots are enough.
  std::string_view line, words[6];
  if (!lines.next(line)) return refuse("sheet description: empty, the header \"sheet N\" is missing");
  int32_t count = 0;
  if (split(line, words, 2) != 2 || words[0] != "sheet" || !read_number(words[1], count))
    return refuse("sheet description line %u: expected the header \"sheet N\"", lines.number);
  if (count < 1 || static_cast<uint32_t>(count) > kMaxRegions)
    return refuse("sheet description line %u: %d regions; a sheet has 1 to %u", lines.number,
                  count, kMaxRegions);

  std::vector<Region> regions;
  regions.reserve(static_cast<size_t>(count));
  while (lines.next(line)) {
    // This is checked before the line is parsed, so a surplus line is reported as surplus even
    // when it is malformed.
    if (regions.size() == static_cast<size_t>(count))
      return refuse("sheet description line %u: more regions than the %d the header gives",
                    lines.number, count);
    int32_t v[4];
    // Exactly five words: split returns 6 when there are more and fewer when a field is missing.
    if (split(line, words, 5) != 5 || !read_number(words[1], v[0]) ||
        !read_number(words[2], v[1]) || !read_number(words[3], v[2]) ||
        !read_number(words[3 + 1], v[3]))
      return refuse("sheet description line %u: expected \"name x y w h\" in whole texels",
                    lines.number);
    const std::string_view name = words[0];
    if (!valid_name(name))
      return refuse("sheet description line %u: a name has 1 to %zu letters, digits, '_', "
                    "'-' or '.'", lines.number, kMaxNameLength);
    const TextureRegion area{v[0], v[1], v[2], v[3]};
    // name is a view into the caller's text with no terminator, so it is copied for the %s
    // messages.
    const std::string shown(name);
    if (area.w <= 0 || area.h <= 0)
      return refuse("sheet description line %u: region \"%s\" has no area", lines.number,
                    shown.c_str());
    if (!inside(area, image_w, image_h))
      return refuse("sheet description line %u: region \"%s\" reaches outside the %d by %d "
                    "image", lines.number, shown.c_str(), image_w, image_h);
    // Names are compared by a linear scan, up to about 8.4 million comparisons for 4096 regions.
    for (const Region& seen : regions) {
      if (seen.name == name)
        return refuse("sheet description line %u: the name \"%s\" is used twice",
                      lines.number, shown.c_str());
    }
    regions.push_back(Region{name, area});
  }
  if (regions.size() != static_cast<size_t>(count))
    return refuse("sheet description: ends after %zu of the %d regions the header gives",
                  regions.size(), count);

  // The region names still point into the caller's text, so each one is copied with string_dup
  // before returning.
  Sheet* sheet = new_sheet(texture, static_cast<uint32_t>(count), true);
  for (size_t i = 0; i < regions.size(); ++i) {
    sheet->frames[i] = regions[i].area;
    const std::string name(regions[i].name);
    sheet->names[i] = string_dup(name.c_str());
  }
  return sheet;
}

Sheet* sheet_create_grid(Texture* texture, int32_t cell_w, int32_t cell_h, int32_t margin,
                         int32_t spacing) {
  if (!texture) return refuse("sheet grid: no texture");
  if (cell_w <= 0 || cell_h <= 0) return refuse("sheet grid: the cell size must be above 0");
  if (margin < 0 || spacing < 0)
    return refuse("sheet grid: the margin and the spacing cannot be negative");
  int32_t image_w = 0, image_h = 0;
  texture_get_size(texture, &image_w, &image_h);
  // Cells that fit along one side: the first after the margin, then one per step.
  auto cells = [&](int64_t side, int64_t cell) -> int64_t {
    const int64_t room = side - 2 * int64_t{margin};
    return room < cell ? 0 : (room - cell) / (cell + spacing) + 1;
  };
  const int64_t across = cells(image_w, cell_w), down = cells(image_h, cell_h);
  if (across == 0 || down == 0)
    return refuse("sheet grid: no whole %d by %d cell fits in the %d by %d image", cell_w,
                  cell_h, image_w, image_h);
  // Each factor is at most the image side, so the product fits in int64 before the comparison.
  if (static_cast<uint64_t>(across * down) > kMaxGridCells)
    return refuse("sheet grid: %lld cells; a sheet has at most %llu",
                  static_cast<long long>(across * down),
                  static_cast<unsigned long long>(kMaxGridCells));
  // Every cell counted above lies inside the image, so its corner fits in 32 bits; the
  // step from one cell to the next (a cell and the spacing) may not, and is taken in 64.
  const int64_t step_x = int64_t{cell_w} + spacing, step_y = int64_t{cell_h} + spacing;
  Sheet* sheet = new_sheet(texture, static_cast<uint32_t>(across * down), false);
  uint32_t i = 0;
  for (int64_t row = 0; row < down; ++row) {
    for (int64_t column = 0; column < across; ++column) {
      // Frames run row by row: the frame at row r and column c has index r × across + c.
      sheet->frames[i++] = TextureRegion{static_cast<int32_t>(margin + column * step_x),
                                         static_cast<int32_t>(margin + row * step_y),
                                         cell_w, cell_h};
    }
  }
  return sheet;
}

Sheet* sheet_load(Texture* texture, const char* path) {
  if (!texture) return refuse("sheet description: no texture");
  AssetLookup lookup = AssetLookup::kMissing;
  FILE* file = asset_open(path, &lookup);
  // A path that asset_open refuses gets its own message, apart from a file that cannot be opened.
  if (lookup == AssetLookup::kRefused)
    return refuse("sheet description: %s is not a regular file", path);
  if (!file) return refuse("sheet description: cannot open %s", path ? path : "(none)");
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, n);
    // Reading stops once the text passes 1 MiB, so at most 1 MiB plus one 4096-byte chunk is held
    // before the size refusal.
    if (text.size() > static_cast<size_t>(kMaxDescriptionBytes)) break;
  }
  // The error flag is read before fclose, since the stream cannot be queried after it is closed.
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) return refuse("sheet description: cannot read %s", path);
  if (text.size() > static_cast<size_t>(kMaxDescriptionBytes))
    return refuse("sheet description: %s is larger than 1 MiB", path);
  int32_t image_w = 0, image_h = 0;
  texture_get_size(texture, &image_w, &image_h);
  return sheet_parse_description(texture, image_w, image_h, text.data(), text.size());
}

void sheet_destroy(Sheet* sheet) {
  if (!sheet) return;
  // Animations and emitters drop the sheet first, so none of them is left holding it once its
  // frames are freed below.
  animations_forget_sheet(sheet);
  emitters_forget_sheet(sheet);
  // A sheet missing from the list is simply not erased, and the rest of the teardown still runs.
  for (auto it = live_sheets.begin(); it != live_sheets.end(); ++it) {
    if (*it == sheet) {
      live_sheets.erase(it);
      break;
    }
  }
  texture_release(sheet->texture);
  // Only parsed sheets have names; a grid sheet's names is null.
  if (sheet->names) {
    for (uint32_t i = 0; i < sheet->frame_count; ++i) free(sheet->names[i]);
    free(sheet->names);
  }
  free(sheet->frames);
  free(sheet);
}

void vorlath::sheets_destroy_all(void) {
  while (!live_sheets.empty()) sheet_destroy(live_sheets.back());
  // Swapping with an empty vector also gives back the list's capacity, not just its elements.
  std::vector<Sheet*>().swap(live_sheets);
}

int32_t sheet_find(const Sheet* sheet, const char* name) {
  // Gives the first index with that exact name, compared case-sensitively. Parsed sheets refuse
  // duplicate names, so this is their only match.
  if (!sheet || !sheet->names || !name) return -1;
  for (uint32_t i = 0; i < sheet->frame_count; ++i) {
    if (strcmp(sheet->names[i], name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The text stays valid until the next refusal or the next sheet made.
const char* sheet_error(void) { return last_error; }
