// Tile maps made in the Tiled editor: a level read from a TMX or JSON (.tmj) map with its
// tilesets (embedded, or external TSX / .tsj files beside it), drawn by the render pass
// at a sprite layer the game chooses, turned into static bodies of the physics world, and
// open to the game's reading: layers, objects, tiles and every custom property.
//
// Coordinates: the map's own are its pixels, x right and y down from its top-left corner,
// as Tiled shows them (objects, offsets, tile sizes). The game places the map in the world
// (world units, y up) with tilemap_place; tilemap_map_to_world converts a point.
//
// Tile ids: a cell holds a global tile id (gid) in the low bits and Tiled's three flip
// bits in the high ones; 0 is an empty cell. Animated tiles play by the frame step's
// time, so a replay shows the same frames, and while a map animates its clock is part of
// the replay's checksum.
//
// Everything here runs on the main thread.
#pragma once
#include <cstdint>

#include "engine/base/colour.h"

struct Body;
struct Tilemap;

// The flip bits of a cell's gid, as Tiled stores them, and the mask of the id itself.
constexpr uint32_t TILEMAP_FLIP_HORIZONTAL = 0x80000000u;  // left and right swapped
constexpr uint32_t TILEMAP_FLIP_VERTICAL = 0x40000000u;    // top and bottom swapped
constexpr uint32_t TILEMAP_FLIP_DIAGONAL = 0x20000000u;    // x and y swapped, before the others
constexpr uint32_t TILEMAP_GID_MASK = 0x0FFFFFFFu;         // the gid without the flip bits

// Bounds beyond which a map is refused: map sides in tiles, tiles of one layer and of all
// its layers together, layers (groups included), tilesets, a tile's side in pixels, and
// the bytes of one file.
constexpr uint32_t TILEMAP_MAX_SIDE = 65536;              // tiles across or down a layer
constexpr uint64_t TILEMAP_MAX_LAYER_TILES = 16u << 20;   // 16,777,216 tiles in one layer
constexpr uint64_t TILEMAP_MAX_MAP_TILES = 64u << 20;     // 67,108,864 in all: 256 MiB of cells
constexpr uint32_t TILEMAP_MAX_LAYERS = 1024;             // layers, groups included
constexpr uint32_t TILEMAP_MAX_TILESETS = 256;            // tilesets of one map
constexpr uint32_t TILEMAP_MAX_TILE_SIDE = 4096;          // pixels, a tile's width or height
constexpr uint64_t TILEMAP_MAX_FILE_BYTES = 256u << 20;   // 256 MiB, a map or tileset file

// What a layer holds.
enum TilemapLayerKind : uint8_t {
  TILEMAP_TILE_LAYER = 0,    // a grid of cells
  TILEMAP_OBJECT_LAYER = 1,  // objects: rectangles, points, ellipses, polygons, tiles, text
  TILEMAP_IMAGE_LAYER = 2,   // one picture
  TILEMAP_GROUP_LAYER = 3,   // a group: its settings apply to the layers inside it
};

// The kind of a custom property, as Tiled names it.
enum TilemapPropertyType : uint8_t {
  TILEMAP_PROPERTY_STRING = 0,  // a text
  TILEMAP_PROPERTY_INT = 1,     // a whole number
  TILEMAP_PROPERTY_FLOAT = 2,   // a number with a fraction
  TILEMAP_PROPERTY_BOOL = 3,    // true or false
  TILEMAP_PROPERTY_COLOUR = 4,  // Tiled's "color"
  TILEMAP_PROPERTY_FILE = 5,    // a path relative to the file that names it, as written
  TILEMAP_PROPERTY_OBJECT = 6,  // an object's id; 0 for none
};

// The shape of an object.
enum TilemapObjectShape : uint8_t {
  TILEMAP_SHAPE_RECTANGLE = 0,  // x, y its top-left corner, w by h
  TILEMAP_SHAPE_ELLIPSE = 1,    // inside the rectangle x, y, w, h
  TILEMAP_SHAPE_POINT = 2,      // at x, y
  TILEMAP_SHAPE_POLYGON = 3,    // points, relative to x, y; closed
  TILEMAP_SHAPE_POLYLINE = 4,   // points, relative to x, y; open
  TILEMAP_SHAPE_TILE = 5,       // a tile (gid), x, y its bottom-left corner, w by h
  TILEMAP_SHAPE_TEXT = 6,       // a text box (the text in `text`)
};

