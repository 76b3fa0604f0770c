// Tile maps: the test level read with everything the game reads of it (layers, groups,
// settings, objects of every shape, properties of every kind, tiles, animations, flips);
// the same level in every layer encoding and a map in both TMX and JSON forms reading to
// the same map; every refusal with its one message naming the file; the bodies made of an
// object layer and of a tile layer; the animation clock and the replay checksum.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/replay/replay_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/tilemap.h"
#include "engine/scene/tilemap_internal.h"
#include "tests/support/harness.h"
#include "tests/support/tilemap_compare.h"
#include "tools/tilemap_writer.h"

namespace {

namespace tw = tilemap_writer;

class TilemapTest : public vt::EngineTest {
 protected:
  // The tileset picture and its TSX in the run directory.
  void write_tileset() {
    ASSERT_TRUE(tw::write_tileset_png(dir() + "/tiles.png"));
    vt::write_file(dir() + "/tiles.tsx", tw::tileset_tsx());
  }
  Tilemap* load_level(tw::Encoding e) {
    write_tileset();
    const std::string name = std::string("level_") + tw::encoding_name(e) + ".tmx";
    vt::write_file(dir() + "/" + name, tw::level_tmx(e));
    return tilemap_load(name.c_str());
  }
};

const TilemapProperty* property(const TilemapProperties& list, const char* name) {
  return tilemap_find_property(&list, name);
}

TEST_F(TilemapTest, TheLevelReadsWithEverythingTheGameReadsOfIt) {
  Tilemap* map = load_level(tw::Encoding::kCsv);
  ASSERT_NE(map, nullptr) << tilemap_error();
  EXPECT_STREQ(tilemap_error(), "");
  const TilemapInfo* info = tilemap_info(map);
  EXPECT_EQ(info->width, tw::kLevelWidth);
  EXPECT_EQ(info->height, tw::kLevelHeight);
  EXPECT_EQ(info->tile_width, 16u);
  EXPECT_EQ(info->tileset_count, 1u);
  EXPECT_EQ(info->background, (Colour{0x5a, 0x96, 0xdc, 255}));

  // Map properties of every kind.
  const TilemapProperties& mp = info->properties;
  ASSERT_NE(property(mp, "title"), nullptr);
  EXPECT_STREQ(property(mp, "title")->text, "Green Hills");
  EXPECT_EQ(property(mp, "par_seconds")->type, TILEMAP_PROPERTY_INT);
  EXPECT_EQ(property(mp, "par_seconds")->integer, 90);
  EXPECT_EQ(property(mp, "gravity")->type, TILEMAP_PROPERTY_FLOAT);
  EXPECT_DOUBLE_EQ(property(mp, "gravity")->number, -30.5);
  EXPECT_EQ(property(mp, "night")->type, TILEMAP_PROPERTY_BOOL);
  EXPECT_EQ(property(mp, "night")->integer, 0);
  EXPECT_EQ(property(mp, "haze")->type, TILEMAP_PROPERTY_COLOUR);
  EXPECT_EQ(property(mp, "haze")->colour, (Colour{0xff, 0xe0, 0xc0, 0x80}));
  EXPECT_EQ(property(mp, "music")->type, TILEMAP_PROPERTY_FILE);
  EXPECT_STREQ(property(mp, "music")->text, "music.ogg");
  EXPECT_EQ(property(mp, "start")->type, TILEMAP_PROPERTY_OBJECT);
  EXPECT_EQ(property(mp, "start")->integer, 1);
  EXPECT_STREQ(property(mp, "notes")->text, "two lines\nof text");
  EXPECT_EQ(property(mp, "missing"), nullptr);

  // Layers in drawing order, the group before the layers in it.
  ASSERT_EQ(info->layer_count, 6u);
  const char* names[] = {"sky", "world", "ground", "decor", "objects", "poster"};
  const TilemapLayerKind kinds[] = {TILEMAP_TILE_LAYER, TILEMAP_GROUP_LAYER, TILEMAP_TILE_LAYER,
                                    TILEMAP_TILE_LAYER, TILEMAP_OBJECT_LAYER, TILEMAP_IMAGE_LAYER};
  const int32_t parents[] = {-1, -1, 1, 1, -1, -1};
  for (uint32_t i = 0; i < 6; ++i) {
    const TilemapLayer* l = tilemap_layer(map, i);
    EXPECT_STREQ(l->name, names[i]);
    EXPECT_EQ(l->kind, kinds[i]);
    EXPECT_EQ(l->parent, parents[i]);
    EXPECT_EQ(tilemap_find_layer(map, names[i]), static_cast<int32_t>(i));
  }
  EXPECT_EQ(tilemap_layer(map, 6), nullptr);
  EXPECT_DOUBLE_EQ(tilemap_layer(map, 0)->parallax_x, 0.5);
  EXPECT_DOUBLE_EQ(tilemap_layer(map, 0)->parallax_y, 1);
  const TilemapLayer* decor = tilemap_layer(map, 3);
  EXPECT_DOUBLE_EQ(decor->opacity, 0.8);
  EXPECT_DOUBLE_EQ(decor->offset_y, -2);
  EXPECT_EQ(decor->tint, (Colour{0xff, 0xe0, 0xc0, 255}));
  EXPECT_FALSE(tilemap_layer(map, 5)->visible);
  EXPECT_STREQ(tilemap_layer(map, 5)->image, "tiles.png");
  EXPECT_STREQ(property(tilemap_layer(map, 1)->properties, "zone")->text, "hills");
  EXPECT_EQ(property(tilemap_layer(map, 2)->properties, "solid")->integer, 1);

  // Cells, flip bits kept, and the level's tiles as written.
  for (int which = 0; which < 3; ++which) {
    const std::vector<uint32_t> cells = tw::level_layer(which);
    const uint32_t layer = which == 0 ? 0 : which + 1;
    int differ = 0;
    for (uint32_t y = 0; y < tw::kLevelHeight; ++y)
      for (uint32_t x = 0; x < tw::kLevelWidth; ++x)
        differ += tilemap_tile(map, layer, x, y) != cells[y * tw::kLevelWidth + x];
    EXPECT_EQ(differ, 0) << "layer " << layer;
  }
  EXPECT_EQ(tilemap_tile(map, 3, 3, tw::kLevelHeight - 3), (1 + tw::kArrow) | TILEMAP_FLIP_HORIZONTAL);
  EXPECT_EQ(tilemap_tile(map, 3, tw::kLevelWidth, 0), 0u) << "outside";
  EXPECT_EQ(tilemap_tile(map, 4, 0, 0), 0u) << "an object layer has no cells";

  // The tileset, its tiles' properties and types.
  const TilemapTileset* ts = tilemap_tileset(map, 0);
  EXPECT_STREQ(ts->name, "tiles");
  EXPECT_EQ(ts->first_gid, 1u);
  EXPECT_EQ(ts->tile_count, 32u);
  EXPECT_EQ(ts->columns, 8u);
  EXPECT_STREQ(property(ts->properties, "author")->text, "Vorlath");
  const TilemapProperties ledge = tilemap_tile_properties(map, (1 + tw::kLedge) | TILEMAP_FLIP_DIAGONAL);
  EXPECT_EQ(property(ledge, "one_way")->integer, 1);
  EXPECT_STREQ(tilemap_tile_type(map, 1 + tw::kCoin), "coin");
  EXPECT_EQ(tilemap_tile_properties(map, 1 + tw::kSky).count, 0u);
  EXPECT_STREQ(tilemap_tile_type(map, 999), "");

  // Objects of every shape, with properties of every kind.
  const TilemapLayer* objects = tilemap_layer(map, 4);
  ASSERT_EQ(objects->object_count, 8u);
  const TilemapObjectShape shapes[] = {TILEMAP_SHAPE_POINT,   TILEMAP_SHAPE_RECTANGLE,
                                       TILEMAP_SHAPE_RECTANGLE, TILEMAP_SHAPE_ELLIPSE,
                                       TILEMAP_SHAPE_POLYGON, TILEMAP_SHAPE_POLYLINE,
                                       TILEMAP_SHAPE_TILE,    TILEMAP_SHAPE_TEXT};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(objects->objects[i].shape, shapes[i]) << i;
  const TilemapObject& spawn = objects->objects[0];
  EXPECT_STREQ(spawn.name, "spawn");
  EXPECT_STREQ(spawn.type, "spawn");
  EXPECT_DOUBLE_EQ(spawn.x, 40);
  EXPECT_DOUBLE_EQ(spawn.y, 160);
  EXPECT_EQ(property(spawn.properties, "lives")->integer, 3);
  EXPECT_DOUBLE_EQ(property(spawn.properties, "speed")->number, 4.5);
  EXPECT_EQ(property(spawn.properties, "shiny")->integer, 1);
  EXPECT_EQ(property(spawn.properties, "colour")->colour, (Colour{0x10, 0xff, 0x20, 0xff}));
  EXPECT_STREQ(property(spawn.properties, "sound")->text, "jump.snd");
  EXPECT_EQ(property(spawn.properties, "target")->integer, 2);
  EXPECT_DOUBLE_EQ(objects->objects[2].rotation, -20);
  ASSERT_EQ(objects->objects[4].point_count, 3u);
  EXPECT_DOUBLE_EQ(objects->objects[4].points[1].x, 32);
  EXPECT_DOUBLE_EQ(objects->objects[4].points[1].y, -24);
  EXPECT_EQ(objects->objects[6].gid, 5u);
  EXPECT_STREQ(objects->objects[7].text, "Walk right");
  tilemap_destroy(map);
}

TEST_F(TilemapTest, EveryLayerEncodingReadsToTheSameMap) {
  Tilemap* csv = load_level(tw::Encoding::kCsv);
  ASSERT_NE(csv, nullptr) << tilemap_error();
  for (tw::Encoding e : {tw::Encoding::kXmlTiles, tw::Encoding::kBase64, tw::Encoding::kZlib,
                         tw::Encoding::kGzip, tw::Encoding::kZstd}) {
    SCOPED_TRACE(tw::encoding_name(e));
    Tilemap* other = load_level(e);
    ASSERT_NE(other, nullptr) << tilemap_error();
    vt::expect_same_map(csv, other);
    tilemap_destroy(other);
  }
  tilemap_destroy(csv);
}

// A small map in TMX with an embedded tileset, and the same in JSON with an external
// .tsj one: class properties, a tile's animation and shapes, every layer kind.
const char* kSmallTmx = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="4" height="3" tilewidth="16" tileheight="16" infinite="0">
 <properties>
  <property name="boss" type="class" propertytype="Enemy">
   <properties>
    <property name="hp" type="int" value="40"/>
    <property name="name" value="Grub"/>
    <property name="drop" type="class" propertytype="Item">
     <properties><property name="weight" type="float" value="1.5"/></properties>
    </property>
   </properties>
  </property>
 </properties>
 <tileset firstgid="1" name="tiles" tilewidth="16" tileheight="16" tilecount="32" columns="8">
  <image source="tiles.png" width="128" height="64"/>
  <tile id="4"><animation><frame tileid="4" duration="100"/><frame tileid="6" duration="300"/></animation></tile>
 </tileset>
 <group id="1" name="g" opacity="0.5" tintcolor="#80ff0000" parallaxx="2" visible="0">
  <layer id="2" name="t" width="4" height="3" offsetx="3" offsety="-4">
   <data encoding="csv">1,2,0,5,
2147483651,1073741825,536870913,0,
0,0,0,3221225474</data>
  </layer>
 </group>
 <objectgroup id="3" name="o">
  <object id="1" name="r" type="wall" x="0" y="32" width="64" height="16">
   <properties><property name="hard" type="bool" value="true"/></properties>
  </object>
  <object id="2" name="p" x="8" y="8"><point/></object>
 </objectgroup>
</map>
)";

