// Real maps: Tiled itself (run headless) converts the build's test level, written in every
// layer encoding, into its other forms (JSON maps, TMX written by Tiled, tilesets embedded,
// the tileset as JSON), and every form reads to the same map as the level we wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/tilemap.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"
#include "tests/support/tilemap_compare.h"
#include "tools/tilemap_writer.h"

namespace {

namespace tw = tilemap_writer;

class TiledFormsTest : public vt::EngineTest {
 protected:
  // Runs Tiled with these arguments in the run directory; false, with what it said, when
  // it fails or writes nothing.
  ::testing::AssertionResult tiled(const std::vector<std::string>& args, const std::string& target) {
    std::vector<std::string> argv = {VORLATH_TILED};
    argv.insert(argv.end(), args.begin(), args.end());
    const vt::GameRun run = vt::run_program(
        argv, dir(), 120, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir()});
    if (run.exit_code != 0 || !vt::file_exists(dir() + "/" + target))
      return ::testing::AssertionFailure() << "tiled " << args[0] << " " << target << ": "
                                           << vt::describe(run);
    return ::testing::AssertionSuccess();
  }
};

TEST_F(TiledFormsTest, EveryFormTiledWritesReadsToTheSameMap) {
  ASSERT_TRUE(tw::write_tileset_png(dir() + "/tiles.png"));
  vt::write_file(dir() + "/tiles.tsx", tw::tileset_tsx());
  ASSERT_TRUE(tiled({"--export-tileset", "json", "tiles.tsx", "tiles.tsj"}, "tiles.tsj"));
  vt::write_file(dir() + "/level.tmx", tw::level_tmx(tw::Encoding::kCsv));
  Tilemap* ours = tilemap_load("level.tmx");
  ASSERT_NE(ours, nullptr) << tilemap_error();

  std::vector<std::string> forms;
  for (tw::Encoding e : {tw::Encoding::kCsv, tw::Encoding::kBase64, tw::Encoding::kZlib,
                         tw::Encoding::kGzip, tw::Encoding::kZstd}) {
    const std::string base = std::string("level_") + tw::encoding_name(e);
    vt::write_file(dir() + "/" + base + ".tmx", tw::level_tmx(e));
    // Tiled keeps the layer encoding it read.
    ASSERT_TRUE(tiled({"--export-map", "json", base + ".tmx", base + ".tmj"}, base + ".tmj"));
    ASSERT_TRUE(tiled({"--export-map", "tmx", base + ".tmx", base + "_tiled.tmx"}, base + "_tiled.tmx"));
    ASSERT_TRUE(tiled({"--embed-tilesets", "--export-map", "json", base + ".tmx", base + "_embedded.tmj"},
                      base + "_embedded.tmj"));
    forms.insert(forms.end(), {base + ".tmj", base + "_tiled.tmx", base + "_embedded.tmj"});
  }
  // A map naming the JSON tileset, in both of Tiled's map forms.
  vt::write_file(dir() + "/level_tsj.tmx", tw::level_tmx(tw::Encoding::kZstd, "tiles.tsj"));
  ASSERT_TRUE(tiled({"--export-map", "json", "level_tsj.tmx", "level_tsj.tmj"}, "level_tsj.tmj"));
  ASSERT_TRUE(tiled({"--embed-tilesets", "--export-map", "tmx", "level_tsj.tmx", "level_tsj_embedded.tmx"},
                    "level_tsj_embedded.tmx"));
  forms.insert(forms.end(), {"level_tsj.tmx", "level_tsj.tmj", "level_tsj_embedded.tmx"});

  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    Tilemap* map = tilemap_load(form.c_str());
    ASSERT_NE(map, nullptr) << tilemap_error();
    vt::expect_same_map(ours, map);
    // The tileset as Tiled wrote it: its animation, solid tiles and the bush's shape.
    EXPECT_EQ(tilemap_tileset(map, 0)->tile_count, 32u);
    const TilemapProperties coin = tilemap_tile_properties(map, 1 + tw::kCoin);
    ASSERT_NE(tilemap_find_property(&coin, "points"), nullptr);
    EXPECT_EQ(tilemap_find_property(&coin, "points")->integer, 10);
    EXPECT_EQ(tilemap_add_bodies(map, 3, nullptr), 8u) << "the bushes' shapes";
    tilemap_destroy(map);
  }
  tilemap_destroy(ours);
}

}  // namespace
