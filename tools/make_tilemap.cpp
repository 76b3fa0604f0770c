// Writes the test level of the tile maps into a folder: the tileset picture tiles.png, its
// description tiles.tsx and the map level.tmx (see tools/tilemap_writer.h). The tilemap
// example plays it; the tests read it and have Tiled convert it.
// Usage: make_tilemap <folder>
#include <cstdio>
#include <string>

#include "tools/tilemap_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_tilemap <folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  if (!tilemap_writer::write_level_files(folder)) {
    fprintf(stderr, "make_tilemap: cannot write the level into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
