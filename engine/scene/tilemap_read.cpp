// The reader of Tiled's maps and tilesets, in both of Tiled's forms: TMX / TSX (XML, read
// with pugixml) and JSON (.tmj / .tsj, read with nlohmann-json). Both fill the same
// TilemapData; the checks that do not depend on the form (sizes, tile ids, frames) run
// once over the result. Layer data comes as CSV, XML tile elements, JSON arrays, or base64
// (plain, zlib, gzip or zstd); the inflated size is bounded by the layer's own size while
// inflating, so a small file cannot make a large one. Every path a file names is taken
// relative to that file's folder and must stay inside the map's folder.
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/tilemap_internal.h"

namespace {

using Json = nlohmann::json;

// Each limit caps a count or an id that one file may set. Reading stops with an error at the first
// value past its limit, so a small file cannot make the reader build an unbounded vector or nest
// without end.
constexpr uint32_t kMaxObjects = 1u << 20;       // objects of one layer
constexpr uint32_t kMaxPoints = 1u << 16;        // points of one polygon or polyline
constexpr uint32_t kMaxTilesetTiles = 1u << 20;  // tiles of one tileset
// check_map refuses any tileset whose first_gid + tile_count passes this limit. Every known gid
// therefore lies below it, and the `seen` array in check_map grows to at most this many bytes.
constexpr uint32_t kMaxGid = 1u << 24;           // the last gid of any tileset
constexpr uint32_t kMaxFrames = 4096;            // frames of one animated tile
constexpr uint32_t kMaxProperties = 65536;       // properties of one thing, class members in
// Compared with the depth argument of xml_properties, json_class_members, xml_layers and
// json_layers. Depth 0 is the top call and depth > 32 fails, so at most 33 calls nest.
constexpr int kMaxDepth = 32;                    // groups in groups, classes in classes

// The reader's state: the map's name, its reader of further files, the error.
struct Reader {
  // Once tilemap_parse has run, this is the map's file name with its folder cut off. It is the
  // `file` named in errors about the map itself, and folder_of(map_name) is "".
  std::string map_name;
  // fail puts this before every file it names, so each message shows the path as the caller gave
  // it.
  std::string map_folder;  // the map's folder as its name gives it, "" or ending in '/'
  // Called with `context` and a path that resolve has already made relative to the map's folder.
  // It is used only for external tileset files.
  TilemapFileReader read_file;
  void* context;
  std::string error;
  // Counted by common_settings_done for every layer of every kind, groups and their children
  // included, in both forms.
  uint32_t layer_total = 0;
  // The sum of width × height over the tile layers accepted so far. check_grid adds to it before a
  // layer's data is decoded.
  uint64_t cell_total = 0;  // cells of the tile layers read so far

