// Our own writer of Tiled maps, for the build's test level, the tests and the tile map
// benchmark: the tileset picture (16 by 16 pixel tiles, each a pattern of its own that is
// never symmetric, so every flip shows), its TSX file, and TMX maps whose tile layers are
// written in any of Tiled's encodings. Header only; needs SDL2, SDL2_image, zlib and zstd.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tilemap_writer {

constexpr int kTile = 16;          // tile side, pixels
constexpr int kColumns = 8;        // tiles a row of the tileset picture
constexpr int kRows = 4;           // rows of tiles
constexpr int kTileCount = kColumns * kRows;

// What the level's tiles are (local ids of the tileset).
enum Tile : uint32_t {
  kSky = 0, kGrass = 1, kEarth = 2, kBrick = 3,
  kCoin = 4,  // animated through 4..7
  kCloud = 8, kBush = 9, kArrow = 10, kLedge = 11,
};

// Tiled's layer data encodings.
enum class Encoding { kCsv, kXmlTiles, kBase64, kZlib, kGzip, kZstd };

inline const char* encoding_name(Encoding e) {
  switch (e) {
    case Encoding::kCsv: return "csv";
    case Encoding::kXmlTiles: return "xml";
    case Encoding::kBase64: return "base64";
    case Encoding::kZlib: return "zlib";
    case Encoding::kGzip: return "gzip";
    case Encoding::kZstd: return "zstd";
  }
  return "?";
}

// The tileset picture's pixels, R, G, B, A bytes, kColumns × kTile wide.
inline std::vector<uint8_t> tileset_pixels() {
  const int w = kColumns * kTile, h = kRows * kTile;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int t = 0; t < kTileCount; ++t) {
    const int ox = (t % kColumns) * kTile, oy = (t / kColumns) * kTile;
    uint32_t seed = (static_cast<uint32_t>(t) + 1) * 2654435761u;
    uint8_t r = static_cast<uint8_t>(60 + (seed >> 8) % 160), g = static_cast<uint8_t>(60 + (seed >> 16) % 160),
            b = static_cast<uint8_t>(60 + (seed >> 24) % 160);
    if (t == kSky) r = 120, g = 180, b = 235;
    if (t == kGrass || t == kEarth) r = 130, g = 90, b = 50;
    if (t == kBrick) r = 170, g = 70, b = 50;
    if (t == kCloud) r = 235, g = 240, b = 250;
    if (t == kBush) r = 40, g = 150, b = 60;
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(oy + y) * w + ox + x) * 4];
        // A gradient across and down, a darker corner at the top left: never symmetric.
        int rr = r + x * 3 - y, gg = g + y * 2, bb = b - x;
        if (x < 4 && y < 3 && t != kSky) rr /= 2, gg /= 2, bb /= 2;
        if (t == kGrass && y < 4) rr = 60, gg = 170 + x, bb = 50;
        if (t == kBrick && (y % 8 == 7 || (x + (y / 8) * 8) % 16 == 0)) rr = gg = bb = 200;
        if (t >= int{kCoin} && t < int{kCoin} + 4) {
          // A coin turning: a disc narrowing frame by frame.
          const double half_w = 6.0 - (t - int{kCoin}) * 1.7, dx = (x - 7.5) / half_w, dy = (y - 7.5) / 6.0;
          const bool in = dx * dx + dy * dy <= 1.0;
          rr = in ? 250 : 0, gg = in ? 200 - y * 4 : 0, bb = in ? 40 : 0;
          p[3] = in ? 255 : 0;
        } else if (t == kCloud || t == kBush) {
          const double dx = (x - 7.5) / 7.5, dy = (y - 9.0) / 7.0;
          p[3] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        } else if (t == kArrow) {
          // An arrow pointing right, with a notch near its top.
          const bool shaft = y >= 6 && y < 10 && x < 10;
          const bool head = x >= 10 && y >= 2 + (x - 10) && y < 14 - (x - 10);
          p[3] = shaft || head || (x == 2 && y < 6) ? 255 : 0;
        } else if (t == kSky) {
          p[3] = 255;
        } else {
          p[3] = (x + y) % 7 == 0 ? 160 : 255;  // some see-through texels
        }
        p[0] = static_cast<uint8_t>(rr < 0 ? 0 : rr > 255 ? 255 : rr);
        p[1] = static_cast<uint8_t>(gg < 0 ? 0 : gg > 255 ? 255 : gg);
        p[2] = static_cast<uint8_t>(bb < 0 ? 0 : bb > 255 ? 255 : bb);
      }
    }
  }
  return px;
}

