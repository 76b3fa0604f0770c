// The tile map reader on any bytes, in both forms (TMX and JSON): the input is a map,
// and after a line "--tileset--" the text of every external tileset it names. It refuses
// with a message naming the map or its tileset, or reads a map whose every cell and tile
// object belongs to a tileset and whose records point where the map keeps them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/scene/tilemap_internal.h"

namespace {

bool read_tileset(void* context, const std::string&, std::string* out, std::string*) {
  *out = *static_cast<const std::string*>(context);
  return true;
}

bool in_a_tileset(const TilemapData& map, uint32_t gid) {
  gid &= TILEMAP_GID_MASK;
  if (gid == 0) return true;
  for (const TilemapTilesetData& ts : map.tilesets)
    if (gid >= ts.first_gid && gid - ts.first_gid < ts.tile_count) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n--tileset--\n");
  const std::string map_text = input.substr(0, split);
  std::string tileset = split == std::string::npos ? std::string() : input.substr(split + 13);
  TilemapData map;
  std::string error;
  if (!tilemap_parse("maps/fuzz.tmx", map_text, read_tileset, &tileset, &map, &error)) {
    if (error.rfind("maps/", 0) != 0 || error.find('\n') != std::string::npos) abort();
    return 0;
  }
  if (!error.empty() || map.info.layer_count != map.layers.size()) abort();
  for (const TilemapLayerData& l : map.layers) {
    if (l.view.kind == TILEMAP_TILE_LAYER &&
        l.cells.size() != static_cast<size_t>(l.view.width) * l.view.height)
      abort();
    for (uint32_t cell : l.cells)
      if (!in_a_tileset(map, cell)) abort();
    if (l.view.object_count != l.objects.size()) abort();
    for (uint32_t i = 0; i < l.view.object_count; ++i) {
      const TilemapObject& o = l.view.objects[i];
      if (!in_a_tileset(map, o.gid) || o.point_count != l.objects[i].points.size() ||
          std::strlen(o.name) != l.objects[i].name.size())
        abort();
    }
    for (uint32_t i = 0; i < l.view.properties.count; ++i)
      if (!l.view.properties.items[i].name) abort();
    if (l.view.parent >= static_cast<int32_t>(map.layers.size())) abort();
  }
  for (const TilemapTilesetData& ts : map.tilesets)
    if (ts.image_path.empty() || ts.image_path[0] == '/' || ts.image_path.rfind("..", 0) == 0) abort();
  return 0;
}
