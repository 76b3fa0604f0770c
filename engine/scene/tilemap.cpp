// Tile maps: loading (the files a map names, found beside it; its pictures kept while it
// lives), the game's reading of layers, tiles and properties, placement in the world, the
// animation clock the frame step advances, and the static bodies made of its layers.
// Drawing is in tilemap_draw.cpp, the reader in tilemap_read.cpp.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/asset_file.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/replay/replay.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/tilemap_internal.h"
#include "engine/scene/texture.h"

namespace {

// Never destroyed: a run that ends without shutdown leaves its maps reachable.
std::vector<Tilemap*>& live = *new std::vector<Tilemap*>();
// Set by refuse and cleared by a successful tilemap_load; tilemap_error hands out its characters.
// Like `live`, it is never destroyed.
std::string& last_error = *new std::string();
// Each loaded map gets this count as its `made` before the increment, so the first map loaded is
// 0, the next 1, and so on.
uint64_t maps_made = 0;

// Reads a whole file of at most TILEMAP_MAX_FILE_BYTES; false with the reason.
bool read_whole(const std::string& path, std::string* out, std::string* why) {
  // Starts as kMissing, so the failure reads "missing or unreadable" unless asset_open reports
  // kRefused.
  AssetLookup lookup = AssetLookup::kMissing;
  FILE* file = asset_open(path.c_str(), &lookup);
  if (!file) {
    *why = lookup == AssetLookup::kRefused ? "not a regular file" : "missing or unreadable";
    return false;
  }
  out->clear();
  char buffer[65536];
  size_t got;
  bool ok = true;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    // The size is checked before appending, so `out` never grows past the cap. A file of exactly
    // TILEMAP_MAX_FILE_BYTES passes, and one byte more fails, leaving a partial `out`.
    if (out->size() + got > TILEMAP_MAX_FILE_BYTES) {
      *why = "larger than " + std::to_string(TILEMAP_MAX_FILE_BYTES) + " bytes";
      ok = false;
      break;
    }
    out->append(buffer, got);
  }
  // fread returning 0 means either end of file or an error; ferror tells the two apart.
  if (ok && ferror(file)) {
    *why = "cannot be read";
    ok = false;
  }
  fclose(file);
  return ok;
}

struct LoadContext {
  // Folder of the map file plus any program-folder prefix; tilemap_parse's reads are resolved
  // against it.
  std::string folder;  // where the map was found, "" or ending in '/'
};

// The reader handed to tilemap_parse, so every file a map names is looked up by plain
// concatenation. For example, folder "levels/" and "tiles.tsx" give "levels/tiles.tsx".
bool read_beside_map(void* context, const std::string& path, std::string* out, std::string* why) {
  return read_whole(static_cast<LoadContext*>(context)->folder + path, out, why);
}

// Returns none so that callers can `return refuse(...)` in one step.
Tilemap* refuse(const std::string& message) {
  last_error = message;
  return nullptr;
}