// Writes the tileset picture as a PNG; false when it cannot.
inline bool write_tileset_png(const std::string& path) {
  std::vector<uint8_t> px = tileset_pixels();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kColumns * kTile, kRows * kTile, 32,
                                                      kColumns * kTile * 4, SDL_PIXELFORMAT_RGBA32);
  const bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

inline bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// The tileset's description: its picture, solid tiles, a bush's own collision shape and
// the coin's animation. `image` is the picture's name as the TSX names it.
inline std::string tileset_tsx(const std::string& image = "tiles.png") {
  std::string t =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"tiles\" tilewidth=\"16\" "
      "tileheight=\"16\" tilecount=\"32\" columns=\"8\">\n"
      " <properties>\n  <property name=\"author\" value=\"Vorlath\"/>\n </properties>\n"
      " <image source=\"" + image + "\" width=\"128\" height=\"64\"/>\n";
  for (uint32_t solid : {kGrass, kEarth, kBrick, kLedge}) {
    t += " <tile id=\"" + std::to_string(solid) + "\" type=\"ground\">\n  <properties>\n"
         "   <property name=\"collides\" type=\"bool\" value=\"true\"/>\n";
    if (solid == kLedge) t += "   <property name=\"one_way\" type=\"bool\" value=\"true\"/>\n";
    t += "  </properties>\n </tile>\n";
  }
  t += " <tile id=\"4\" type=\"coin\">\n  <properties>\n"
       "   <property name=\"points\" type=\"int\" value=\"10\"/>\n  </properties>\n"
       "  <animation>\n";
  for (int f = 0; f < 4; ++f)
    t += "   <frame tileid=\"" + std::to_string(kCoin + f) + "\" duration=\"150\"/>\n";
  t += "  </animation>\n </tile>\n"
       " <tile id=\"9\">\n  <objectgroup draworder=\"index\" id=\"2\">\n"
       "   <object id=\"1\" name=\"stem\" x=\"2\" y=\"8\" width=\"12\" height=\"8\"/>\n"
       "  </objectgroup>\n </tile>\n"
       "</tileset>\n";
  return t;
}

inline void append_base64(std::string& out, const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                       (i + 2 < size ? data[i + 2] : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < size ? kDigits[v & 63] : '=';
  }
}

// Compressed bytes in zlib or gzip form.
inline std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& in, bool gzip) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzip ? 16 + MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, in.size()) + 32);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A tile layer's <data> element in an encoding; `width` cells a row.
inline std::string data_element(const std::vector<uint32_t>& cells, uint32_t width, Encoding e) {
  std::string out;
  if (e == Encoding::kCsv) {
    out = "  <data encoding=\"csv\">\n";
    for (size_t i = 0; i < cells.size(); ++i) {
      out += std::to_string(cells[i]);
      if (i + 1 < cells.size()) out += ',';
      if ((i + 1) % width == 0) out += '\n';
    }
    return out + "</data>\n";
  }
  if (e == Encoding::kXmlTiles) {
    out = "  <data>\n";
    for (uint32_t c : cells) out += c ? "   <tile gid=\"" + std::to_string(c) + "\"/>\n" : "   <tile/>\n";
    return out + "  </data>\n";
  }
  std::vector<uint8_t> bytes(cells.size() * 4);
  for (size_t i = 0; i < cells.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<uint8_t>(cells[i] >> (8 * k));
  const char* compression = "";
  if (e == Encoding::kZlib || e == Encoding::kGzip) {
    bytes = deflate_bytes(bytes, e == Encoding::kGzip);
    compression = e == Encoding::kZlib ? " compression=\"zlib\"" : " compression=\"gzip\"";
  } else if (e == Encoding::kZstd) {
    std::vector<uint8_t> packed(ZSTD_compressBound(bytes.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), 3));
    bytes.swap(packed);
    compression = " compression=\"zstd\"";
  }
  out = std::string("  <data encoding=\"base64\"") + compression + ">\n   ";
  append_base64(out, bytes.data(), bytes.size());
  return out + "\n  </data>\n";
}

