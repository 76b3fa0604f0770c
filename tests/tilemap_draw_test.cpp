// Drawing tile maps. Headless (SDL's software renderer): every one of Tiled's eight flip
// combinations shows the tile's texels where Tiled puts them, and a map is drawn at its
// sprite layer, behind the sprites of that layer and in front of those behind it. On SDL's
// OpenGL renderers (Mesa's software OpenGL in an Xvfb server): each layer's tiles of one
// tileset go out as one geometry call, and the picture read back is exactly that of one
// copy per tile, scrolled, zoomed, with parallax, flips, animation, opacity and tint.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/tilemap.h"
#include "engine/scene/tilemap_internal.h"
#include "tests/support/harness.h"
#include "tests/support/xsession.h"
#include "tools/tilemap_writer.h"

// Mesa and the D-Bus library SDL's X11 driver loads keep a few allocations to the end of
// the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\n"
         "leak:libglapi\nleak:libX11\nleak:libSDL2\n";
}

namespace {

namespace tw = tilemap_writer;

class TilemapDrawTest : public vt::EngineTest {
 protected:
  // One world unit per window pixel, the world origin at the window's top-left corner.
  void pixel_camera() {
    camera_set_fit(1);
    camera_set_size(window_h());
    camera_set_x(window_w() / 2.0);
    camera_set_y(-window_h() / 2.0);
  }
};

// The tileset texel Tiled shows at (x, y) of a cell holding `local` with these flips:
// the diagonal flip swaps x and y first, then the horizontal and vertical flips mirror.
const uint8_t* expected_texel(const std::vector<uint8_t>& tileset, uint32_t local, uint32_t flips,
                              int x, int y) {
  const int last = tw::kTile - 1;
  if (flips & TILEMAP_FLIP_VERTICAL) y = last - y;
  if (flips & TILEMAP_FLIP_HORIZONTAL) x = last - x;
  if (flips & TILEMAP_FLIP_DIAGONAL) std::swap(x, y);
  const int tx = static_cast<int>(local % tw::kColumns) * tw::kTile + x;
  const int ty = static_cast<int>(local / tw::kColumns) * tw::kTile + y;
  return &tileset[(static_cast<size_t>(ty) * tw::kColumns * tw::kTile + tx) * 4];
}

TEST_F(TilemapDrawTest, EveryFlipShowsTheTexelsWhereTiledPutsThem) {
  ASSERT_TRUE(tw::write_tileset_png(dir() + "/tiles.png"));
  vt::write_file(dir() + "/tiles.tsx", tw::tileset_tsx());
  const uint32_t flips[8] = {0,
                             TILEMAP_FLIP_HORIZONTAL,
                             TILEMAP_FLIP_VERTICAL,
                             TILEMAP_FLIP_HORIZONTAL | TILEMAP_FLIP_VERTICAL,
                             TILEMAP_FLIP_DIAGONAL,
                             TILEMAP_FLIP_DIAGONAL | TILEMAP_FLIP_HORIZONTAL,
                             TILEMAP_FLIP_DIAGONAL | TILEMAP_FLIP_VERTICAL,
                             TILEMAP_FLIP_DIAGONAL | TILEMAP_FLIP_HORIZONTAL | TILEMAP_FLIP_VERTICAL};
  // Two rows: the arrow (see-through around it) and a tile opaque everywhere.
  const uint32_t locals[2] = {tw::kArrow, tw::kSky};
  std::string csv;
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 8; ++k)
      csv += std::to_string((1 + locals[row]) | flips[k]) + (row == 1 && k == 7 ? "" : ",");
  vt::write_file(dir() + "/flips.tmx",
                 "<map orientation=\"orthogonal\" width=\"8\" height=\"2\" tilewidth=\"16\" "
                 "tileheight=\"16\"><tileset firstgid=\"1\" source=\"tiles.tsx\"/>"
                 "<layer name=\"l\" width=\"8\" height=\"2\"><data encoding=\"csv\">" + csv +
                 "</data></layer></map>");
  Tilemap* map = tilemap_load("flips.tmx");
  ASSERT_NE(map, nullptr) << tilemap_error();
  tilemap_place(map, 0, 0, 16);
  pixel_camera();
  frame();
  const std::vector<uint8_t> tileset = tw::tileset_pixels();
  const vt::Rgba cleared = pixel(window_w() - 1, window_h() - 1);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE("row " + std::to_string(row) + ", flips " + std::to_string(flips[k] >> 29));
      int differ = 0;
      for (int y = 0; y < tw::kTile; ++y) {
        for (int x = 0; x < tw::kTile; ++x) {
          const uint8_t* t = expected_texel(tileset, locals[row], flips[k], x, y);
          const vt::Rgba got = pixel(k * tw::kTile + x, row * tw::kTile + y);
          // Opaque texels show as they are; clear ones leave the cleared frame.
          const vt::Rgba want = t[3] == 255 ? vt::Rgba{t[0], t[1], t[2], 255}
                                : t[3] == 0 ? cleared : got;
          differ += !(got == want);
        }
      }
      EXPECT_EQ(differ, 0);
    }
  }
  tilemap_destroy(map);
}