// The gid tables: which tileset each gid belongs to, and the list of animated tiles.
void build_tables(Tilemap* m) {
  // `end` is one past the highest gid any tileset covers, and at least 1 so gid 0 (an empty cell)
  // can be indexed. For example, tilesets at first_gid 1 with 16 tiles and first_gid 17 with 8
  // give end 25.
  uint32_t end = 1;
  for (const TilemapTilesetData& ts : m->data.tilesets) end = std::max(end, ts.first_gid + ts.tile_count);
  // Gids outside every tileset keep kNoTileset. gid_shown starts as the identity, so a tile that
  // is not animated shows itself; gid_uv holds four floats per gid.
  m->gid_tileset.assign(end, kNoTileset);
  m->gid_shown.resize(end);
  for (uint32_t g = 0; g < end; ++g) m->gid_shown[g] = g;
  m->gid_uv.assign(static_cast<size_t>(end) * 4, 0.0f);
  for (size_t i = 0; i < m->data.tilesets.size(); ++i) {
    const TilemapTilesetData& ts = m->data.tilesets[i];
    // The texture coordinates a copy of each tile's part gets, as the drawing makes them.
    const float tw = m->texture_w[i] > 0 ? m->texture_w[i] : 1, th = m->texture_h[i] > 0 ? m->texture_h[i] : 1;
    for (uint32_t t = 0; t < ts.tile_count; ++t) {
      m->gid_tileset[ts.first_gid + t] = static_cast<uint16_t>(i);
      // Example: 8 columns, 16 by 16 tiles, margin 1, spacing 2, tile 10 gives column 2, row 1, x
      // = 1 + 2·18 = 37 and y = 19. Its coordinates are then 37/tw, 19/th, 53/tw, 35/th.
      const uint32_t col = t % ts.columns, row = t / ts.columns;
      const uint32_t x = ts.margin + col * (ts.tile_w + ts.spacing), y = ts.margin + row * (ts.tile_h + ts.spacing);
      float* uv = &m->gid_uv[static_cast<size_t>(ts.first_gid + t) * 4];
      uv[0] = static_cast<float>(x) / tw;
      uv[1] = static_cast<float>(y) / th;
      uv[2] = static_cast<float>(x + ts.tile_w) / tw;
      uv[3] = static_cast<float>(y + ts.tile_h) / th;
    }
    // Each AnimatedTile points at the tile's frame list inside m->data, so that data must not
    // change while the map lives.
    for (const auto& [id, tile] : ts.tiles) {
      uint64_t total = 0;
      for (const TilemapFrame& f : tile.frames) total += f.milliseconds;
      if (total == 0) continue;  // frames of no length: the tile stays as it is
      m->animated.push_back(AnimatedTile{ts.first_gid + id, ts.first_gid, &tile.frames, total});
    }
  }
}

// Shows each animated tile's frame at the map's clock.
void show_frames(Tilemap* m) {
  // The clock is taken in whole milliseconds. Example: time 1.2345 s is 1234 ms; with frames of
  // 100, 200 and 100 ms (total 400), t = 1234 % 400 = 34, which is inside the first frame.
  const uint64_t now = static_cast<uint64_t>(m->time * 1000.0);
  for (const AnimatedTile& a : m->animated) {
    uint64_t t = now % a.total_ms;
    for (const TilemapFrame& f : *a.frames) {
      if (t < f.milliseconds) {
        // A frame's tile id is local to its tileset, hence the first_gid added.
        m->gid_shown[a.gid] = a.first_gid + f.tile;
        break;
      }
      t -= f.milliseconds;
    }
  }
}

// The slots of layers without a picture hold none, which texture_release ignores. Clearing the
// lists means a second call releases nothing twice.
void release_textures(Tilemap* m) {
  for (Texture* t : m->tileset_textures) texture_release(t);
  for (Texture* t : m->layer_textures) texture_release(t);
  m->tileset_textures.clear();
  m->layer_textures.clear();
}

}  // namespace