// The test level: a side-scrolling stretch of ground, platforms and coins, 80 by 15 tiles,
// with a far sky moving at half speed across (about the level's middle), a group holding the ground and the decoration (with
// every flip), an object layer of every shape and an image layer, and custom properties
// of every kind on the map, its layers, its tileset, tiles and objects.
constexpr uint32_t kLevelWidth = 80, kLevelHeight = 15;
constexpr uint32_t kFlipH = 0x80000000u, kFlipV = 0x40000000u, kFlipD = 0x20000000u;

inline std::vector<uint32_t> level_layer(int which) {
  const uint32_t w = kLevelWidth, h = kLevelHeight;
  std::vector<uint32_t> cells(static_cast<size_t>(w) * h, 0);
  auto at = [&](uint32_t x, uint32_t y) -> uint32_t& { return cells[static_cast<size_t>(y) * w + x]; };
  const uint32_t gid = 1;  // the tileset's first gid
  if (which == 0) {  // the sky
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) at(x, y) = gid + ((x * 7 + y * 3) % 23 == 0 && y < 8 ? kCloud : kSky);
  } else if (which == 1) {  // the ground and platforms
    for (uint32_t x = 0; x < w; ++x) {
      if (x % 19 == 11 || x % 19 == 12) continue;  // gaps to jump over
      at(x, h - 2) = gid + kGrass;
      at(x, h - 1) = gid + kEarth;
    }
    for (uint32_t x = 6; x < w - 4; x += 9) {
      const uint32_t y = 8 + (x / 9) % 3;
      for (uint32_t k = 0; k < 4; ++k) at(x + k, y) = gid + (k % 2 ? kBrick : kLedge);
    }
    for (uint32_t y = 0; y < h - 2; ++y) at(0, y) = gid + kBrick;  // the wall on the left
  } else {  // decoration: coins over the platforms, bushes and arrows in every flip
    for (uint32_t x = 7; x < w - 4; x += 9) at(x, 6 + (x / 9) % 3) = gid + kCoin;
    const uint32_t flips[8] = {0, kFlipH, kFlipV, kFlipH | kFlipV, kFlipD, kFlipD | kFlipH,
                               kFlipD | kFlipV, kFlipD | kFlipH | kFlipV};
    for (uint32_t k = 0; k < 8; ++k) {
      at(2 + k, h - 3) = (gid + kArrow) | flips[k];
      at(30 + 3 * k, h - 3) = (gid + kBush) | flips[k];
    }
  }
  return cells;
}