const char* kSmallTmj = R"({ "type":"map", "orientation":"orthogonal", "renderorder":"right-down",
 "width":4, "height":3, "tilewidth":16, "tileheight":16, "infinite":false,
 "properties":[{"name":"boss", "type":"class", "propertytype":"Enemy",
   "value":{"hp":40, "name":"Grub", "drop":{"weight":1.5}}}],
 "tilesets":[{"firstgid":1, "source":"sets/tiles.tsj"}],
 "layers":[
  {"type":"group", "id":1, "name":"g", "opacity":0.5, "tintcolor":"#80ff0000", "parallaxx":2,
   "visible":false, "layers":[
    {"type":"tilelayer", "id":2, "name":"t", "width":4, "height":3, "offsetx":3, "offsety":-4,
     "data":[1,2,0,5, 2147483651,1073741825,536870913,0, 0,0,0,3221225474]}]},
  {"type":"objectgroup", "id":3, "name":"o", "objects":[
    {"id":1, "name":"r", "type":"wall", "x":0, "y":32, "width":64, "height":16,
     "properties":[{"name":"hard", "type":"bool", "value":true}]},
    {"id":2, "name":"p", "x":8, "y":8, "point":true}]}]}
)";

const char* kSmallTsj = R"({ "type":"tileset", "name":"tiles", "tilewidth":16, "tileheight":16,
 "tilecount":32, "columns":8, "image":"../tiles.png", "imagewidth":128, "imageheight":64,
 "tiles":[{"id":4, "animation":[{"tileid":4, "duration":100}, {"tileid":6, "duration":300}]}]}
)";