TEST_F(TilemapDrawTest, AMapIsDrawnAtItsSpriteLayerOnlyWhereItIsInView) {
  ASSERT_TRUE(tw::write_tileset_png(dir() + "/tiles.png"));
  vt::write_file(dir() + "/tiles.tsx", tw::tileset_tsx());
  vt::write_file(dir() + "/one.tmx",
                 "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"16\" tileheight=\"16\">"
                 "<tileset firstgid=\"1\" source=\"tiles.tsx\"/><layer name=\"l\" width=\"2\" height=\"1\">"
                 "<data encoding=\"csv\">1,1</data></layer></map>");
  Tilemap* map = tilemap_load("one.tmx");
  ASSERT_NE(map, nullptr) << tilemap_error();
  tilemap_place(map, 0, 0, 16);
  pixel_camera();
  std::vector<uint32_t> red(16 * 16, 0xFF0000FFu);
  Sprite* sprite = sprite_create(texture_from_pixels(16, 16, red.data(), 1), nullptr);
  sprite_set_rect(sprite, 8.0 / window_w(), 0, 16.0 / window_w(), 16.0 / window_h());
  const std::vector<uint8_t> tileset = tw::tileset_pixels();
  const uint8_t* t = &tileset[(8 * tw::kColumns * tw::kTile + 10) * 4];
  const vt::Rgba texel{t[0], t[1], t[2], 255};
  struct Case {
    uint8_t sprite_layer, map_layer;
    bool sprite_in_front;
  } cases[] = {{5, 5, true}, {5, 4, false}, {5, 6, true}, {0, 255, true}, {255, 0, false}};
  for (const Case& c : cases) {
    sprite->layer = c.sprite_layer;
    tilemap_set_draw_layer(map, c.map_layer);
    frame();
    EXPECT_EQ(pixel(10, 8), c.sprite_in_front ? (vt::Rgba{255, 0, 0, 255}) : texel)
        << int(c.sprite_layer) << " " << int(c.map_layer);
  }
  tilemap_set_visible(map, false);
  frame();
  EXPECT_EQ(pixel(4, 8), pixel(window_w() - 1, window_h() - 1)) << "a hidden map draws nothing";
  tilemap_set_visible(map, true);
  camera_set_x(window_w() / 2.0 + 1000);  // the map far out of view
  frame();
  uint64_t calls = 0, copies = 0;
  tilemap_last_draw_calls(&calls, &copies);
  EXPECT_EQ(calls + copies, 0u) << "nothing out of view is drawn";
  sprite_destroy(sprite);
  tilemap_destroy(map);
}

// ---- the OpenGL renderers ---------------------------------------------------------------------

constexpr int kWidth = 320, kHeight = 240;