// One custom property. A class property's members are listed as properties of their own
// named "class.member" (nested classes "a.b.c"); the class itself is not listed.
struct TilemapProperty {
  const char* name;          // as written in Tiled
  TilemapPropertyType type;  // its kind (how `text` reads)
  const char* text;          // the value as written ("true", "#ff8000c0", "12", a path)
  int64_t integer;           // int and object: the value; bool: 0 or 1; float: truncated
  double number;             // int, float, object: the value; bool: 0 or 1
  Colour colour;             // colour: the value (an empty one is transparent black)
};

// A list of custom properties, in the order Tiled wrote them. Valid while the map lives.
struct TilemapProperties {
  uint32_t count;            // how many
  const TilemapProperty* items;  // the properties; none when count is 0
};

// A point of a polygon or polyline, map pixels relative to the object's x, y.
struct TilemapPoint {
  double x, y;               // map pixels
};

// An object of an object layer (or of a tile's collision shapes), map pixels.
struct TilemapObject {
  uint32_t id;               // Tiled's id of the object, unique in the map
  const char* name;          // "" when unnamed
  const char* type;          // Tiled's type (1.8: "class" in later versions); "" when none
  TilemapObjectShape shape;  // what x, y, w, h and points mean
  double x, y, w, h;         // map pixels; see the shapes
  double rotation;           // degrees, clockwise about x, y
  uint32_t gid;              // tile objects: the tile, flip bits included; else 0
  bool visible;              // its own flag, as Tiled wrote it
  uint32_t point_count;      // polygons and polylines
  const TilemapPoint* points;  // point_count points; none for other shapes
  const char* text;          // text objects: the text; else ""
  TilemapProperties properties;  // the object's own custom properties
};

// A layer in the map's drawing order (back first), groups before the layers in them.
struct TilemapLayer {
  uint32_t id;               // Tiled's id of the layer, unique in the map
  const char* name;          // as written in Tiled; "" when unnamed
  TilemapLayerKind kind;     // tile, object, image layer or group
  int32_t parent;            // index of the group it lies in; -1 at the top level
  bool visible;              // its own flag, as Tiled wrote it (tilemap_set_layer_visible)
  double opacity;            // its own, 0..1
  double offset_x, offset_y;  // its own offset, map pixels
  Colour tint;               // its own tint colour (white: none)
  double parallax_x, parallax_y;  // its own parallax factors (1: moves with the map)
  uint32_t width, height;    // tile layers: the grid in tiles; else 0
  uint32_t object_count;     // object layers: its objects
  const TilemapObject* objects;  // object_count objects; none for other layers
  const char* image;         // image layers: the picture's path as written; else ""
  TilemapProperties properties;  // the layer's own custom properties
};

// A tileset of the map.
struct TilemapTileset {
  const char* name;          // as written in Tiled
  uint32_t first_gid;        // the gid of its tile 0
  uint32_t tile_count, columns;  // tiles in the tileset and tiles in a row of its picture
  uint32_t tile_width, tile_height;  // pixels
  const char* image;         // the picture's path as written
  TilemapProperties properties;  // the tileset's own custom properties
};

// The map as a whole.
struct TilemapInfo {
  uint32_t width, height;            // in tiles
  uint32_t tile_width, tile_height;  // the grid, pixels
  uint32_t layer_count, tileset_count;  // the layers (groups included) and the tilesets
  Colour background;                 // transparent black when the map has none
  TilemapProperties properties;  // the map's own custom properties
};

// What tilemap_add_bodies makes bodies of, and how they collide. Filled by name:
//   TilemapBodySettings solid{.collision_mask = 1, .tile_property = "solid"};
struct TilemapBodySettings {
  uint8_t collision_mask = 1;          // the bodies' mask
  double friction = 0.6;               // the bodies' friction (box contact model)
  const char* tile_property = "collides";  // tile layers: a tile whose bool property of
                                       // this name is true is a solid cell; none: no tile is
  bool tile_shapes = true;             // tile layers: a tile's own rectangle collision
                                       // shapes (drawn in Tiled's collision editor) become bodies
};