TEST_F(TilemapTest, TmxAndJsonFormsReadToTheSameMap) {
  write_tileset();
  vt::write_file(dir() + "/small.tmx", kSmallTmx);
  vt::write_file(dir() + "/small.tmj", kSmallTmj);
  ASSERT_EQ(mkdir((dir() + "/sets").c_str(), 0755), 0);
  vt::write_file(dir() + "/sets/tiles.tsj", kSmallTsj);
  Tilemap* xml = tilemap_load("small.tmx");
  ASSERT_NE(xml, nullptr) << tilemap_error();
  Tilemap* json = tilemap_load("small.tmj");
  ASSERT_NE(json, nullptr) << tilemap_error();
  vt::expect_same_map(xml, json);
  for (Tilemap* map : {xml, json}) {
    // Class members, flattened by name.
    const TilemapProperties& p = tilemap_info(map)->properties;
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(property(p, "boss.hp")->integer, 40);
    EXPECT_STREQ(property(p, "boss.name")->text, "Grub");
    EXPECT_DOUBLE_EQ(property(p, "boss.drop.weight")->number, 1.5);
    EXPECT_EQ(tilemap_tile(map, 1, 0, 1), 3u | TILEMAP_FLIP_HORIZONTAL);
    EXPECT_EQ(tilemap_tile(map, 1, 3, 2), 2u | TILEMAP_FLIP_HORIZONTAL | TILEMAP_FLIP_VERTICAL);
    EXPECT_EQ(tilemap_tile(map, 1, 2, 1), 1u | TILEMAP_FLIP_DIAGONAL);
  }
  tilemap_destroy(xml);
  tilemap_destroy(json);
}