// An SDL renderer of the given name drawing into a target texture, made the engine's
// renderer for the test, with a camera over it.
class GlCanvas {
 public:
  explicit GlCanvas(const char* name) {
    setenv("SDL_RENDER_DRIVER", name, 1);
    window_ = SDL_CreateWindow("maps", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window_) return;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || std::string(info.name) != name)
      return;
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                kWidth, kHeight);
    if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) return;
    engine.renderer = renderer_;
    engine.frame_w = kWidth;
    engine.frame_h = kHeight;
    engine.height_per_width = static_cast<double>(kHeight) / kWidth;
    ready_ = true;
  }
  ~GlCanvas() {
    engine.renderer = nullptr;
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  bool ready() const { return ready_; }

  // The camera: the world point at the middle and the world width the canvas spans.
  void look(double x, double y, double width) {
    engine.camera_centre_x = x;
    engine.camera_centre_y = y;
    engine.view_w = width;
    engine.view_h = width * kHeight / kWidth;
  }

  // The map drawn by the fast path or the plain one, read back.
  std::vector<uint32_t> draw(Tilemap* map, bool fast) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    tilemaps_set_fast(fast);
    tilemap_draw(map);
    tilemaps_set_fast(true);
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), kWidth * 4);
    return out;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  bool ready_ = false;
};

TEST(TilemapGlTest, OneGeometryCallPerTilesetAndLayerGivesThePictureOfOneCopyPerTile) {
  vt::XSession x(kWidth, kHeight, false);
  ASSERT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Keeps the OpenGL library loaded to the end of the process.
  static SDL_Window* keeper = SDL_CreateWindow("keeper", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  ASSERT_NE(keeper, nullptr) << SDL_GetError();
  const std::string folder = vt::make_temp_dir() + "/";
  ASSERT_TRUE(tw::write_level_files(folder));
  int compared = 0;
  for (const char* name : {"opengl", "opengles2"}) {
    SCOPED_TRACE(name);
    GlCanvas canvas(name);
    if (!canvas.ready()) {
      EXPECT_NE(std::string(name), "opengl") << "no OpenGL renderer: " << SDL_GetError();
      continue;
    }
    Tilemap* map = tilemap_load((folder + "level.tmx").c_str());
    ASSERT_NE(map, nullptr) << tilemap_error();
    tilemap_set_layer_visible(map, 5, true);  // the image layer too
    tilemap_place(map, 0, 0, 1);  // a tile is one world unit
    struct View {
      double x, y, width, seconds;
    } views[] = {
        {10, -7.5, 20, 0},        // one map pixel to one canvas pixel
        {13.37, -6.1, 20, 0.2},   // scrolled by a fraction of a pixel
        {30.2, -9.9, 10, 0.31},   // zoomed in twice
        {52.7, -5.55, 13.7, 0.5}, // an uneven zoom
        {70.5, -3.3, 31, 0.7},    // zoomed out, past the map's edges
    };
    for (const View& v : views) {
      SCOPED_TRACE(v.x);
      canvas.look(v.x, v.y, v.width);
      tilemaps_advance(v.seconds);
      const std::vector<uint32_t> plain = canvas.draw(map, false);
      uint64_t calls = 0, copies = 0;
      tilemap_last_draw_calls(&calls, &copies);
      EXPECT_EQ(calls, 0u);
      EXPECT_GT(copies, 100u);
      const std::vector<uint32_t> fast = canvas.draw(map, true);
      tilemap_last_draw_calls(&calls, &copies);
      EXPECT_LE(calls, 3u) << "one call per tile layer and tileset";
      EXPECT_LE(copies, 1u) << "the image layer alone is copied";
      int differ = 0, first = -1;
      for (size_t i = 0; i < fast.size(); ++i) {
        if (fast[i] != plain[i]) {
          if (first < 0) first = static_cast<int>(i);
          ++differ;
        }
      }
      EXPECT_EQ(differ, 0) << "first at (" << first % kWidth << ", " << first / kWidth << ")";
      int drawn = 0;
      for (uint32_t p : plain) drawn += p != 0;
      EXPECT_GT(drawn, kWidth * kHeight / 3);
    }
    // The pictures belong to this renderer: gone with it, loaded again for the next.
    std::vector<Texture*> pictures = map->tileset_textures;
    for (Texture* t : map->layer_textures)
      if (t && std::find(pictures.begin(), pictures.end(), t) == pictures.end()) pictures.push_back(t);
    tilemap_destroy(map);
    for (Texture* t : pictures) texture_destroy(t);
    ++compared;
  }
  EXPECT_GE(compared, 1);
  vt::remove_tree(folder);
}

}  // namespace