// The level's TMX text with its tile layers in an encoding; the tileset is the external
// `tileset` (a TSX or TSJ name).
inline std::string level_tmx(Encoding e, const std::string& tileset = "tiles.tsx") {
  const std::string w = std::to_string(kLevelWidth), h = std::to_string(kLevelHeight);
  std::string t =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" "
      "width=\"" + w + "\" height=\"" + h + "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\" "
      "backgroundcolor=\"#5a96dc\" parallaxoriginx=\"640\" nextlayerid=\"8\" nextobjectid=\"9\">\n"
      " <properties>\n"
      "  <property name=\"title\" value=\"Green Hills\"/>\n"
      "  <property name=\"par_seconds\" type=\"int\" value=\"90\"/>\n"
      "  <property name=\"gravity\" type=\"float\" value=\"-30.5\"/>\n"
      "  <property name=\"night\" type=\"bool\" value=\"false\"/>\n"
      "  <property name=\"haze\" type=\"color\" value=\"#80ffe0c0\"/>\n"
      "  <property name=\"music\" type=\"file\" value=\"music.ogg\"/>\n"
      "  <property name=\"start\" type=\"object\" value=\"1\"/>\n"
      "  <property name=\"notes\">two lines\nof text</property>\n"
      " </properties>\n"
      " <tileset firstgid=\"1\" source=\"" + tileset + "\"/>\n"
      " <layer id=\"1\" name=\"sky\" width=\"" + w + "\" height=\"" + h + "\" parallaxx=\"0.5\">\n" +
      data_element(level_layer(0), kLevelWidth, e) +
      " </layer>\n"
      " <group id=\"2\" name=\"world\" offsetx=\"0\" offsety=\"0\">\n"
      "  <properties>\n   <property name=\"zone\" value=\"hills\"/>\n  </properties>\n"
      "  <layer id=\"3\" name=\"ground\" width=\"" + w + "\" height=\"" + h + "\">\n"
      "   <properties>\n    <property name=\"solid\" type=\"bool\" value=\"true\"/>\n   </properties>\n" +
      data_element(level_layer(1), kLevelWidth, e) +
      "  </layer>\n"
      "  <layer id=\"4\" name=\"decor\" width=\"" + w + "\" height=\"" + h + "\" opacity=\"0.8\" "
      "tintcolor=\"#ffe0c0\" offsetx=\"0\" offsety=\"-2\">\n" +
      data_element(level_layer(2), kLevelWidth, e) +
      "  </layer>\n"
      " </group>\n"
      " <objectgroup id=\"5\" name=\"objects\">\n"
      "  <object id=\"1\" name=\"spawn\" type=\"spawn\" x=\"40\" y=\"160\">\n"
      "   <properties>\n    <property name=\"lives\" type=\"int\" value=\"3\"/>\n"
      "    <property name=\"speed\" type=\"float\" value=\"4.5\"/>\n"
      "    <property name=\"shiny\" type=\"bool\" value=\"true\"/>\n"
      "    <property name=\"colour\" type=\"color\" value=\"#ff10ff20\"/>\n"
      "    <property name=\"sound\" type=\"file\" value=\"jump.snd\"/>\n"
      "    <property name=\"target\" type=\"object\" value=\"2\"/>\n"
      "    <property name=\"label\" value=\"Start\"/>\n   </properties>\n"
      "   <point/>\n  </object>\n"
      "  <object id=\"2\" name=\"goal\" type=\"trigger\" x=\"1248\" y=\"160\" width=\"32\" height=\"48\"/>\n"
      "  <object id=\"3\" name=\"ramp\" type=\"solid\" x=\"560\" y=\"200\" width=\"64\" height=\"8\" rotation=\"-20\"/>\n"
      "  <object id=\"4\" name=\"pond\" x=\"300\" y=\"200\" width=\"40\" height=\"16\">\n   <ellipse/>\n  </object>\n"
      "  <object id=\"5\" name=\"hill\" x=\"700\" y=\"208\">\n   <polygon points=\"0,0 32,-24 64,0\"/>\n  </object>\n"
      "  <object id=\"6\" name=\"path\" x=\"100\" y=\"100\">\n   <polyline points=\"0,0 50,10 100,0\"/>\n  </object>\n"
      "  <object id=\"7\" name=\"bonus\" gid=\"5\" x=\"400\" y=\"120\" width=\"16\" height=\"16\"/>\n"
      "  <object id=\"8\" name=\"sign\" x=\"20\" y=\"20\" width=\"120\" height=\"20\">\n"
      "   <text wrap=\"1\">Walk right</text>\n  </object>\n"
      " </objectgroup>\n"
      " <imagelayer id=\"6\" name=\"poster\" visible=\"0\" offsetx=\"200\" offsety=\"40\" opacity=\"0.5\">\n"
      "  <image source=\"tiles.png\" width=\"128\" height=\"64\"/>\n"
      " </imagelayer>\n"
      "</map>\n";
  return t;
}

// A map of `width` by `height` tiles with `layers` tile layers of varied tiles of the test
// tileset, in an encoding: the benchmark's large map.
inline std::string big_tmx(uint32_t width, uint32_t height, int layers, Encoding e,
                           const std::string& tileset = "tiles.tsx") {
  std::string t =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) +
      "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
      " <tileset firstgid=\"1\" source=\"" + tileset + "\"/>\n";
  std::vector<uint32_t> cells(static_cast<size_t>(width) * height);
  for (int l = 0; l < layers; ++l) {
    uint32_t state = 12345u + static_cast<uint32_t>(l) * 777u;
    for (uint32_t& c : cells) {
      state = state * 1103515245u + 12345u;
      // The back layer is full; the ones over it leave most cells empty.
      c = l == 0 || (state >> 16) % 4 == 0 ? 1 + (state >> 8) % kTileCount : 0;
    }
    t += " <layer id=\"" + std::to_string(l + 1) + "\" name=\"layer" + std::to_string(l) +
         "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">\n" +
         data_element(cells, width, e) + " </layer>\n";
  }
  return t + "</map>\n";
}

// Writes the tileset picture, its TSX and the level (CSV) into a folder ending in '/'.
inline bool write_level_files(const std::string& folder) {
  return write_tileset_png(folder + "tiles.png") && write_text(folder + "tiles.tsx", tileset_tsx()) &&
         write_text(folder + "level.tmx", level_tmx(Encoding::kCsv));
}

}  // namespace tilemap_writer