struct Refusal {
  const char* what;
  const char* file;      // the map's name, in the run directory
  std::string text;      // its content
  const char* message;   // what tilemap_error says, after "<file>: " (a part of it)
  const char* names;     // the file the message names
};

// A TMX map of one 2 by 2 layer around `data`, with `tileset` inside it.
std::string tmx(const std::string& tileset, const std::string& layer, const std::string& map_attributes = "") {
  return "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"16\" tileheight=\"16\"" +
         map_attributes + ">\n" + tileset + "\n" + layer + "\n</map>\n";
}
const std::string kTileset =
    "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"32\" columns=\"8\">"
    "<image source=\"tiles.png\"/></tileset>";
std::string layer(const std::string& data, const std::string& size = "width=\"2\" height=\"2\"") {
  return "<layer name=\"l\" " + size + ">" + data + "</layer>";
}

// Base64 of zlib data that inflates to `bytes` zero bytes.
std::string zlib_zeros(size_t bytes) {
  std::vector<uint8_t> zeros(bytes, 0);
  const std::vector<uint8_t> packed = tw::deflate_bytes(zeros, false);
  std::string out;
  tw::append_base64(out, packed.data(), packed.size());
  return out;
}

TEST_F(TilemapTest, ABadOrHostileMapIsRefusedWithOneMessageNamingTheFile) {
  write_tileset();
  ASSERT_EQ(mkdir((dir() + "/maps").c_str(), 0755), 0);
  vt::write_file(dir() + "/outside.tsx", tw::tileset_tsx());
  vt::write_file(dir() + "/maps/loop.tsx",
                 "<tileset source=\"loop.tsx\" tilewidth=\"16\" tileheight=\"16\"/>");
  vt::write_file(dir() + "/maps/nopic.tsx", tw::tileset_tsx("gone.png"));
  vt::write_file(dir() + "/maps/up.tsx", tw::tileset_tsx("../../tiles.png"));
  const std::string csv4 = "<data encoding=\"csv\">1,1,1,1</data>";
  const Refusal cases[] = {
      {"not a map", "a.tmx", "hello", "not a map", "a.tmx"},
      {"a map over the side bound", "a.tmx",
       tmx(kTileset, layer(csv4, "width=\"70000\" height=\"1\"")),
       "at most 65536 a side", "a.tmx"},
      {"a map's own size over the bound", "a.tmx",
       "<map orientation=\"orthogonal\" width=\"5000\" height=\"5000\" tilewidth=\"16\" tileheight=\"16\"/>",
       "a map of 5000 by 5000 tiles", "a.tmx"},
      {"CSV data shorter than the layer", "a.tmx", tmx(kTileset, layer("<data encoding=\"csv\">1,1,1</data>")),
       "does not hold its 2 by 2 tiles", "a.tmx"},
      {"CSV data longer than the layer", "a.tmx", tmx(kTileset, layer("<data encoding=\"csv\">1,1,1,1,1</data>")),
       "does not hold its 2 by 2 tiles", "a.tmx"},
      {"base64 data of the wrong length", "a.tmx",
       tmx(kTileset, layer("<data encoding=\"base64\">AQAAAAEAAAA=</data>")), "holds 2 tiles where its size has 4",
       "a.tmx"},
      {"a tile id no tileset has", "a.tmx", tmx(kTileset, layer("<data encoding=\"csv\">1,1,33,1</data>")),
       "tile id 33, which no tileset has", "a.tmx"},
      {"a decompression bomb", "a.tmx",
       tmx(kTileset, layer("<data encoding=\"base64\" compression=\"zlib\">" + zlib_zeros(64 << 20) + "</data>")),
       "does not hold its 4 tiles", "a.tmx"},
      {"damaged zstd data", "a.tmx",
       tmx(kTileset, layer("<data encoding=\"base64\" compression=\"zstd\">AAAAAAAA</data>")),
       "zstd data is damaged", "a.tmx"},
      {"an unknown compression", "a.tmx",
       tmx(kTileset, layer("<data encoding=\"base64\" compression=\"lzma\">AAAA</data>")),
       "compression \"lzma\" is unknown", "a.tmx"},
      {"a missing tileset image", "maps/a.tmx", tmx("<tileset firstgid=\"1\" source=\"nopic.tsx\"/>", layer(csv4)),
       "is missing or not a picture", "maps/gone.png"},
      {"a missing external tileset", "maps/a.tmx", tmx("<tileset firstgid=\"1\" source=\"none.tsx\"/>", layer(csv4)),
       "missing or unreadable", "maps/none.tsx"},
      {"a tileset picture too small for its tiles", "a.tmx",
       tmx("<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"64\" "
           "columns=\"8\"><image source=\"tiles.png\"/></tileset>", layer(csv4)),
       "the image is 128 by 64 pixels, too small for the tiles", "tiles.png"},
      {"a missing image layer picture", "a.tmx",
       tmx(kTileset, "<imagelayer name=\"i\"><image source=\"nothing.png\"/></imagelayer>"),
       "the image of the layer \"i\" is missing", "nothing.png"},
      {"a tileset that names itself", "maps/a.tmx", tmx("<tileset firstgid=\"1\" source=\"loop.tsx\"/>", layer(csv4)),
       "names another tileset file", "maps/loop.tsx"},
      {"a tileset outside the map's folder", "maps/a.tmx",
       tmx("<tileset firstgid=\"1\" source=\"../outside.tsx\"/>", layer(csv4)), "lies outside the map's folder",
       "maps/a.tmx"},
      {"an absolute tileset path", "maps/a.tmx",
       tmx("<tileset firstgid=\"1\" source=\"/etc/passwd\"/>", layer(csv4)), "lies outside the map's folder",
       "maps/a.tmx"},
      {"an image outside the map's folder", "maps/a.tmx",
       tmx("<tileset firstgid=\"1\" source=\"up.tsx\"/>", layer(csv4)), "lies outside the map's folder",
       "maps/up.tsx"},
      {"an infinite map", "a.tmx", tmx(kTileset, layer(csv4), " infinite=\"1\""), "infinite maps are not read",
       "a.tmx"},
      {"an isometric map", "a.tmx",
       "<map orientation=\"isometric\" width=\"2\" height=\"2\" tilewidth=\"16\" tileheight=\"16\"/>",
       "only orthogonal maps are", "a.tmx"},
      {"a property of the wrong type", "a.tmx",
       tmx(kTileset, "<properties><property name=\"n\" type=\"int\" value=\"x\"/></properties>"),
       "the property \"n\" has the value \"x\"", "a.tmx"},
      {"JSON that is not a map", "a.tmj", "{\"type\":\"tileset\"}", "its type is not \"map\"", "a.tmj"},
      {"JSON data of the wrong length", "a.tmj",
       R"({"type":"map","orientation":"orthogonal","width":2,"height":2,"tilewidth":16,"tileheight":16,
          "layers":[{"type":"tilelayer","name":"l","width":2,"height":2,"data":[0,0,0]}]})",
       "holds 3 tiles where its size has 4", "a.tmj"},
      {"JSON with a wrongly typed field", "a.tmj",
       R"({"type":"map","orientation":"orthogonal","width":"2","height":2,"tilewidth":16,"tileheight":16})",
       "not a number", "a.tmj"},
      {"an object template", "a.tmx",
       tmx(kTileset, "<objectgroup name=\"o\"><object id=\"1\" template=\"t.tx\"/></objectgroup>"),
       "object templates are not read", "a.tmx"},
      {"tilesets sharing gids", "a.tmx", tmx(kTileset + kTileset, layer(csv4)), "share gids", "a.tmx"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    vt::write_file(dir() + "/" + c.file, c.text);
    Tilemap* map = tilemap_load(c.file);
    EXPECT_EQ(map, nullptr);
    tilemap_destroy(map);
    const std::string error = tilemap_error();
    EXPECT_EQ(error.rfind(std::string(c.names) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_EQ(tilemap_load("nothing.tmx"), nullptr);
  EXPECT_STREQ(tilemap_error(), "nothing.tmx: missing or unreadable");
  // A good map after all of them: loads, and clears the message.
  vt::write_file(dir() + "/good.tmx", tmx(kTileset, layer(csv4)));
  Tilemap* good = tilemap_load("good.tmx");
  ASSERT_NE(good, nullptr) << tilemap_error();
  EXPECT_STREQ(tilemap_error(), "");
  tilemap_destroy(good);
}

TEST_F(TilemapTest, ObjectRectanglesAndSolidTilesBecomeStaticBodies) {
  Tilemap* map = load_level(tw::Encoding::kZlib);
  ASSERT_NE(map, nullptr) << tilemap_error();
  tilemap_place(map, -10, 20, 0.5);  // a 16-pixel tile is half a world unit
  EXPECT_DOUBLE_EQ(tilemap_world_per_pixel(map), 0.5 / 16);
  const uint64_t bodies_before = engine.bodies.count;

  // The object layer: its two rectangles (the turned one turned); points, ellipses,
  // polygons, polylines, tiles and text are left for the game.
  EXPECT_EQ(tilemap_add_bodies(map, 4, nullptr), 2u);
  Body* goal = tilemap_body(map, 0);
  ASSERT_NE(goal, nullptr);
  const double u = 0.5 / 16;
  EXPECT_DOUBLE_EQ(goal->x, -10 + (1248 + 16) * u);
  EXPECT_DOUBLE_EQ(goal->y, 20 - (160 + 24) * u);
  EXPECT_DOUBLE_EQ(goal->w, 32 * u);
  EXPECT_DOUBLE_EQ(goal->h, 48 * u);
  EXPECT_FALSE(goal->dynamic);
  EXPECT_EQ(goal->collision_mask, 1);
  const TilemapBodyInfo* info = static_cast<const TilemapBodyInfo*>(goal->user);
  EXPECT_STREQ(info->name, "goal");
  EXPECT_STREQ(info->type, "trigger");
  EXPECT_EQ(info->object, &tilemap_layer(map, 4)->objects[1]);
  EXPECT_EQ(info->layer, 4u);
  Body* ramp = tilemap_body(map, 1);
  EXPECT_TRUE(ramp->rotated);
  EXPECT_DOUBLE_EQ(ramp->angle, 20) << "Tiled turns clockwise with y down";
  EXPECT_FALSE(ramp->pivot_at_centre);
  EXPECT_DOUBLE_EQ(ramp->pivot_x, -10 + 560 * u);

  // The ground layer: each run of solid cells along a row is one body.
  const std::vector<uint32_t> cells = tw::level_layer(1);
  uint32_t runs = 0;
  for (uint32_t y = 0; y < tw::kLevelHeight; ++y)
    for (uint32_t x = 0; x < tw::kLevelWidth; ++x)
      runs += cells[y * tw::kLevelWidth + x] != 0 && (x == 0 || cells[y * tw::kLevelWidth + x - 1] == 0);
  const TilemapBodySettings solid{.collision_mask = 6, .friction = 0.2};
  EXPECT_EQ(tilemap_add_bodies(map, 2, &solid), runs);
  Body* floor = tilemap_body(map, 2 + runs - 1);  // the last: the bottom row's last run
  EXPECT_EQ(floor->collision_mask, 6);
  EXPECT_DOUBLE_EQ(floor->friction, 0.2);
  EXPECT_DOUBLE_EQ(floor->y, 20 - (14 * 16 + 8) * u);
  EXPECT_DOUBLE_EQ(floor->x + floor->w / 2, -10 + 80 * 16 * u) << "it reaches the map's right edge";
  const TilemapBodyInfo* tile = static_cast<const TilemapBodyInfo*>(floor->user);
  EXPECT_EQ(tile->object, nullptr);
  EXPECT_EQ(tile->gid, 1 + tw::kEarth);
  EXPECT_STREQ(tile->type, "ground");
  EXPECT_EQ(tilemap_find_property(tile->properties, "collides")->integer, 1);

  // The decoration: the bushes' own collision shape, one per bush, turned bushes too
  // (their shapes stand where the upright tile's would).
  EXPECT_EQ(tilemap_add_bodies(map, 3, nullptr), 8u);
  Body* stem = tilemap_body(map, tilemap_body_count(map) - 8);
  EXPECT_DOUBLE_EQ(stem->w, 12 * u);
  EXPECT_DOUBLE_EQ(stem->x, -10 + (30 * 16 + 2 + 6) * u);
  EXPECT_DOUBLE_EQ(stem->y, 20 - (12 * 16 - 2 + 8 + 4) * u) << "the decoration layer's offset counts";
  EXPECT_STREQ(static_cast<const TilemapBodyInfo*>(stem->user)->name, "stem");

  EXPECT_EQ(tilemap_add_bodies(map, 1, nullptr), 0u) << "a group makes none";
  EXPECT_EQ(tilemap_add_bodies(map, 99, nullptr), 0u);
  EXPECT_EQ(engine.bodies.count, bodies_before + tilemap_body_count(map));
  tilemap_destroy(map);
  EXPECT_EQ(engine.bodies.count, bodies_before) << "the map's bodies go with it";
}

TEST_F(TilemapTest, AnimatedTilesPlayByTheFrameStepAndJoinTheReplayChecksum) {
  const ReplayChecksum before = replay_take_checksum();
  write_tileset();
  vt::write_file(dir() + "/small.tmx", kSmallTmx);
  Tilemap* map = tilemap_load("small.tmx");
  ASSERT_NE(map, nullptr) << tilemap_error();
  EXPECT_EQ(tilemap_time(map), 0);
  EXPECT_EQ(map->gid_shown[5], 5u);
  frame(0.05);
  EXPECT_DOUBLE_EQ(tilemap_time(map), 0.05);
  EXPECT_EQ(map->gid_shown[5], 5u) << "the first frame lasts 100 ms";
  frame(0.1);
  EXPECT_EQ(map->gid_shown[5], 7u) << "the second, 300 ms";
  frame(0.3);
  EXPECT_EQ(map->gid_shown[5], 5u) << "round again after 400 ms";
  EXPECT_EQ(map->gid_shown[6], 6u) << "a tile that does not animate stays";
  const ReplayChecksum animated = replay_take_checksum();
  EXPECT_EQ(animated.count, before.count + 1) << "the map's clock is part of the checksum";
  tilemap_destroy(map);
  EXPECT_EQ(replay_take_checksum().count, before.count) << "and only while a map animates";
}

}  // namespace