// What a body made by tilemap_add_bodies carries in its `user`: the object it came from,
// or the tile. Valid while the map lives.
struct TilemapBodyInfo {
  const char* name;                 // the object's name; tiles: ""
  const char* type;                 // the object's (or the tile's) type; "" when none
  const TilemapProperties* properties;  // the object's, or the tile's
  const TilemapObject* object;      // the object; none for tiles
  uint32_t gid;                     // tiles: the tile's gid (no flip bits); objects: 0
  uint32_t layer;                   // the index of the layer it came from
};

// Reads a map (.tmx, or .tmj / .json) and its tilesets and pictures, found as images are
// (the working directory, else beside the program); every file it names must lie in the
// map's folder or below it. None, with tilemap_error set, when a file is missing or
// refused. Drawn from the next frame on at sprite layer 0, its top-left corner at the
// world origin, a tile one world unit wide. Valid until tilemap_destroy or engine_shutdown.
Tilemap* tilemap_load(const char* path);
// Why the last tilemap_load refused, in one line naming the file; "" after one that
// succeeded. Valid until the next tilemap_load.
const char* tilemap_error(void);
// Frees the map, its pictures' keeps and the bodies it made. None: nothing.
void tilemap_destroy(Tilemap* map);

// The map's sizes, counts and properties; valid while the map lives.
const TilemapInfo* tilemap_info(const Tilemap* map);
// The layer at `index` in drawing order; none past the last. Valid while the map lives.
const TilemapLayer* tilemap_layer(const Tilemap* map, uint32_t index);
// The index of the first layer of that name, or -1.
int32_t tilemap_find_layer(const Tilemap* map, const char* name);
// The tileset at `index`, in the map's order; none past the last. Valid while the map lives.
const TilemapTileset* tilemap_tileset(const Tilemap* map, uint32_t index);
// The cell of a tile layer at column x, row y: gid with flip bits; 0 when empty, outside,
// or the layer is not a tile layer.
uint32_t tilemap_tile(const Tilemap* map, uint32_t layer, uint32_t x, uint32_t y);
// A tile's custom properties (flip bits ignored); an empty list for none. Valid while the
// map lives.
TilemapProperties tilemap_tile_properties(const Tilemap* map, uint32_t gid);
// A tile's type ("" when none). Valid while the map lives.
const char* tilemap_tile_type(const Tilemap* map, uint32_t gid);
// The property of that name in a list, or none.
const TilemapProperty* tilemap_find_property(const TilemapProperties* properties,
                                             const char* name);

// Places the map in the world: its top-left corner at (left, top) world units, a tile
// `tile_size` world units wide (its height in proportion). A size that is not above 0 or
// not finite is ignored.
void tilemap_place(Tilemap* map, double left, double top, double tile_size);
// The world point (y up) of a map point (pixels, y down); either may be null.
void tilemap_map_to_world(const Tilemap* map, double map_x, double map_y, double* world_x,
                          double* world_y);
// World units per map pixel, as placed.
double tilemap_world_per_pixel(const Tilemap* map);
// The sprite layer the map is drawn at (0 front .. 255 back): after the sprites and
// emitters of the layers behind it, before the sprites of its own layer.
void tilemap_set_draw_layer(Tilemap* map, uint8_t layer);
// Shows or hides the whole map (shown after tilemap_load).
void tilemap_set_visible(Tilemap* map, bool visible);
// Shows or hides one layer (a group: with everything inside it).
void tilemap_set_layer_visible(Tilemap* map, uint32_t layer, bool visible);
// The map's animation clock, seconds since it was loaded (as the frame step advanced it).
double tilemap_time(const Tilemap* map);

// Makes static bodies of a layer: an object layer's rectangles (turned ones turned), or a
// tile layer's solid cells (settings->tile_property; runs of them along a row become one
// body) and its tiles' rectangle collision shapes. Each body's `user` is a TilemapBodyInfo.
// The bodies belong to the map: tilemap_destroy destroys them, the game never does.
// Returns how many bodies were made; 0 for a layer of another kind. None: the defaults.
uint32_t tilemap_add_bodies(Tilemap* map, uint32_t layer, const TilemapBodySettings* settings);
// How many bodies the map has made.
uint32_t tilemap_body_count(const Tilemap* map);
// The map's body at `index`, in the order made; none past the last.
Body* tilemap_body(const Tilemap* map, uint32_t index);