  // Sets the error (the first one only) naming `file`; returns false.
  bool fail(const std::string& file, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    // Only the first error is kept. Callers unwinding after a failure may call fail again with a
    // vaguer message, as xml_layers does after check_grid fails, and those later calls change
    // nothing.
    if (!error.empty()) return false;
    // vsnprintf truncates the message to 255 characters.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Example: a map named "maps/town.tmx" whose tileset "sets/a.tsx" fails gives
    // "maps/sets/a.tsx: ", then the text.
    error = map_folder + file + ": " + text;
    return false;
  }
};

// ---- paths --------------------------------------------------------------------------------

// The folder part of a path relative to the map's folder, "" or ending in '/'.
std::string folder_of(const std::string& path) {
  // "sets/a.tsx" gives "sets/"; "a.tsx", with no slash, gives "".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `name` as written in a file of folder `base` (relative to the map's folder), made
// relative to the map's folder; false for an absolute path, a URL, or one leaving it.
bool resolve(const std::string& base, const std::string& name, std::string* out) {
  // The name is refused before joining if it starts with a slash or backslash, or holds any colon,
  // backslash or NUL anywhere. A colon covers drive letters and URL schemes.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return false;
  std::vector<std::string> parts;
  // Example: base "sets/" and name "../art/t.png" join to "sets/../art/t.png". The loop leaves
  // parts [art, t.png], and the result is "art/t.png".
  const std::string whole = base + name;
  size_t start = 0;
  // The test is `<=` so that the piece after the last slash is taken too, and the whole string
  // when there is no slash. start then moves past the end and the loop stops.
  while (start <= whole.size()) {
    size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(start, end - start);
    if (part == "..") {
      // A ".." with nothing left to pop would climb above the map's folder. For example, "../../x"
      // from base "sets/" fails at the second "..".
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // A name that reduces to the folder itself, such as "." or "a/..", names no file and is refused.
  if (parts.empty()) return false;
  out->clear();
  // The parts are joined with single slashes, with no leading or trailing slash, so the same file
  // always gets the same spelling.
  for (size_t i = 0; i < parts.size(); ++i) *out += (i ? "/" : "") + parts[i];
  return true;
}

// ---- numbers and colours ------------------------------------------------------------------

// A whole number in [lo, hi] from text; false for anything else.
bool parse_int(std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
  // strtoll needs a NUL-terminated string, and the view may point into a larger buffer.
  std::string s(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // strtoll accepts leading white space and a sign. errno reports a value past long long.
  const long long v = strtoll(s.c_str(), &end, 10);
  // The number must use up the whole text, and it must then fall in [lo, hi]. "12px" stops at 'p'
  // and fails. "-1" with lo 0 fails the range.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A finite number from text; false for anything else.
bool parse_double(std::string_view text, double* out) {
  std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = strtod(s.c_str(), &end);
  // strtod reads "inf" and "nan" and returns an infinity on overflow. isfinite refuses all of
  // these, so callers only ever see ordinary numbers.
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Tiled's colours: "#AARRGGBB" or "#RRGGBB" (the '#' may be missing); false otherwise.
bool parse_colour(std::string_view text, Colour* out) {
  // The '#' is optional, so "FF8000" and "#FF8000" read alike.
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Each hex digit shifts in four bits. For "80FF0000", v is 0x80FF0000, so alpha is 0x80, red
    // 0xFF, and green and blue 0. With six digits the top byte stays 0 and alpha is 255.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  const uint8_t a = text.size() == 8 ? static_cast<uint8_t>(v >> 24) : 255;
  *out = Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v), a};
  return true;
}

// ---- layer data ---------------------------------------------------------------------------

bool base64_decode(std::string_view text, std::vector<uint8_t>* out) {
  // Four characters carry three bytes, so this reserve matches the output of text without white
  // space.
  out->clear();
  out->reserve(text.size() / 4 * 3);
  // acc holds the pending bits. Only the byte just below the `bits` still pending is emitted, so
  // the high bits that shift out of the 32-bit word are never needed.
  uint32_t acc = 0;
  int bits = 0;
  // Once any '=' appears, only more '=' or white space may follow. A data character after padding
  // fails.
  bool ended = false;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') { ended = true; continue; }
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return false;
    if (ended) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Each character adds six bits, and once eight or more are pending one byte goes out. Example:
    // "TWFu" gives 24 bits and three bytes. Leftover bits under eight at the end are dropped.
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // A wrong total length is not caught here. The caller compares the byte count with the layer's
  // cell count.
  return true;
}

// Inflates zlib or gzip data into exactly `want` bytes; false when it holds more or less,
// or is damaged. It never writes or holds more than `want` bytes.
bool inflate_exact(const std::vector<uint8_t>& in, bool gzip, std::vector<uint8_t>* out,
                   size_t want) {
  // The output is sized to exactly `want` zero bytes before inflating. zlib writes only within
  // avail_out, so it never writes more than this.
  out->assign(want, 0);
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer. Plain MAX_WBITS
  // expects a zlib header.
  if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(want);
  // All the input and all the room are given at once, so one Z_FINISH call either finishes the
  // stream or stops for lack of room or input.
  int status = inflate(&z, Z_FINISH);
  // Success means the stream ended and filled the buffer exactly. If it ended early, avail_out
  // stays above 0 and the layer has too few cells.
  bool ok = status == Z_STREAM_END && z.avail_out == 0;
  // When the buffer is full but zlib cannot tell whether the stream is done, a one-byte probe
  // decides. The stream must end without writing into it, or the data holds more than `want` bytes
  // or is damaged.
  if (status == Z_BUF_ERROR && z.avail_out == 0) {
    // The output is full: the stream must end here, with nothing more to come.
    uint8_t spare;
    z.next_out = &spare;
    z.avail_out = 1;
    status = inflate(&z, Z_FINISH);
    // avail_out still 1 shows nothing was written into the spare byte.
    ok = status == Z_STREAM_END && z.avail_out == 1;
  }
  // Reached on every path after a successful inflateInit2, so zlib's state is always released.
  inflateEnd(&z);
  return ok;
}

// Decompresses zstd data into exactly `want` bytes; false otherwise.
bool unzstd_exact(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, size_t want) {
  out->assign(want + 1, 0);  // one spare byte tells a larger result
  ZSTD_DCtx* z = ZSTD_createDCtx();
  if (!z) return false;
  // The whole frame is decoded in one call into the fixed buffer. An error code, or any size other
  // than `want`, refuses it.
  const size_t got = ZSTD_decompressDCtx(z, out->data(), out->size(), in.data(), in.size());
  ZSTD_freeDCtx(z);
  // A result that needs more room than the buffer comes back as an error code. A result of want +
  // 1 bytes differs from want. Either way the layer is refused.
  if (ZSTD_isError(got) || got != want) return false;
  // Drops the spare byte so the caller sees exactly 4 bytes per cell.
  out->resize(want);
  return true;
}

// Cells from CSV text: exactly `count` numbers.
bool parse_csv(std::string_view text, size_t count, std::vector<uint32_t>* cells) {
  cells->clear();
  // Every number takes two characters at least: the text bounds what is set aside.
  cells->reserve(std::min(count, text.size() / 2 + 1));
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\t'))
      ++i;
    if (i >= text.size()) break;
    uint64_t v = 0;
    size_t digits = 0;
    // Only plain decimal digits are read, with no sign and no hex. The value is checked after
    // every digit, so a long run of digits fails at 2^32 instead of wrapping.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
      if (v > 0xFFFFFFFFull) return false;
      ++i;
      ++digits;
    }
    // An empty field such as ",," or a stray character reads no digits and fails.
    if (digits == 0) return false;
    // The first number past `count` fails before it is stored, so `cells` never grows past count.
    if (cells->size() >= count) return false;
    cells->push_back(static_cast<uint32_t>(v));
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\t'))
      ++i;
    // After a number comes either the end or a comma. A single trailing comma, as in "1,2,", is
    // accepted because the loop then ends.
    if (i < text.size()) {
      if (text[i] != ',') return false;
      ++i;
    }
  }
  // Fewer numbers than cells fail here.
  return cells->size() == count;
}

// Cells from base64 text, compressed as `compression` says ("", "zlib", "gzip", "zstd").
bool decode_base64_cells(Reader& r, const std::string& file, std::string_view text,
                         const std::string& compression, size_t count,
                         std::vector<uint32_t>* cells) {
  std::vector<uint8_t> raw, bytes;
  if (!base64_decode(text, &raw)) return r.fail(file, "a layer's base64 data is damaged");
  // Four bytes per cell. The callers pass a count that check_grid has already bounded.
  const size_t want = count * 4;
  if (compression.empty()) {
    // Uncompressed data is taken over by swap, not copied, and must be exactly four bytes per
    // cell.
    bytes.swap(raw);
    if (bytes.size() != want)
      return r.fail(file, "a layer's data holds %zu tiles where its size has %zu",
                    bytes.size() / 4, count);
  } else if (compression == "zlib" || compression == "gzip") {
    if (!inflate_exact(raw, compression == "gzip", &bytes, want))
      return r.fail(file, "a layer's %s data is damaged or does not hold its %zu tiles",
                    compression.c_str(), count);
  } else if (compression == "zstd") {
    if (!unzstd_exact(raw, &bytes, want))
      return r.fail(file, "a layer's zstd data is damaged or does not hold its %zu tiles", count);
  } else {
    return r.fail(file, "a layer's compression \"%s\" is unknown", compression.c_str());
  }
  // Each cell is built from its four bytes with the first as the lowest, whatever the host's byte
  // order. Example: bytes 01 00 00 80 give 0x80000001.
  cells->resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes.data() + i * 4;
    (*cells)[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  return true;
}

// ---- properties ---------------------------------------------------------------------------

bool type_of(const std::string& name, TilemapPropertyType* out) {
  // The type names as the files write them. "color" maps to TILEMAP_PROPERTY_COLOUR.
  static const struct {
    const char* name;
    TilemapPropertyType type;
  } kTypes[] = {{"string", TILEMAP_PROPERTY_STRING}, {"int", TILEMAP_PROPERTY_INT},
                {"float", TILEMAP_PROPERTY_FLOAT},   {"bool", TILEMAP_PROPERTY_BOOL},
                {"color", TILEMAP_PROPERTY_COLOUR},  {"file", TILEMAP_PROPERTY_FILE},
                {"object", TILEMAP_PROPERTY_OBJECT}};
  // A missing or empty type is a string.
  if (name.empty()) return *out = TILEMAP_PROPERTY_STRING, true;
  for (const auto& t : kTypes)
    if (name == t.name) return *out = t.type, true;
  // Any other name fails, and the caller reports the name it met.
  return false;
}

// Fills a property's values from its text; false when the text does not fit its type.
bool settle_property(TilemapPropertyList::Owned& p) {
  // The text is what the file held. integer and number are filled from it so that either field can
  // be read whatever the type.
  switch (p.type) {
    case TILEMAP_PROPERTY_INT:
    case TILEMAP_PROPERTY_OBJECT: {
      int64_t v = 0;
      // An object property with no value reads as object 0.
      if (p.type == TILEMAP_PROPERTY_OBJECT && p.text.empty()) p.text = "0";
      // The whole int64 range is accepted, and number gets the same value as a double.
      if (!parse_int(p.text, INT64_MIN, INT64_MAX, &v)) return false;
      p.integer = v;
      p.number = static_cast<double>(v);
      return true;
    }
    case TILEMAP_PROPERTY_FLOAT: {
      double v = 0;
      if (!parse_double(p.text, &v)) return false;
      p.number = v;
      // The integer is the float truncated toward zero while |v| < 9.2e18, inside int64's range.
      // Larger magnitudes give 0 instead of a conversion out of range. Example: -2.7 gives -2.
      p.integer = std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
      return true;
    }
    case TILEMAP_PROPERTY_BOOL:
      // Only lowercase "true" and "false" are accepted. "1" or "True" is refused.
      if (p.text != "true" && p.text != "false") return false;
      p.integer = p.text == "true";
      p.number = static_cast<double>(p.integer);
      return true;
    case TILEMAP_PROPERTY_COLOUR:
      // An empty colour text is accepted and leaves colour at its default {0, 0, 0, 0}.
      return p.text.empty() || parse_colour(p.text, &p.colour);
    default:
      // String and file properties keep their text as is.
      return true;
  }
}

bool add_property(Reader& r, const std::string& file, TilemapPropertyList* list,
                  TilemapPropertyList::Owned p) {
  // The count is checked before the value, so a list already full always reports "too many" first.
  if (list->owned.size() >= kMaxProperties) return r.fail(file, "too many properties");
  if (!settle_property(p))
    return r.fail(file, "the property \"%s\" has the value \"%s\", which is not its type",
                  p.name.c_str(), p.text.c_str());
  // owned only grows here. finish later points the public records at these strings, so owned must
  // not change after finish.
  list->owned.push_back(std::move(p));
  return true;
}

// XML: <properties><property name type value/>...</properties>, class members flattened.
bool xml_properties(Reader& r, const std::string& file, pugi::xml_node parent,
                    TilemapPropertyList* list, const std::string& prefix = "", int depth = 0) {
  // depth counts classes inside classes. The call for a thing's own properties starts at 0.
  if (depth > kMaxDepth) return r.fail(file, "classes are nested too deeply");
  for (pugi::xml_node node : parent.child("properties").children("property")) {
    // A class's members are flattened into the same list under dotted names. Example: class
    // "stats" with member "hp" gives "stats.hp".
    const std::string name = prefix + node.attribute("name").as_string();
    const std::string type = node.attribute("type").as_string();
    if (type == "class") {
      // A class property's members sit in its own <properties> child, read by the same function
      // one level deeper.
      if (!xml_properties(r, file, node, list, name + ".", depth + 1)) return false;
      continue;
    }
    TilemapPropertyList::Owned p;
    p.name = name;
    if (!type_of(type, &p.type))
      return r.fail(file, "the property \"%s\" has the unknown type \"%s\"", name.c_str(),
                    type.c_str());
    // A string of several lines is written as the element's text instead of a value.
    p.text = node.attribute("value") ? node.attribute("value").as_string() : node.text().as_string();
    // A refused property has already set the error, so returning false is enough.
    if (!add_property(r, file, list, std::move(p))) return false;
  }
  return true;
}

// The text of a JSON property value as TMX would write it.
bool json_value_text(const Json& v, std::string* out) {
  // Each JSON value becomes the text TMX would hold, so settle_property parses both forms by the
  // same rules.
  if (v.is_string()) *out = v.get<std::string>();
  else if (v.is_boolean()) *out = v.get<bool>() ? "true" : "false";
  else if (v.is_number_integer()) *out = std::to_string(v.get<int64_t>());
  else if (v.is_number()) {
    char text[64];
    // Seventeen significant digits read back as the same double. Example: 0.1 becomes
    // "0.10000000000000001".
    snprintf(text, sizeof text, "%.17g", v.get<double>());
    *out = text;
  } else if (v.is_null()) {
    // null becomes empty text. A string or colour accepts that; an int or float then fails in
    // settle_property.
    out->clear();
  } else {
    // Arrays and objects are not values.
    return false;
  }
  return true;
}

// JSON class members carry no declared type, so each member's type comes from the kind of its JSON
// value.
bool json_class_members(Reader& r, const std::string& file, const Json& value,
                        TilemapPropertyList* list, const std::string& prefix, int depth) {
  if (depth > kMaxDepth) return r.fail(file, "classes are nested too deeply");
  if (!value.is_object()) return r.fail(file, "a class property's value is not an object");
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string name = prefix + it.key();
    const Json& v = it.value();
    // An object member is a class inside the class, read one level deeper with a dotted prefix.
    if (v.is_object()) {
      if (!json_class_members(r, file, v, list, name + ".", depth + 1)) return false;
      continue;
    }
    TilemapPropertyList::Owned p;
    p.name = name;
    // Booleans, integers and other numbers get their matching type. Everything else is a string,
    // so a member holding a colour text stays a string.
    p.type = v.is_boolean() ? TILEMAP_PROPERTY_BOOL
             : v.is_number_integer() ? TILEMAP_PROPERTY_INT
             : v.is_number() ? TILEMAP_PROPERTY_FLOAT
                             : TILEMAP_PROPERTY_STRING;
    if (!json_value_text(v, &p.text)) return r.fail(file, "the member \"%s\" is not a value", name.c_str());
    if (!add_property(r, file, list, std::move(p))) return false;
  }
  return true;
}

bool json_properties(Reader& r, const std::string& file, const Json& parent,
                     TilemapPropertyList* list) {
  // Having no "properties" is not an error; the list stays empty.
  if (!parent.contains("properties")) return true;
  const Json& all = parent["properties"];
  if (!all.is_array()) return r.fail(file, "\"properties\" is not a list");
  for (const Json& node : all) {
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
      return r.fail(file, "a property has no name");
    const std::string name = node["name"].get<std::string>();
    const std::string type =
        node.contains("type") && node["type"].is_string() ? node["type"].get<std::string>() : "";
    // A missing value reads as null, which becomes empty text.
    const Json& value = node.contains("value") ? node["value"] : Json();
    if (type == "class") {
      // A class with a null value adds no members. Its members start at depth 1 because they are
      // already one level in.
      if (!value.is_null() && !json_class_members(r, file, value, list, name + ".", 1))
        return false;
      continue;
    }
    TilemapPropertyList::Owned p;
    p.name = name;
    if (!type_of(type, &p.type))
      return r.fail(file, "the property \"%s\" has the unknown type \"%s\"", name.c_str(),
                    type.c_str());
    // An array or object as the value of a non-class property fails here.
    if (!json_value_text(value, &p.text))
      return r.fail(file, "the property \"%s\" has a value that is not one", name.c_str());
    // JSON writes float properties that are whole without a fraction: the text stays a number.
    if (!add_property(r, file, list, std::move(p))) return false;
  }
  return true;
}

// ---- JSON helpers ---------------------------------------------------------------------------

// A number field of a JSON object: `fallback` when absent; false when present but not a
// finite number.
bool json_number(const Json& o, const char* key, double fallback, double* out) {
  // A missing key sets the fallback and succeeds through the comma expression.
  if (!o.contains(key)) return *out = fallback, true;
  const Json& v = o[key];
  // A number written as a string is refused. isfinite refuses any value that is not finite.
  if (!v.is_number()) return false;
  *out = v.get<double>();
  return std::isfinite(*out);
}

bool json_uint(const Json& o, const char* key, uint32_t fallback, uint32_t hi, uint32_t* out) {
  if (!o.contains(key)) return *out = fallback, true;
  const Json& v = o[key];
  // Parsed non-negative integers are unsigned in nlohmann-json, and negative ones are signed.
  // Between the two branches only whole numbers in [0, hi] pass. 3.0, -1 and strings fail.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= hi) {
    *out = static_cast<uint32_t>(v.get<uint64_t>());
    return true;
  }
  if (v.is_number_integer() && v.get<int64_t>() >= 0 && static_cast<uint64_t>(v.get<int64_t>()) <= hi) {
    *out = static_cast<uint32_t>(v.get<int64_t>());
    return true;
  }
  return false;
}

std::string json_string(const Json& o, const char* key) {
  // A missing key and a non-string value both give "", so callers cannot tell them from an empty
  // string.
  return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

bool json_bool(const Json& o, const char* key, bool fallback) {
  // A boolean is taken as is, and a number counts as true when nonzero. Anything else, such as
  // "no", gives the fallback.
  if (!o.contains(key)) return fallback;
  const Json& v = o[key];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return fallback;
}

// ---- XML helpers ----------------------------------------------------------------------------

bool xml_number(pugi::xml_node n, const char* key, double fallback, double* out) {
  // A missing attribute gives the fallback. A present one must be a whole finite number, or the
  // call fails.
  pugi::xml_attribute a = n.attribute(key);
  if (!a) return *out = fallback, true;
  return parse_double(a.value(), out);
}

bool xml_uint(pugi::xml_node n, const char* key, uint32_t fallback, uint32_t hi, uint32_t* out) {
  pugi::xml_attribute a = n.attribute(key);
  if (!a) return *out = fallback, true;
  int64_t v = 0;
  // Accepts 0 through hi only. Negative text fails.
  if (!parse_int(a.value(), 0, hi, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool xml_int(pugi::xml_node n, const char* key, int32_t* out) {
  pugi::xml_attribute a = n.attribute(key);
  if (!a) return *out = 0, true;
  int64_t v = 0;
  // Tileset offsets are limited to ±2^24 pixels.
  if (!parse_int(a.value(), -(1 << 24), 1 << 24, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// ---- objects ----------------------------------------------------------------------------------

bool points_from_text(std::string_view text, std::vector<TilemapPoint>* out) {
  // Reads "x,y" pairs separated by spaces. Example: "0,0 32,0 32,16" gives three points. Runs of
  // spaces between pairs are skipped.
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(i, end - i);
    const size_t comma = pair.find(',');
    TilemapPoint p{};
    // Each pair needs a comma, and both sides must parse wholly, so "1,2,3" fails because "2,3" is
    // not a number. The kMaxPoints cap is checked before each point is stored.
    if (comma == std::string_view::npos || !parse_double(pair.substr(0, comma), &p.x) ||
        !parse_double(pair.substr(comma + 1), &p.y) || out->size() >= kMaxPoints)
      return false;
    out->push_back(p);
    i = end;
  }
  return true;
}

bool xml_object(Reader& r, const std::string& file, pugi::xml_node n, TilemapObjectData* o) {
  // An object made from a template is refused rather than read without the template's values.
  if (n.attribute("template")) return r.fail(file, "object templates are not read");
  TilemapObject& v = o->view;
  // Missing numbers default to 0. gid is read over the full 32 bits, so its flip bits are kept.
  if (!xml_uint(n, "id", 0, 0xFFFFFFFFu, &v.id) || !xml_number(n, "x", 0, &v.x) ||
      !xml_number(n, "y", 0, &v.y) || !xml_number(n, "width", 0, &v.w) ||
      !xml_number(n, "height", 0, &v.h) || !xml_number(n, "rotation", 0, &v.rotation) ||
      !xml_uint(n, "gid", 0, 0xFFFFFFFFu, &v.gid))
    return r.fail(file, "an object has a value that is not a number");
  o->name = n.attribute("name").as_string();
  // "type" is used when present, otherwise "class".
  o->type = n.attribute("type") ? n.attribute("type").as_string() : n.attribute("class").as_string();
  // A missing "visible" counts as 1.
  v.visible = n.attribute("visible").as_int(1) != 0;
  // Later checks override earlier ones: tile or rectangle, then ellipse, point, text, polygon,
  // polyline. Children of several kinds end with the last kind found.
  v.shape = v.gid ? TILEMAP_SHAPE_TILE : TILEMAP_SHAPE_RECTANGLE;
  if (n.child("ellipse")) v.shape = TILEMAP_SHAPE_ELLIPSE;
  if (n.child("point")) v.shape = TILEMAP_SHAPE_POINT;
  if (n.child("text")) {
    v.shape = TILEMAP_SHAPE_TEXT;
    o->text = n.child("text").text().as_string();
  }
  for (const char* kind : {"polygon", "polyline"}) {
    if (pugi::xml_node poly = n.child(kind)) {
      // The fifth letter tells the kinds apart: 'g' in "polygon", 'l' in "polyline".
      v.shape = kind[4] == 'g' ? TILEMAP_SHAPE_POLYGON : TILEMAP_SHAPE_POLYLINE;
      if (!points_from_text(poly.attribute("points").as_string(), &o->points))
        return r.fail(file, "an object's points are not pairs of numbers");
    }
  }
  // The object's own properties are read last. Their failure fails the object.
  return xml_properties(r, file, n, &o->properties);
}

// Reads the same fields as xml_object, with the same defaults and the same order of shape checks,
// from a JSON object.
bool json_object(Reader& r, const std::string& file, const Json& n, TilemapObjectData* o) {
  if (!n.is_object()) return r.fail(file, "an object is not a JSON object");
  if (n.contains("template")) return r.fail(file, "object templates are not read");
  TilemapObject& v = o->view;
  if (!json_uint(n, "id", 0, 0xFFFFFFFFu, &v.id) || !json_number(n, "x", 0, &v.x) ||
      !json_number(n, "y", 0, &v.y) || !json_number(n, "width", 0, &v.w) ||
      !json_number(n, "height", 0, &v.h) || !json_number(n, "rotation", 0, &v.rotation) ||
      !json_uint(n, "gid", 0, 0xFFFFFFFFu, &v.gid))
    return r.fail(file, "an object has a value that is not a number");
  o->name = json_string(n, "name");
  o->type = n.contains("type") ? json_string(n, "type") : json_string(n, "class");
  v.visible = json_bool(n, "visible", true);
  v.shape = v.gid ? TILEMAP_SHAPE_TILE : TILEMAP_SHAPE_RECTANGLE;
  // In JSON, ellipse and point are boolean fields, not child elements.
  if (json_bool(n, "ellipse", false)) v.shape = TILEMAP_SHAPE_ELLIPSE;
  if (json_bool(n, "point", false)) v.shape = TILEMAP_SHAPE_POINT;
  if (n.contains("text") && n["text"].is_object()) {
    v.shape = TILEMAP_SHAPE_TEXT;
    o->text = json_string(n["text"], "text");
  }
  for (const char* kind : {"polygon", "polyline"}) {
    if (!n.contains(kind)) continue;
    v.shape = kind[4] == 'g' ? TILEMAP_SHAPE_POLYGON : TILEMAP_SHAPE_POLYLINE;
    const Json& list = n[kind];
    // The list's length is checked against kMaxPoints before any point is read.
    if (!list.is_array() || list.size() > kMaxPoints)
      return r.fail(file, "an object's points are not a list");
    for (const Json& p : list) {
      TilemapPoint point{};
      // A point missing x or y gets 0 for it. A non-number fails.
      if (!p.is_object() || !json_number(p, "x", 0, &point.x) || !json_number(p, "y", 0, &point.y))
        return r.fail(file, "an object's point is not a pair of numbers");
      o->points.push_back(point);
    }
  }
  return json_properties(r, file, n, &o->properties);
}

// ---- tilesets ---------------------------------------------------------------------------------

bool parse_tileset_text(Reader& r, const std::string& file, const std::string& text,
                        TilemapTilesetData* ts, bool external);

// `external` is true while reading a tileset file named by the map. Such a file may not name
// another, so there is at most one level of files.
bool xml_tileset(Reader& r, const std::string& file, pugi::xml_node n, TilemapTilesetData* ts,
                 bool external) {
  if (n.attribute("source")) {
    if (external) return r.fail(file, "an external tileset names another tileset file");
    std::string path;
    // `source` is taken relative to the folder of the file naming it. For the map itself that
    // folder is "".
    if (!resolve(folder_of(file), n.attribute("source").as_string(), &path))
      return r.fail(file, "the tileset \"%s\" lies outside the map's folder",
                    n.attribute("source").as_string());
    std::string text, why;
    // A failed read is reported under the tileset's own path, with the reader's reason.
    if (!r.read_file(r.context, path, &text, &why))
      return r.fail(path, "%s", why.c_str());
    // The external file fills this same entry. first_gid, set by the map's element, is never
    // touched by xml_tileset or json_tileset.
    return parse_tileset_text(r, path, text, ts, true);
  }
  // Zero passes here. check_map later refuses a tile size, count or column count of 0, once both
  // forms are read.
  if (!xml_uint(n, "tilewidth", 0, TILEMAP_MAX_TILE_SIDE, &ts->tile_w) ||
      !xml_uint(n, "tileheight", 0, TILEMAP_MAX_TILE_SIDE, &ts->tile_h) ||
      !xml_uint(n, "tilecount", 0, kMaxTilesetTiles, &ts->tile_count) ||
      !xml_uint(n, "columns", 0, kMaxTilesetTiles, &ts->columns) ||
      !xml_uint(n, "spacing", 0, TILEMAP_MAX_TILE_SIDE, &ts->spacing) ||
      !xml_uint(n, "margin", 0, TILEMAP_MAX_TILE_SIDE, &ts->margin))
    return r.fail(file, "a tileset's size is not a number within its bounds");
  ts->name = n.attribute("name").as_string();
  if (pugi::xml_node offset = n.child("tileoffset")) {
    // A missing offset element leaves both offsets at 0. A present one allows ±2^24.
    if (!xml_int(offset, "x", &ts->offset_x) || !xml_int(offset, "y", &ts->offset_y))
      return r.fail(file, "a tileset's offset is not a number");
  }
  pugi::xml_node image = n.child("image");
  // Tilesets made of separate images have no single <image> and are refused.
  if (!image) return r.fail(file, "the tileset \"%s\" has no image (collections of images are not read)", ts->name.c_str());
  ts->image = image.attribute("source").as_string();
  // The image is taken relative to the tileset file's own folder. Example: tileset "sets/a.tsx"
  // with image "../art/a.png" gives "art/a.png".
  if (!resolve(folder_of(file), ts->image, &ts->image_path))
    return r.fail(file, "the image \"%s\" lies outside the map's folder", ts->image.c_str());
  // The declared image size is 0 when absent and at most 65536 a side.
  if (!xml_uint(image, "width", 0, 1u << 16, &ts->image_w) ||
      !xml_uint(image, "height", 0, 1u << 16, &ts->image_h))
    return r.fail(file, "a tileset's image size is not a number within its bounds");
  if (!xml_properties(r, file, n, &ts->properties)) return false;
  for (pugi::xml_node t : n.children("tile")) {
    uint32_t id = 0;
    // The id is only bounded here. check_map later requires id < tile_count.
    if (!xml_uint(t, "id", 0, kMaxTilesetTiles, &id))
      return r.fail(file, "a tile's id is not a number within its bounds");
    // Tile elements sharing an id share one entry. type is overwritten, while properties, frames
    // and shapes are added to what is there.
    TilemapTileData& tile = ts->tiles[id];
    tile.type = t.attribute("type") ? t.attribute("type").as_string() : t.attribute("class").as_string();
    if (!xml_properties(r, file, t, &tile.properties)) return false;
    for (pugi::xml_node f : t.child("animation").children("frame")) {
      TilemapFrame frame{};
      // Durations are up to 2^30 ms. Frame tile ids are checked against tile_count in check_map.
      if (!xml_uint(f, "tileid", 0, kMaxTilesetTiles, &frame.tile) ||
          !xml_uint(f, "duration", 0, 1u << 30, &frame.milliseconds))
        return r.fail(file, "an animation's frame is not a number within its bounds");
      // The frame cap is checked before each frame is added.
      if (tile.frames.size() >= kMaxFrames) return r.fail(file, "an animation has too many frames");
      tile.frames.push_back(frame);
    }
    for (pugi::xml_node o : t.child("objectgroup").children("object")) {
      if (tile.shapes.size() >= kMaxObjects) return r.fail(file, "a tile has too many shapes");
      tile.shapes.emplace_back();
      if (!xml_object(r, file, o, &tile.shapes.back())) return false;
    }
  }
  return true;
}

// Reads the same fields as xml_tileset from a JSON tileset. In JSON the image's size sits on the
// tileset object itself.
bool json_tileset(Reader& r, const std::string& file, const Json& n, TilemapTilesetData* ts,
                  bool external) {
  if (!n.is_object()) return r.fail(file, "a tileset is not a JSON object");
  if (n.contains("source")) {
    if (external) return r.fail(file, "an external tileset names another tileset file");
    std::string path;
    const std::string source = json_string(n, "source");
    if (!resolve(folder_of(file), source, &path))
      return r.fail(file, "the tileset \"%s\" lies outside the map's folder", source.c_str());
    std::string text, why;
    if (!r.read_file(r.context, path, &text, &why))
      return r.fail(path, "%s", why.c_str());
    return parse_tileset_text(r, path, text, ts, true);
  }
  if (!json_uint(n, "tilewidth", 0, TILEMAP_MAX_TILE_SIDE, &ts->tile_w) ||
      !json_uint(n, "tileheight", 0, TILEMAP_MAX_TILE_SIDE, &ts->tile_h) ||
      !json_uint(n, "tilecount", 0, kMaxTilesetTiles, &ts->tile_count) ||
      !json_uint(n, "columns", 0, kMaxTilesetTiles, &ts->columns) ||
      !json_uint(n, "spacing", 0, TILEMAP_MAX_TILE_SIDE, &ts->spacing) ||
      !json_uint(n, "margin", 0, TILEMAP_MAX_TILE_SIDE, &ts->margin) ||
      !json_uint(n, "imagewidth", 0, 1u << 16, &ts->image_w) ||
      !json_uint(n, "imageheight", 0, 1u << 16, &ts->image_h))
    return r.fail(file, "a tileset's size is not a number within its bounds");
  ts->name = json_string(n, "name");
  if (n.contains("tileoffset") && n["tileoffset"].is_object()) {
    double x = 0, y = 0;
    // JSON offsets may have fractions. They are bounded to ±2^24, then truncated toward zero: 2.7
    // gives 2, -2.7 gives -2.
    if (!json_number(n["tileoffset"], "x", 0, &x) || !json_number(n["tileoffset"], "y", 0, &y) ||
        std::fabs(x) > (1 << 24) || std::fabs(y) > (1 << 24))
      return r.fail(file, "a tileset's offset is not a number");
    ts->offset_x = static_cast<int32_t>(x);
    ts->offset_y = static_cast<int32_t>(y);
  }
  ts->image = json_string(n, "image");
  if (ts->image.empty())
    return r.fail(file, "the tileset \"%s\" has no image (collections of images are not read)", ts->name.c_str());
  if (!resolve(folder_of(file), ts->image, &ts->image_path))
    return r.fail(file, "the image \"%s\" lies outside the map's folder", ts->image.c_str());
  if (!json_properties(r, file, n, &ts->properties)) return false;
  if (n.contains("tiles")) {
    if (!n["tiles"].is_array()) return r.fail(file, "a tileset's \"tiles\" is not a list");
    for (const Json& t : n["tiles"]) {
      uint32_t id = 0;
      if (!t.is_object() || !json_uint(t, "id", 0, kMaxTilesetTiles, &id))
        return r.fail(file, "a tile's id is not a number within its bounds");
      TilemapTileData& tile = ts->tiles[id];
      tile.type = t.contains("type") ? json_string(t, "type") : json_string(t, "class");
      if (!json_properties(r, file, t, &tile.properties)) return false;
      if (t.contains("animation")) {
        // The list's length is checked before the loop, so kMaxFrames bounds JSON animations as
        // well.
        if (!t["animation"].is_array() || t["animation"].size() > kMaxFrames)
          return r.fail(file, "an animation is not a list of frames");
        for (const Json& f : t["animation"]) {
          TilemapFrame frame{};
          if (!f.is_object() || !json_uint(f, "tileid", 0, kMaxTilesetTiles, &frame.tile) ||
              !json_uint(f, "duration", 0, 1u << 30, &frame.milliseconds))
            return r.fail(file, "an animation's frame is not a number within its bounds");
          tile.frames.push_back(frame);
        }
      }
      // A tile without an object-valued "objectgroup", or without "objects" in it, simply has no
      // shapes.
      if (t.contains("objectgroup") && t["objectgroup"].is_object() &&
          t["objectgroup"].contains("objects")) {
        const Json& objects = t["objectgroup"]["objects"];
        if (!objects.is_array() || objects.size() > kMaxObjects)
          return r.fail(file, "a tile's shapes are not a list");
        for (const Json& o : objects) {
          tile.shapes.emplace_back();
          if (!json_object(r, file, o, &tile.shapes.back())) return false;
        }
      }
    }
  }
  return true;
}

bool parse_tileset_text(Reader& r, const std::string& file, const std::string& text,
                        TilemapTilesetData* ts, bool external) {
  // The first character after leading white space and the listed bytes picks the form: '<' means
  // XML, anything else JSON.
  const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first != std::string::npos && text[first] == '<') {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
      return r.fail(file, "not a TSX tileset (XML that does not parse)");
    // The root element must be <tileset>. A TMX map given as a tileset fails here.
    pugi::xml_node root = doc.child("tileset");
    if (!root) return r.fail(file, "not a tileset (no <tileset> element)");
    return xml_tileset(r, file, root, ts, external);
  }
  // With exceptions off, a parse error returns a discarded value instead of throwing.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return r.fail(file, "not a tileset (neither XML nor JSON that parses)");
  // A JSON map named as a tileset is told apart by its "type".
  if (json_string(doc, "type") == "map") return r.fail(file, "a map where a tileset was expected");
  return json_tileset(r, file, doc, ts, external);
}

// ---- layers ----------------------------------------------------------------------------------

// Fills the layer's own settings shared by all kinds; false when a value is not a number.
bool common_settings_done(Reader& r, const std::string& file, TilemapLayerData& l) {
  // Despite its name this only checks: the opacity must lie in 0..1, and the layer counts toward
  // TILEMAP_MAX_LAYERS. Opacity above 1 or below 0 fails.
  TilemapLayer& v = l.view;
  if (!(v.opacity >= 0 && v.opacity <= 1)) return r.fail(file, "a layer's opacity lies outside 0..1");
  // Every layer is counted, groups included, before its content is read, so the limit holds before
  // any cells are decoded.
  if (++r.layer_total > TILEMAP_MAX_LAYERS)
    return r.fail(file, "more than %u layers", TILEMAP_MAX_LAYERS);
  return true;
}

// A tile layer's size within the bounds, counted toward the map's whole (checked before its
// data is decoded, so that no layer's data is ever made beyond them).
bool check_grid(Reader& r, const std::string& file, uint32_t w, uint32_t h) {
  // Zero sides fail, and so does each side or the product past the limits. The product is taken in
  // 64 bits so two large sides cannot wrap.
  if (w == 0 || h == 0 || w > TILEMAP_MAX_SIDE || h > TILEMAP_MAX_SIDE ||
      static_cast<uint64_t>(w) * h > TILEMAP_MAX_LAYER_TILES)
    return r.fail(file, "a layer of %u by %u tiles (at most %u a side and %llu tiles)", w, h,
                  TILEMAP_MAX_SIDE, static_cast<unsigned long long>(TILEMAP_MAX_LAYER_TILES));
  // The running total is checked against the map's limit. Example: two layers of 1000 × 1000 add
  // 2,000,000 cells.
  r.cell_total += static_cast<uint64_t>(w) * h;
  if (r.cell_total > TILEMAP_MAX_MAP_TILES)
    return r.fail(file, "the tile layers hold more than %llu tiles together",
                  static_cast<unsigned long long>(TILEMAP_MAX_MAP_TILES));
  return true;
}

bool xml_layers(Reader& r, const std::string& file, pugi::xml_node parent, int32_t parent_index,
                TilemapData* map, int depth) {
  // depth counts groups inside groups. Top-level layers have depth 0.
  if (depth > kMaxDepth) return r.fail(file, "groups are nested too deeply");
  // Children are taken in document order, which becomes the layers' order. Elements of no layer
  // kind, such as <properties>, are skipped.
  for (pugi::xml_node n : parent.children()) {
    const std::string kind = n.name();
    TilemapLayerKind k;
    if (kind == "layer") k = TILEMAP_TILE_LAYER;
    else if (kind == "objectgroup") k = TILEMAP_OBJECT_LAYER;
    else if (kind == "imagelayer") k = TILEMAP_IMAGE_LAYER;
    else if (kind == "group") k = TILEMAP_GROUP_LAYER;
    else continue;
    // The index is taken before adding, so a group's children record it as their parent. Top-level
    // layers have parent -1.
    const uint32_t index = static_cast<uint32_t>(map->layers.size());
    map->layers.emplace_back();
    // l and v refer into `layers`. They are not used after the group's recursive call, the only
    // step here that can grow `layers` and move its elements.
    TilemapLayerData& l = map->layers.back();
    TilemapLayer& v = l.view;
    v.kind = k;
    v.parent = parent_index;
    l.name = n.attribute("name").as_string();
    v.visible = n.attribute("visible").as_int(1) != 0;
    // The tint defaults to opaque white, so multiplying by it leaves a layer's colours unchanged.
    v.tint = Colour{255, 255, 255, 255};
    if (!xml_uint(n, "id", 0, 0xFFFFFFFFu, &v.id) || !xml_number(n, "opacity", 1, &v.opacity) ||
        !xml_number(n, "offsetx", 0, &v.offset_x) || !xml_number(n, "offsety", 0, &v.offset_y) ||
        !xml_number(n, "parallaxx", 1, &v.parallax_x) || !xml_number(n, "parallaxy", 1, &v.parallax_y))
      return r.fail(file, "the layer \"%s\" has a setting that is not a number", l.name.c_str());
    if (n.attribute("tintcolor") && !parse_colour(n.attribute("tintcolor").as_string(), &v.tint))
      return r.fail(file, "the layer \"%s\" has a tint that is not a colour", l.name.c_str());
    // Groups get properties too. A failure in either call has already set the error.
    if (!common_settings_done(r, file, l) || !xml_properties(r, file, n, &l.properties)) return false;
    if (k == TILEMAP_TILE_LAYER) {
      // Width and height are read over the full 32-bit range and then bounded by check_grid. If
      // check_grid refuses them, its more precise message is the one kept.
      if (!xml_uint(n, "width", 0, 0xFFFFFFFFu, &v.width) ||
          !xml_uint(n, "height", 0, 0xFFFFFFFFu, &v.height) || !check_grid(r, file, v.width, v.height))
        return r.fail(file, "the layer \"%s\" has a size that is not a number", l.name.c_str());
      pugi::xml_node data = n.child("data");
      // Chunked data belongs only to infinite maps.
      if (data.child("chunk")) return r.fail(file, "infinite maps are not read");
      // check_grid has already bounded width × height, so count stays small.
      const size_t count = static_cast<size_t>(v.width) * v.height;
      const std::string encoding = data.attribute("encoding").as_string();
      if (encoding == "csv") {
        if (!parse_csv(data.text().as_string(), count, &l.cells))
          return r.fail(file, "the layer \"%s\": its CSV data does not hold its %u by %u tiles",
                        l.name.c_str(), v.width, v.height);
      } else if (encoding == "base64") {
        if (!decode_base64_cells(r, file, data.text().as_string(),
                                 data.attribute("compression").as_string(), count, &l.cells))
          return false;
      } else if (encoding.empty()) {
        for (pugi::xml_node t : data.children("tile")) {
          // Tile elements past count are ignored. Too few fail below.
          if (l.cells.size() >= count) break;
          uint32_t gid = 0;
          if (!xml_uint(t, "gid", 0, 0xFFFFFFFFu, &gid))
            return r.fail(file, "the layer \"%s\" has a tile id that is not a number", l.name.c_str());
          l.cells.push_back(gid);
        }
        if (l.cells.size() != count)
          return r.fail(file, "the layer \"%s\": its data does not hold its %u by %u tiles",
                        l.name.c_str(), v.width, v.height);
      } else {
        return r.fail(file, "the layer \"%s\" has the unknown encoding \"%s\"", l.name.c_str(),
                      encoding.c_str());
      }
    } else if (k == TILEMAP_OBJECT_LAYER) {
      for (pugi::xml_node o : n.children("object")) {
        if (l.objects.size() >= kMaxObjects) return r.fail(file, "a layer has too many objects");
        l.objects.emplace_back();
        if (!xml_object(r, file, o, &l.objects.back())) return false;
      }
    } else if (k == TILEMAP_IMAGE_LAYER) {
      pugi::xml_node image = n.child("image");
      l.image = image.attribute("source").as_string();
      // An image layer without a source is allowed, and its image_path stays empty.
      if (!l.image.empty() && !resolve(folder_of(file), l.image, &l.image_path))
        return r.fail(file, "the image \"%s\" lies outside the map's folder", l.image.c_str());
    } else {
      // The group's children follow it in `layers`, each with this group's index as its parent.
      if (!xml_layers(r, file, n, static_cast<int32_t>(index), map, depth + 1)) return false;
    }
  }
  return true;
}

// Reads the same settings as xml_layers. Unlike XML, a layer of unknown type is an error here, not
// skipped.
bool json_layers(Reader& r, const std::string& file, const Json& list, int32_t parent_index,
                 TilemapData* map, int depth) {
  if (depth > kMaxDepth) return r.fail(file, "groups are nested too deeply");
  if (!list.is_array()) return r.fail(file, "\"layers\" is not a list");
  for (const Json& n : list) {
    if (!n.is_object()) return r.fail(file, "a layer is not a JSON object");
    const std::string kind = json_string(n, "type");
    TilemapLayerKind k;
    if (kind == "tilelayer") k = TILEMAP_TILE_LAYER;
    else if (kind == "objectgroup") k = TILEMAP_OBJECT_LAYER;
    else if (kind == "imagelayer") k = TILEMAP_IMAGE_LAYER;
    else if (kind == "group") k = TILEMAP_GROUP_LAYER;
    else return r.fail(file, "a layer of the unknown type \"%s\"", kind.c_str());
    const uint32_t index = static_cast<uint32_t>(map->layers.size());
    map->layers.emplace_back();
    TilemapLayerData& l = map->layers.back();
    TilemapLayer& v = l.view;
    v.kind = k;
    v.parent = parent_index;
    l.name = json_string(n, "name");
    v.visible = json_bool(n, "visible", true);
    v.tint = Colour{255, 255, 255, 255};
    if (!json_uint(n, "id", 0, 0xFFFFFFFFu, &v.id) || !json_number(n, "opacity", 1, &v.opacity) ||
        !json_number(n, "offsetx", 0, &v.offset_x) || !json_number(n, "offsety", 0, &v.offset_y) ||
        !json_number(n, "parallaxx", 1, &v.parallax_x) || !json_number(n, "parallaxy", 1, &v.parallax_y))
      return r.fail(file, "the layer \"%s\" has a setting that is not a number", l.name.c_str());
    if (n.contains("tintcolor") && !parse_colour(json_string(n, "tintcolor"), &v.tint))
      return r.fail(file, "the layer \"%s\" has a tint that is not a colour", l.name.c_str());
    if (!common_settings_done(r, file, l) || !json_properties(r, file, n, &l.properties)) return false;
    if (k == TILEMAP_TILE_LAYER) {
      // Chunks are refused before the size is read, since infinite layers may lack a plain size.
      if (n.contains("chunks")) return r.fail(file, "infinite maps are not read");
      if (!json_uint(n, "width", 0, 0xFFFFFFFFu, &v.width) ||
          !json_uint(n, "height", 0, 0xFFFFFFFFu, &v.height) || !check_grid(r, file, v.width, v.height))
        return r.fail(file, "the layer \"%s\" has a size that is not a number", l.name.c_str());
      const size_t count = static_cast<size_t>(v.width) * v.height;
      const Json& data = n.contains("data") ? n["data"] : Json();
      // Text data is accepted only as base64, with its compression read from the layer.
      if (data.is_string()) {
        if (json_string(n, "encoding") != "base64")
          return r.fail(file, "the layer \"%s\" has text data that is not base64", l.name.c_str());
        if (!decode_base64_cells(r, file, data.get_ref<const std::string&>(),
                                 json_string(n, "compression"), count, &l.cells))
          return false;
      } else if (data.is_array()) {
        // The array's length must equal width × height before anything is reserved.
        if (data.size() != count)
          return r.fail(file, "the layer \"%s\": its data holds %zu tiles where its size has %zu",
                        l.name.c_str(), static_cast<size_t>(data.size()), count);
        l.cells.reserve(count);
        for (const Json& g : data) {
          // Each entry must be a non-negative integer of at most 32 bits. Negatives, fractions and
          // strings fail.
          if (!g.is_number_unsigned() || g.get<uint64_t>() > 0xFFFFFFFFull)
            return r.fail(file, "the layer \"%s\" has a tile id that is not a number", l.name.c_str());
          l.cells.push_back(static_cast<uint32_t>(g.get<uint64_t>()));
        }
      } else {
        return r.fail(file, "the layer \"%s\" has no data", l.name.c_str());
      }
    } else if (k == TILEMAP_OBJECT_LAYER) {
      if (n.contains("objects")) {
        const Json& objects = n["objects"];
        if (!objects.is_array() || objects.size() > kMaxObjects)
          return r.fail(file, "a layer's objects are not a list");
        for (const Json& o : objects) {
          l.objects.emplace_back();
          if (!json_object(r, file, o, &l.objects.back())) return false;
        }
      }
    } else if (k == TILEMAP_IMAGE_LAYER) {
      l.image = json_string(n, "image");
      if (!l.image.empty() && !resolve(folder_of(file), l.image, &l.image_path))
        return r.fail(file, "the image \"%s\" lies outside the map's folder", l.image.c_str());
    } else {
      // A group with no "layers" stays, with no children.
      if (!n.contains("layers")) continue;
      if (!json_layers(r, file, n["layers"], static_cast<int32_t>(index), map, depth + 1)) return false;
    }
  }
  return true;
}

// ---- the map ----------------------------------------------------------------------------------

bool check_map_header(Reader& r, const std::string& orientation, bool infinite,
                      const TilemapInfo& info) {
  // Only orthogonal maps are read. Any other orientation, or none, fails.
  if (orientation != "orthogonal")
    return r.fail(r.map_name, "the orientation \"%s\" is not read (only orthogonal maps are)",
                  orientation.c_str());
  if (infinite) return r.fail(r.map_name, "infinite maps are not read");
  // The map's own grid has the same bounds as a tile layer's. The product is taken in 64 bits.
  if (info.width == 0 || info.height == 0 || info.width > TILEMAP_MAX_SIDE ||
      info.height > TILEMAP_MAX_SIDE || uint64_t{info.width} * info.height > TILEMAP_MAX_LAYER_TILES)
    return r.fail(r.map_name, "a map of %u by %u tiles (at most %u a side and %llu tiles)",
                  info.width, info.height, TILEMAP_MAX_SIDE,
                  static_cast<unsigned long long>(TILEMAP_MAX_LAYER_TILES));
  // A zero tile size is refused, since the grid's cell size divides positions when the map is
  // drawn.
  if (info.tile_width == 0 || info.tile_height == 0)
    return r.fail(r.map_name, "the map's tile size is 0");
  return true;
}

// Reads the header, then the background, the properties, the tilesets in order, and the layers
// last, with the first error ending the read.
bool xml_map(Reader& r, const std::string& text, TilemapData* map) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    return r.fail(r.map_name, "not a TMX map (XML that does not parse)");
  pugi::xml_node n = doc.child("map");
  if (!n) return r.fail(r.map_name, "not a map (no <map> element)");
  TilemapInfo& info = map->info;
  if (!xml_uint(n, "width", 0, 0xFFFFFFFFu, &info.width) ||
      !xml_uint(n, "height", 0, 0xFFFFFFFFu, &info.height) ||
      !xml_uint(n, "tilewidth", 0, TILEMAP_MAX_TILE_SIDE, &info.tile_width) ||
      !xml_uint(n, "tileheight", 0, TILEMAP_MAX_TILE_SIDE, &info.tile_height) ||
      !xml_number(n, "parallaxoriginx", 0, &map->parallax_origin_x) ||
      !xml_number(n, "parallaxoriginy", 0, &map->parallax_origin_y))
    return r.fail(r.map_name, "the map's size is not a number within its bounds");
  // "infinite" defaults to 0. The orientation is passed as text, "" when absent.
  if (!check_map_header(r, n.attribute("orientation").as_string(), n.attribute("infinite").as_int(0) != 0, info))
    return false;
  if (n.attribute("backgroundcolor") &&
      !parse_colour(n.attribute("backgroundcolor").as_string(), &info.background))
    return r.fail(r.map_name, "the background is not a colour");
  if (!xml_properties(r, r.map_name, n, &map->properties)) return false;
  // Only direct <tileset> children of <map> count. The limit is checked before each is added.
  for (pugi::xml_node t : n.children("tileset")) {
    if (map->tilesets.size() >= TILEMAP_MAX_TILESETS)
      return r.fail(r.map_name, "more than %u tilesets", TILEMAP_MAX_TILESETS);
    map->tilesets.emplace_back();
    TilemapTilesetData& ts = map->tilesets.back();
    // A missing firstgid reads as 0, which check_map refuses.
    if (!xml_uint(t, "firstgid", 0, kMaxGid, &ts.first_gid))
      return r.fail(r.map_name, "a tileset's first gid is not a number within its bounds");
    if (!xml_tileset(r, r.map_name, t, &ts, false)) return false;
  }
  // Top-level layers get parent -1 and depth 0.
  return xml_layers(r, r.map_name, n, -1, map, 0);
}

bool json_map(Reader& r, const std::string& text, TilemapData* map) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return r.fail(r.map_name, "not a map (neither XML nor JSON that parses)");
  // A JSON map must say its type is "map". A tileset file given as a map fails here.
  if (json_string(doc, "type") != "map") return r.fail(r.map_name, "not a map (its type is not \"map\")");
  TilemapInfo& info = map->info;
  if (!json_uint(doc, "width", 0, 0xFFFFFFFFu, &info.width) ||
      !json_uint(doc, "height", 0, 0xFFFFFFFFu, &info.height) ||
      !json_uint(doc, "tilewidth", 0, TILEMAP_MAX_TILE_SIDE, &info.tile_width) ||
      !json_uint(doc, "tileheight", 0, TILEMAP_MAX_TILE_SIDE, &info.tile_height) ||
      !json_number(doc, "parallaxoriginx", 0, &map->parallax_origin_x) ||
      !json_number(doc, "parallaxoriginy", 0, &map->parallax_origin_y))
    return r.fail(r.map_name, "the map's size is not a number within its bounds");
  if (!check_map_header(r, json_string(doc, "orientation"), json_bool(doc, "infinite", false), info))
    return false;
  if (doc.contains("backgroundcolor") &&
      !parse_colour(json_string(doc, "backgroundcolor"), &info.background))
    return r.fail(r.map_name, "the background is not a colour");
  if (!json_properties(r, r.map_name, doc, &map->properties)) return false;
  if (doc.contains("tilesets")) {
    const Json& list = doc["tilesets"];
    if (!list.is_array()) return r.fail(r.map_name, "\"tilesets\" is not a list");
    for (const Json& t : list) {
      if (map->tilesets.size() >= TILEMAP_MAX_TILESETS)
        return r.fail(r.map_name, "more than %u tilesets", TILEMAP_MAX_TILESETS);
      map->tilesets.emplace_back();
      TilemapTilesetData& ts = map->tilesets.back();
      if (!t.is_object() || !json_uint(t, "firstgid", 0, kMaxGid, &ts.first_gid))
        return r.fail(r.map_name, "a tileset's first gid is not a number within its bounds");
      if (!json_tileset(r, r.map_name, t, &ts, false)) return false;
    }
  }
  // A map without "layers" is read with none.
  if (!doc.contains("layers")) return true;
  return json_layers(r, r.map_name, doc["layers"], -1, map, 0);
}

// The checks both forms share, once everything is read.
bool check_map(Reader& r, TilemapData* map) {
  // These checks run after either form is read, so both forms obey the same rules.
  const std::string& file = r.map_name;
  // Tilesets: sizes that cut their image, ranges of gids that do not overlap.
  for (size_t i = 0; i < map->tilesets.size(); ++i) {
    TilemapTilesetData& ts = map->tilesets[i];
    // Gid 0 marks an empty cell, so no tileset may start there.
    if (ts.first_gid == 0) return r.fail(file, "the tileset \"%s\" has no first gid", ts.name.c_str());
    if (ts.tile_w == 0 || ts.tile_h == 0 || ts.tile_count == 0 || ts.columns == 0)
      return r.fail(file, "the tileset \"%s\" has no tiles (a size, count or column count of 0)",
                    ts.name.c_str());
    // The sum is taken in 64 bits, so it cannot wrap before the comparison.
    if (uint64_t{ts.first_gid} + ts.tile_count > kMaxGid)
      return r.fail(file, "the tileset \"%s\" reaches past gid %u", ts.name.c_str(), kMaxGid);
    for (size_t j = 0; j < i; ++j) {
      const TilemapTilesetData& o = map->tilesets[j];
      // The ranges [first, first + count) overlap when each starts before the other ends. Example:
      // 1..100 and one starting at 50 share gids 50..100.
      if (ts.first_gid < o.first_gid + o.tile_count && o.first_gid < ts.first_gid + ts.tile_count)
        return r.fail(file, "the tilesets \"%s\" and \"%s\" share gids", o.name.c_str(), ts.name.c_str());
    }
    // The row count rounds up: 10 tiles in 4 columns take 3 rows.
    const uint64_t rows = (ts.tile_count + ts.columns - 1) / ts.columns;
    // Margins on both sides, every column's width, and spacing between columns. Example: margin 1,
    // 8 columns of 16, spacing 2 need 2 + 128 + 14 = 144 pixels. columns ≥ 1 here, so columns - 1
    // cannot wrap.
    const uint64_t need_w = uint64_t{ts.margin} * 2 + uint64_t{ts.columns} * ts.tile_w +
                            uint64_t{ts.columns - 1} * ts.spacing;
    const uint64_t need_h = uint64_t{ts.margin} * 2 + rows * ts.tile_h + (rows - 1) * ts.spacing;
    // The image that the tileset's layout needs may be at most 65536 pixels a side.
    if (need_w > (1u << 16) || need_h > (1u << 16))
      return r.fail(file, "the tileset \"%s\" needs an image of %llu by %llu pixels", ts.name.c_str(),
                    static_cast<unsigned long long>(need_w), static_cast<unsigned long long>(need_h));
    for (auto& [id, tile] : ts.tiles) {
      // Each described tile, and each frame it shows, must lie inside the tileset's count.
      if (id >= ts.tile_count)
        return r.fail(file, "the tileset \"%s\" describes tile %u of %u", ts.name.c_str(), id, ts.tile_count);
      for (const TilemapFrame& f : tile.frames)
        if (f.tile >= ts.tile_count)
          return r.fail(file, "an animation of the tileset \"%s\" shows tile %u of %u",
                        ts.name.c_str(), f.tile, ts.tile_count);
    }
  }
  // Every gid, in cells and in tile objects, belongs to a tileset.
  auto known = [map](uint32_t gid) {
    // The flip bits are masked off first. Gid 0, an empty cell or a non-tile object, is always
    // known.
    gid &= TILEMAP_GID_MASK;
    if (gid == 0) return true;
    for (const TilemapTilesetData& ts : map->tilesets)
      if (gid >= ts.first_gid && gid - ts.first_gid < ts.tile_count) return true;
    return false;
  };
  // Caches gids already found known, so a layer of repeated gids searches the tilesets once per
  // distinct gid.
  std::vector<uint8_t> seen;  // gids already checked
  for (TilemapLayerData& l : map->layers) {
    for (uint32_t cell : l.cells) {
      const uint32_t gid = cell & TILEMAP_GID_MASK;
      // Gids at or past kMaxGid are never cached. No tileset reaches them, so known fails for them
      // at once.
      if (gid < seen.size() && seen[gid]) continue;
      if (!known(gid))
        return r.fail(file, "the layer \"%s\" holds tile id %u, which no tileset has", l.name.c_str(), gid);
      if (gid < kMaxGid) {
        if (seen.size() <= gid) seen.resize(gid + 1, 0);
        seen[gid] = 1;
      }
    }
    // Tile objects are checked one by one, without the cache. Objects that show no tile have gid
    // 0.
    for (const TilemapObjectData& o : l.objects)
      if (!known(o.view.gid))
        return r.fail(file, "an object of the layer \"%s\" shows tile id %u, which no tileset has",
                      l.name.c_str(), o.view.gid & TILEMAP_GID_MASK);
  }
  return true;
}

}  // namespace

// ---- finishing: the public records point into the owned data ---------------------------------

void TilemapPropertyList::finish() {
  // view is rebuilt from scratch. Its records point at owned's strings, which is why owned must
  // stay unchanged afterwards.
  view.clear();
  for (const Owned& o : owned)
    view.push_back(TilemapProperty{o.name.c_str(), o.type, o.text.c_str(), o.integer, o.number, o.colour});
  // An empty list has a null pointer and a count of 0.
  list = TilemapProperties{static_cast<uint32_t>(view.size()), view.empty() ? nullptr : view.data()};
}

// The properties are finished first, so view.properties takes the final list.
void TilemapObjectData::finish() {
  properties.finish();
  view.name = name.c_str();
  view.type = type.c_str();
  view.text = text.c_str();
  view.point_count = static_cast<uint32_t>(points.size());
  view.points = points.empty() ? nullptr : points.data();
  view.properties = properties.list;
}

void TilemapTilesetData::finish() {
  properties.finish();
  // Each described tile's properties and shapes are finished, as well as the tileset's own.
  for (auto& [id, tile] : tiles) {
    tile.properties.finish();
    for (TilemapObjectData& o : tile.shapes) o.finish();
  }
  // The record takes the image as written, not the resolved path.
  view = TilemapTileset{name.c_str(), first_gid, tile_count, columns, tile_w, tile_h,
                        image.c_str(), properties.list};
}

void TilemapLayerData::finish() {
  properties.finish();
  // object_view stores copies of each object's record, taken after that object's finish, so the
  // copies point at its final strings and list.
  object_view.clear();
  for (TilemapObjectData& o : objects) {
    o.finish();
    object_view.push_back(o.view);
  }
  view.name = name.c_str();
  view.image = image.c_str();
  view.object_count = static_cast<uint32_t>(object_view.size());
  view.objects = object_view.empty() ? nullptr : object_view.data();
  view.properties = properties.list;
}

// Everything below is finished before the counts and the list go into info.
void TilemapData::finish() {
  properties.finish();
  for (TilemapTilesetData& ts : tilesets) ts.finish();
  for (TilemapLayerData& l : layers) l.finish();
  info.layer_count = static_cast<uint32_t>(layers.size());
  info.tileset_count = static_cast<uint32_t>(tilesets.size());
  info.properties = properties.list;
}

// Reads a map as described where it is declared. On success `out` is finished and the error text
// is empty.
bool vorlath::tilemap_parse(const std::string& name, const std::string& text,
                            TilemapFileReader reader, void* context, TilemapData* out,
                            std::string* error) {
  Reader r;
  r.map_name = name;
  // Example: the name "maps/town.tmx" gives the folder "maps/" and map_name "town.tmx". Paths are
  // then worked out inside that folder, and messages put "maps/" back in front.
  r.map_folder = folder_of(name);
  r.read_file = reader;
  r.context = context;
  // Files are named relative to the map's folder; messages put the folder back in front.
  r.map_name = name.substr(r.map_folder.size());
  bool ok = false;
  // Any std::exception raised while reading, such as one thrown by nlohmann-json or by running out
  // of memory, becomes an ordinary error.
  try {
    const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // The size limit is checked before any parsing.
    if (text.size() > TILEMAP_MAX_FILE_BYTES) {
      r.fail(r.map_name, "larger than %llu bytes", static_cast<unsigned long long>(TILEMAP_MAX_FILE_BYTES));
    } else if (first != std::string::npos && text[first] == '<') {
      ok = xml_map(r, text, out);
    } else {
      ok = json_map(r, text, out);
    }
    // The shared checks run only when the form's reader succeeded.
    ok = ok && check_map(r, out);
  } catch (const std::exception& e) {
    ok = false;
    // fail keeps an earlier error if one was already set.
    r.fail(r.map_name, "not a map that can be read (%s)", e.what());
  }
  // finish runs only on success. A refused `out` stays partial, and its public records are not
  // filled.
  if (ok) out->finish();
  *error = ok ? std::string() : r.error;
  return ok;
}