Tilemap* tilemap_load(const char* path) {
  if (!path || !*path) return refuse("tilemap_load: no path given");
  const std::string name = path;
  LoadContext context;
  const size_t slash = name.rfind('/');
  // The map's folder including its last slash: "maps/a.tmx" gives "maps/", and "a.tmx" gives "".
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string text, why;
  // Found as any asset: as given, else beside the program; what it names is then looked for
  // in the same folder.
  if (FILE* here = fopen(path, "rb")) {
    // The file is opened only to learn whether the path works from the working directory.
    fclose(here);
    context.folder = folder;
  } else if (path[0] != '/') {
    // A relative path that is not in the working directory is looked for beside the program, so
    // the files it names are too.
    context.folder = std::string(engine_program_folder()) + folder;
  } else {
    context.folder = folder;
  }
  // The map itself is read by the name it was given; only the files it names use context.folder.
  if (!read_whole(name, &text, &why)) return refuse(name + ": " + why);
  Tilemap* m = new Tilemap();
  // On failure nothing has been kept yet, so deleting the map is enough.
  if (!tilemap_parse(name, text, read_beside_map, &context, &m->data, &why)) {
    delete m;
    return refuse(why);
  }
  // The pictures: every tileset's, every image layer's; each must be there and hold its tiles.
  for (const TilemapTilesetData& ts : m->data.tilesets) {
    const std::string image = context.folder + ts.image_path;
    // The texture is kept below so the collector cannot free it while the map lives. Every later
    // failure calls release_textures to undo the keeps taken so far.
    Texture* t = texture_from_image(image.c_str());
    if (!t) {
      // The message uses the folder as the game wrote it, not the searched one.
      const std::string why = folder + ts.image_path + ": the image of the tileset \"" + ts.name +
                              "\" is missing or not a picture";
      release_textures(m);
      delete m;
      return refuse(why);
    }
    texture_keep(t);
    m->tileset_textures.push_back(t);
    int32_t w = 0, h = 0;
    texture_get_size(t, &w, &h);
    m->texture_w.push_back(static_cast<float>(w));
    m->texture_h.push_back(static_cast<float>(h));
    // Rows are rounded up. Example: 20 tiles in 8 columns is 3 rows; with margin 1, 16-pixel tiles
    // and spacing 2 the picture needs 1 + 128 + 14 = 143 by 1 + 48 + 4 = 53 pixels. The sums are
    // taken in 64 bits.
    const uint32_t rows = (ts.tile_count + ts.columns - 1) / ts.columns;
    const uint64_t need_w = uint64_t{ts.margin} + uint64_t{ts.columns} * ts.tile_w +
                            uint64_t{ts.columns - 1} * ts.spacing;
    const uint64_t need_h = uint64_t{ts.margin} + uint64_t{rows} * ts.tile_h +
                            uint64_t{rows - 1} * ts.spacing;
    if (uint64_t(w) < need_w || uint64_t(h) < need_h) {
      const std::string why = folder + ts.image_path + ": the image is " + std::to_string(w) +
                              " by " + std::to_string(h) +
                              " pixels, too small for the tiles of the tileset \"" + ts.name + "\"";
      release_textures(m);
      delete m;
      return refuse(why);
    }
  }
  for (const TilemapLayerData& l : m->data.layers) {
    Texture* t = nullptr;
    // Only image layers with a path get a picture; every other layer pushes none, so
    // layer_textures stays index for index with data.layers.
    if (l.view.kind == TILEMAP_IMAGE_LAYER && !l.image_path.empty()) {
      t = texture_from_image((context.folder + l.image_path).c_str());
      if (!t) {
        const std::string why = folder + l.image_path + ": the image of the layer \"" + l.name +
                                "\" is missing or not a picture";
        release_textures(m);
        delete m;
        return refuse(why);
      }
      texture_keep(t);
    }
    m->layer_textures.push_back(t);
  }
  // Runs after the pictures because the texture coordinates need texture_w and texture_h.
  build_tables(m);
  // By default one tile width is one world unit; tile_height is not used, so the height follows in
  // proportion.
  m->world_per_pixel = 1.0 / m->data.info.tile_width;
  m->made = maps_made++;
  // Registered so that tilemaps_advance ticks it and tilemaps_destroy_all finds it.
  live.push_back(m);
  last_error.clear();
  return m;
}

const char* tilemap_error(void) { return last_error.c_str(); }

void tilemap_destroy(Tilemap* map) {
  if (!map) return;
  // A map not in `live` is simply not found here; the rest of the teardown still runs.
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == map) {
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // Bodies go first: their `user` points into the map's body_infos, which dies with the map.
  for (Body* b : map->bodies) body_destroy(b);
  release_textures(map);
  delete map;
}

