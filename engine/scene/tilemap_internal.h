// The tile maps' inside: the map as the reader makes it (owned strings and vectors, with
// the public records pointing into them), the reader that the loader and the fuzz targets
// call with a way to read the files a map names, and the operations only the engine
// calls: the frame step's advance, the replay summary, the render pass's drawing by
// layer, and the plain drawing path kept beside the fast one for tests and the benchmark.
// Engine and test code only: games use engine/scene/tilemap.h.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/tilemap.h"

struct Texture;

namespace vorlath {

// A list of properties: the owned values and the public records pointing at them.
struct TilemapPropertyList {
  struct Owned {
    std::string name, text;
    TilemapPropertyType type = TILEMAP_PROPERTY_STRING;
    int64_t integer = 0;
    double number = 0;
    Colour colour{0, 0, 0, 0};
  };
  std::vector<Owned> owned;
  std::vector<TilemapProperty> view;
  TilemapProperties list{0, nullptr};
  void finish();  // fills view and list from owned; owned must not change afterwards
};

struct TilemapObjectData {
  TilemapObject view{};
  std::string name, type, text;
  std::vector<TilemapPoint> points;
  TilemapPropertyList properties;
  void finish();
};

// One frame of an animated tile: the tileset's tile shown and for how long.
struct TilemapFrame {
  uint32_t tile;
  uint32_t milliseconds;
};

struct TilemapTileData {
  std::string type;
  TilemapPropertyList properties;
  std::vector<TilemapFrame> frames;  // none: not animated
  std::vector<TilemapObjectData> shapes;  // its collision shapes, tile pixels
};

struct TilemapTilesetData {
  TilemapTileset view{};
  std::string name, image;  // the image as written
  std::string image_path;   // relative to the map's folder, normalised
  uint32_t first_gid = 0, tile_count = 0, columns = 0, tile_w = 0, tile_h = 0;
  uint32_t spacing = 0, margin = 0;
  uint32_t image_w = 0, image_h = 0;  // as declared; 0 when not
  int32_t offset_x = 0, offset_y = 0;
  TilemapPropertyList properties;
  std::map<uint32_t, TilemapTileData> tiles;  // by local id: tiles with anything of their own
  void finish();
};

struct TilemapLayerData {
  TilemapLayer view{};
  std::string name, image, image_path;
  uint32_t image_w = 0, image_h = 0;
  std::vector<uint32_t> cells;  // tile layers: width × height gids, rows top first
  std::vector<TilemapObjectData> objects;
  std::vector<TilemapObject> object_view;
  TilemapPropertyList properties;
  void finish();
};

struct TilemapData {
  TilemapInfo info{};
  double parallax_origin_x = 0, parallax_origin_y = 0;  // map pixels
  TilemapPropertyList properties;
  std::vector<TilemapTilesetData> tilesets;
  std::vector<TilemapLayerData> layers;
  void finish();
};

// The tileset of a gid that no tileset has.
constexpr uint16_t kNoTileset = 0xFFFF;

// An animated tile: its gid, its tileset's first gid, its frames and their whole length.
struct AnimatedTile {
  uint32_t gid, first_gid;
  const std::vector<TilemapFrame>* frames;
  uint64_t total_ms;
};

}  // namespace vorlath

// A loaded map: what the reader made, its pictures, its place and its clock.
struct Tilemap {
  vorlath::TilemapData data;
  std::vector<Texture*> tileset_textures;  // kept while the map lives, one per tileset
  std::vector<Texture*> layer_textures;    // per layer: an image layer's picture, kept; or none
  std::vector<uint16_t> gid_tileset;       // per gid: its tileset, or kNoTileset
  std::vector<uint32_t> gid_shown;         // per gid: the gid drawn for it now (animations)
  std::vector<float> gid_uv;               // per gid: its texture coordinates u0, v0, u1, v1
  std::vector<float> texture_w, texture_h;  // per tileset: its picture's size, texels
  std::vector<vorlath::AnimatedTile> animated;
  double left = 0, top = 0;                // world point of the map's top-left corner
  double world_per_pixel = 1;              // world units per map pixel
  uint8_t draw_layer = 0;
  bool visible = true;
  double time = 0;                         // seconds of frame steps since it was loaded
  uint64_t made = 0;                       // load order
  std::vector<Body*> bodies;               // made by tilemap_add_bodies, destroyed with it
  std::deque<TilemapBodyInfo> body_infos;  // the bodies' user data
};

namespace vorlath {

// Reads a file the map names, by its path relative to the map's folder (already checked
// to stay inside it), into `out`; false when it cannot be read, with the reason in `why`.
typedef bool (*TilemapFileReader)(void* context, const std::string& path, std::string* out,
                                  std::string* why);

// Reads a map from its text (TMX or JSON, told by its first character) named `name` (for
// messages; its folder is the map's), its external tilesets through `reader`. False, with
// one line naming the file and the fault in `error`, when refused; `out` is then partial.
bool tilemap_parse(const std::string& name, const std::string& text, TilemapFileReader reader,
                   void* context, TilemapData* out, std::string* error);

// Moves every map's animation clock on by a frame step of `seconds`.
void tilemaps_advance(double seconds);
// How many maps have animated tiles.
uint64_t tilemaps_animated_count(void);
// Folds every animated map's clock into a replay hash, in load order.
uint64_t tilemaps_hash(uint64_t hash);

// The sprite layer of the next map a pass of phase 12 has still to draw, or -1.
extern int tilemaps_next_layer;
// Starts a pass of phase 12: every shown map waits to be drawn, back layer first.
void tilemaps_begin_pass(void);
// Draws the waiting maps of sprite layer `layer`.
void tilemaps_draw_layer(int layer);
// Draws one map now, by the fast path or the plain one.
void tilemap_draw(Tilemap* map);
// Whether a map's layer draws its tiles of one tileset with one geometry call on the
// OpenGL renderers (the default) or one copy per tile.
void tilemaps_set_fast(bool fast);
// Geometry calls and tile copies of the last tilemap_draw, for tests.
void tilemap_last_draw_calls(uint64_t* geometry_calls, uint64_t* copies);
// The maps that exist, in load order.
const std::vector<Tilemap*>& tilemaps_live(void);
// Destroys every map (shutdown).
void tilemaps_destroy_all(void);

}  // namespace vorlath

using namespace vorlath;