const TilemapInfo* tilemap_info(const Tilemap* map) { return &map->data.info; }

const TilemapLayer* tilemap_layer(const Tilemap* map, uint32_t index) {
  return index < map->data.layers.size() ? &map->data.layers[index].view : nullptr;
}

int32_t tilemap_find_layer(const Tilemap* map, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < map->data.layers.size(); ++i)
    if (map->data.layers[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

const TilemapTileset* tilemap_tileset(const Tilemap* map, uint32_t index) {
  return index < map->data.tilesets.size() ? &map->data.tilesets[index].view : nullptr;
}

uint32_t tilemap_tile(const Tilemap* map, uint32_t layer, uint32_t x, uint32_t y) {
  if (layer >= map->data.layers.size()) return 0;
  const TilemapLayerData& l = map->data.layers[layer];
  // Cells are stored row by row. Example: width 40, x 3, y 2 gives index 83.
  if (l.view.kind != TILEMAP_TILE_LAYER || x >= l.view.width || y >= l.view.height) return 0;
  return l.cells[static_cast<size_t>(y) * l.view.width + x];
}

namespace {
const TilemapTileData* tile_data(const Tilemap* map, uint32_t gid) {
  // Flip bits are stripped, so a flipped tile finds the same data.
  gid &= TILEMAP_GID_MASK;
  if (gid >= map->gid_tileset.size() || map->gid_tileset[gid] == kNoTileset) return nullptr;
  const TilemapTilesetData& ts = map->data.tilesets[map->gid_tileset[gid]];
  // Tiles are keyed by their id within the tileset; a tile without data of its own gives none.
  const auto it = ts.tiles.find(gid - ts.first_gid);
  return it == ts.tiles.end() ? nullptr : &it->second;
}
}  // namespace

TilemapProperties tilemap_tile_properties(const Tilemap* map, uint32_t gid) {
  const TilemapTileData* t = tile_data(map, gid);
  return t ? t->properties.list : TilemapProperties{0, nullptr};
}

const char* tilemap_tile_type(const Tilemap* map, uint32_t gid) {
  const TilemapTileData* t = tile_data(map, gid);
  return t ? t->type.c_str() : "";
}

const TilemapProperty* tilemap_find_property(const TilemapProperties* properties,
                                             const char* name) {
  if (!properties || !name) return nullptr;
  // Linear search with strcmp: exact case, first match wins.
  for (uint32_t i = 0; i < properties->count; ++i)
    if (std::strcmp(properties->items[i].name, name) == 0) return &properties->items[i];
  return nullptr;
}

void tilemap_place(Tilemap* map, double left, double top, double tile_size) {
  // Any non-finite corner leaves the whole placement unchanged, tile size included. Example:
  // tile_width 16 and tile_size 0.5 give 0.03125 world units per pixel.
  if (!std::isfinite(left) || !std::isfinite(top)) return;
  map->left = left;
  map->top = top;
  if (tile_size > 0 && std::isfinite(tile_size))
    map->world_per_pixel = tile_size / map->data.info.tile_width;
}

void tilemap_map_to_world(const Tilemap* map, double map_x, double map_y, double* world_x,
                          double* world_y) {
  if (world_x) *world_x = map->left + map_x * map->world_per_pixel;
  // y flips: with top 10 and 1/16 unit per pixel, map_y 32 maps to world y 8.
  if (world_y) *world_y = map->top - map_y * map->world_per_pixel;
}

double tilemap_world_per_pixel(const Tilemap* map) { return map->world_per_pixel; }
void tilemap_set_draw_layer(Tilemap* map, uint8_t layer) { map->draw_layer = layer; }
void tilemap_set_visible(Tilemap* map, bool visible) { map->visible = visible; }

void tilemap_set_layer_visible(Tilemap* map, uint32_t layer, bool visible) {
  // An index past the last layer is ignored.
  if (layer < map->data.layers.size()) map->data.layers[layer].view.visible = visible;
}

double tilemap_time(const Tilemap* map) { return map->time; }

// ---- bodies ------------------------------------------------------------------------------------

namespace {

// The layer's offset with its groups' offsets, map pixels.
void total_offset(const Tilemap* m, uint32_t layer, double* x, double* y) {
  *x = *y = 0;
  // Walks up through the parent groups until a parent of -1. Example: a layer offset by 4 inside a
  // group offset by 10 totals 14.
  for (int32_t i = static_cast<int32_t>(layer); i >= 0; i = m->data.layers[i].view.parent) {
    *x += m->data.layers[i].view.offset_x;
    *y += m->data.layers[i].view.offset_y;
  }
}

Body* new_body(Tilemap* m, double mx, double my, double mw, double mh,
               const TilemapBodySettings& s, const TilemapBodyInfo& info) {
  // Example: rectangle 32, 16, 16 by 8 at 0.0625 units per pixel with the map at the origin gives
  // a body 1 by 0.5 centred at (2.5, -1.25).
  const double u = m->world_per_pixel;
  Body* b = body_create(nullptr);
  b->w = mw * u;
  b->h = mh * u;
  b->x = m->left + (mx + mw / 2) * u;
  b->y = m->top - (my + mh / 2) * u;
  b->collision_mask = s.collision_mask;
  b->friction = s.friction;
  m->body_infos.push_back(info);
  b->user = &m->body_infos.back();
  // Listed in the map so tilemap_destroy and tilemap_body reach it.
  m->bodies.push_back(b);
  return b;
}

bool solid_tile(const Tilemap* m, uint32_t gid, const TilemapBodySettings& s) {
  // With no property name, no tile counts as solid.
  if (!s.tile_property || !*s.tile_property) return false;
  const TilemapTileData* t = tile_data(m, gid);
  if (!t) return false;
  const TilemapProperties list = t->properties.list;
  const TilemapProperty* p = tilemap_find_property(&list, s.tile_property);
  // Only a bool property whose value is true counts.
  return p && p->type == TILEMAP_PROPERTY_BOOL && p->integer == 1;
}

}  // namespace

uint32_t tilemap_add_bodies(Tilemap* map, uint32_t layer, const TilemapBodySettings* settings) {
  if (!map || layer >= map->data.layers.size()) return 0;
  // No settings means the defaults: mask 1, friction 0.6, property "collides", tile shapes on.
  const TilemapBodySettings s = settings ? *settings : TilemapBodySettings{};
  const TilemapLayerData& l = map->data.layers[layer];
  // The return value counts only the bodies this call adds.
  const size_t before = map->bodies.size();
  double ox = 0, oy = 0;
  total_offset(map, layer, &ox, &oy);
  if (l.view.kind == TILEMAP_OBJECT_LAYER) {
    for (const TilemapObjectData& o : l.objects) {
      const TilemapObject& v = o.view;
      // Only rectangles of positive size; the negated tests also reject NaN sizes.
      if (v.shape != TILEMAP_SHAPE_RECTANGLE || !(v.w > 0) || !(v.h > 0)) continue;
      // object_view is indexed by the object's position in `objects`.
      const TilemapBodyInfo info{v.name, v.type, &o.properties.list, &l.object_view[&o - l.objects.data()], 0, layer};
      Body* b = new_body(map, ox + v.x, oy + v.y, v.w, v.h, s, info);
      if (v.rotation != 0) {
        // Tiled turns an object clockwise (y down) about its top-left corner.
        b->rotated = true;
        // Negated because the world's y points up while Tiled's points down.
        b->angle = -v.rotation;
        b->pivot_at_centre = false;
        tilemap_map_to_world(map, ox + v.x, oy + v.y, &b->pivot_x, &b->pivot_y);
      }
    }
  } else if (l.view.kind == TILEMAP_TILE_LAYER) {
    const uint32_t tw = map->data.info.tile_width, th = map->data.info.tile_height;
    for (uint32_t row = 0; row < l.view.height; ++row) {
      const uint32_t* cells = l.cells.data() + static_cast<size_t>(row) * l.view.width;
      uint32_t col = 0;
      while (col < l.view.width) {
        // A flipped cell is treated like the unflipped tile.
        const uint32_t gid = cells[col] & TILEMAP_GID_MASK;
        if (gid == 0) {
          ++col;
          continue;
        }
        if (solid_tile(map, gid, s)) {
          // A run of solid cells along the row is one body.
          uint32_t end = col + 1;
          // Example: solid cells at columns 3, 4 and 5 and an empty one at 6 give one body three
          // tiles wide, and scanning resumes at column 6.
          while (end < l.view.width && (cells[end] & TILEMAP_GID_MASK) != 0 &&
                 solid_tile(map, cells[end] & TILEMAP_GID_MASK, s))
            ++end;
          const TilemapTileData* t = tile_data(map, gid);
          // The run's body carries the data of its first tile.
          const TilemapBodyInfo info{"", t ? t->type.c_str() : "", t ? &t->properties.list : nullptr,
                                     nullptr, gid, layer};
          new_body(map, ox + double(col) * tw, oy + double(row) * th, double(end - col) * tw, th, s, info);
          col = end;
          continue;
        }
        const TilemapTileData* t = tile_data(map, gid);
        // Only cells that are not solid get bodies for their tile's own shapes.
        if (s.tile_shapes && t) {
          const TilemapTilesetData& ts = map->data.tilesets[map->gid_tileset[gid]];
          // The tile's picture stands on the cell's bottom edge.
          const double tile_top = double(row + 1) * th - ts.tile_h + ts.offset_y;
          const double tile_left = double(col) * tw + ts.offset_x;
          for (const TilemapObjectData& o : t->shapes) {
            const TilemapObject& v = o.view;
            // Turned shapes are skipped here, unlike turned objects.
            if (v.shape != TILEMAP_SHAPE_RECTANGLE || v.rotation != 0 || !(v.w > 0) || !(v.h > 0)) continue;
            const TilemapBodyInfo info{v.name, t->type.c_str(), &t->properties.list, nullptr, gid, layer};
            new_body(map, ox + tile_left + v.x, oy + tile_top + v.y, v.w, v.h, s, info);
          }
        }
        ++col;
      }
    }
  }
  return static_cast<uint32_t>(map->bodies.size() - before);
}

uint32_t tilemap_body_count(const Tilemap* map) { return static_cast<uint32_t>(map->bodies.size()); }

Body* tilemap_body(const Tilemap* map, uint32_t index) {
  return index < map->bodies.size() ? map->bodies[index] : nullptr;
}

// ---- the engine's side ------------------------------------------------------------------------

void vorlath::tilemaps_advance(double seconds) {
  // Zero, negative, NaN or infinite steps leave every clock unchanged.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  for (Tilemap* m : live) {
    m->time += seconds;
    if (!m->animated.empty()) show_frames(m);
  }
}

uint64_t vorlath::tilemaps_animated_count(void) {
  uint64_t n = 0;
  for (const Tilemap* m : live) n += !m->animated.empty();
  return n;
}

// Only animating maps add their clock's bytes, in `live` order.
uint64_t vorlath::tilemaps_hash(uint64_t hash) {
  for (const Tilemap* m : live) {
    if (m->animated.empty()) continue;
    hash = replay_hash_bytes(hash, &m->time, sizeof m->time);
  }
  return hash;
}

const std::vector<Tilemap*>& vorlath::tilemaps_live(void) { return live; }

void vorlath::tilemaps_destroy_all(void) {
  while (!live.empty()) tilemap_destroy(live.back());
  // Swapping with an empty vector gives back the list's storage.
  std::vector<Tilemap*>().swap(live);
}
