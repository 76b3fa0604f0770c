// Tile maps: a map of 1,000 by 1,000 tiles (16 by 16 pixels) in three layers (a full one
// at the back, two a quarter full over it), scrolled across a 640 by 480 window one pixel
// right and one down a frame, drawn three ways side by side in one run:
//
//   map: the engine's tile map (one SDL_RenderGeometry call per layer and tileset);
//   sprites: one engine sprite per visible cell of every layer, placed by the game every
//     frame, as a game without tile maps would draw the level (on OpenGL the sprite pass
//     gathers runs of them into geometry calls itself; also shown copied one by one, as
//     the other renderers draw them);
//   one call: every visible quad of the three layers in a single SDL_RenderGeometry call
//     made by hand, the least the picture can cost.
//
// Each side is timed per frame in CPU time of the main thread, twice: the game's own work
// for it with the render pass (the engine's and the game's cost; goals: the map within
// 1.2 times the one call, at least 5 times faster than the sprites), and the same with
// SDL's flush of its queue into OpenGL, where Mesa's software OpenGL does the whole vertex
// stage on this thread (a cost a hardware driver leaves to the GPU). Presenting is left out. Loading the map
// from its CSV form and from its zlib form is reported in MB of file per second.
//
// Under an X server (DISPLAY set: run it under xvfb-run) the engine draws on SDL's OpenGL
// renderer; without one it runs headless on the software renderer, where the map draws a
// copy per tile. The run fails when the three sides' pictures of one place differ.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/tilemap.h"
#include "engine/scene/tilemap_internal.h"
#include "tools/tilemap_writer.h"

namespace {

namespace tw = tilemap_writer;

constexpr int kWindowW = 640, kWindowH = 480;
constexpr uint32_t kSide = 1000;
constexpr int kLayers = 3;
constexpr int kRounds = 3;
constexpr int kFrames = 150;  // frames per side and round
constexpr double kStep = 1.0 / 60;
constexpr int kCellsX = kWindowW / tw::kTile + 1, kCellsY = kWindowH / tw::kTile + 1;

uint64_t fake_now = 1;
constexpr uint64_t kFrequency = 6000000;
uint64_t fake_counter() { return fake_now; }
uint64_t fake_frequency() { return kFrequency; }

std::string run_dir;
Tilemap* map = nullptr;
Texture* tiles = nullptr;
bool opengl = false;
double file_bytes[2] = {0, 0};  // the CSV and zlib maps' sizes

// Where the view is: the map pixel at the window's top-left corner.
int scroll_x = 0, scroll_y = 0;

// One map pixel to one window pixel: the world unit is a pixel, y up, the map's top-left
// corner at the world origin.
void place_camera() {
  camera_set_fit(1);
  camera_set_size(kWindowH);
  camera_set_x(scroll_x + kWindowW / 2.0);
  camera_set_y(-(scroll_y + kWindowH / 2.0));
}

void next_place() {
  scroll_x = (scroll_x + 1) % (kSide * tw::kTile - kWindowW);
  scroll_y = (scroll_y + 1) % (kSide * tw::kTile - kWindowH);
  place_camera();
}

// ---- the sprites side ------------------------------------------------------------------------

std::vector<Sprite*> sprites;  // per layer, per visible cell

void make_sprites() {
  for (int l = 0; l < kLayers; ++l) {
    for (int i = 0; i < kCellsX * kCellsY; ++i) {
      Sprite* s = sprite_create(tiles, nullptr);
      s->layer = static_cast<uint8_t>(200 - l);  // the map's first layer at the back
      s->visible = false;
      sprites.push_back(s);
    }
  }
}

// Places every sprite on its cell for the view, showing the cell's tile.
void place_sprites() {
  const int first_col = scroll_x / tw::kTile, first_row = scroll_y / tw::kTile;
  const double fw = kWindowW, fh = kWindowH;
  for (int l = 0; l < kLayers; ++l) {
    for (int r = 0; r < kCellsY; ++r) {
      for (int c = 0; c < kCellsX; ++c) {
        Sprite* s = sprites[(static_cast<size_t>(l) * kCellsY + r) * kCellsX + c];
        const uint32_t gid = tilemap_tile(map, l + 0u, first_col + c, first_row + r) & TILEMAP_GID_MASK;
        s->visible = gid != 0;
        if (!gid) continue;
        const uint32_t local = gid - 1;
        s->source = TextureRegion{static_cast<int32_t>(local % tw::kColumns) * tw::kTile,
                                  static_cast<int32_t>(local / tw::kColumns) * tw::kTile, tw::kTile, tw::kTile};
        const int px = (first_col + c) * tw::kTile - scroll_x, py = (first_row + r) * tw::kTile - scroll_y;
        sprite_set_rect(s, px / fw, py / fh, tw::kTile / fw, tw::kTile / fh);
      }
    }
  }
}

void hide_sprites() {
  for (Sprite* s : sprites) s->visible = false;
}

// ---- the one-call side --------------------------------------------------------------------------

bool one_call_on = false;
std::vector<SDL_Vertex> vertices;
std::vector<int> indices;

// Every visible quad of every layer, back layer first, in one geometry call.
void draw_one_call(SDL_Window*, SDL_Renderer*) {
  if (!one_call_on) return;
  vertices.clear();
  const int first_col = scroll_x / tw::kTile, first_row = scroll_y / tw::kTile;
  const float tw_f = tw::kColumns * tw::kTile, th_f = tw::kRows * tw::kTile;
  const SDL_Color white{255, 255, 255, 255};
  for (int l = 0; l < kLayers; ++l) {
    for (int r = 0; r < kCellsY; ++r) {
      for (int c = 0; c < kCellsX; ++c) {
        const uint32_t gid = tilemap_tile(map, l + 0u, first_col + c, first_row + r) & TILEMAP_GID_MASK;
        if (!gid) continue;
        const uint32_t local = gid - 1;
        const float u0 = (local % tw::kColumns) * tw::kTile / tw_f, v0 = (local / tw::kColumns) * tw::kTile / th_f;
        const float u1 = u0 + tw::kTile / tw_f, v1 = v0 + tw::kTile / th_f;
        const float x0 = static_cast<float>((first_col + c) * tw::kTile - scroll_x);
        const float y0 = static_cast<float>((first_row + r) * tw::kTile - scroll_y);
        const float x1 = x0 + tw::kTile, y1 = y0 + tw::kTile;
        vertices.push_back(SDL_Vertex{{x0, y0}, white, {u0, v0}});
        vertices.push_back(SDL_Vertex{{x1, y0}, white, {u1, v0}});
        vertices.push_back(SDL_Vertex{{x0, y1}, white, {u0, v1}});
        vertices.push_back(SDL_Vertex{{x1, y1}, white, {u1, v1}});
      }
    }
  }
  const size_t quads = vertices.size() / 4;
  for (size_t q = indices.size() / 6; q < quads; ++q)
    for (int k : {0, 1, 2, 1, 2, 3}) indices.push_back(static_cast<int>(q * 4) + k);
  SDL_SetTextureColorMod(tiles->handle, 255, 255, 255);
  SDL_SetTextureAlphaMod(tiles->handle, 255);
  SDL_RenderGeometry(engine.renderer, tiles->handle, vertices.data(), static_cast<int>(vertices.size()),
                     indices.data(), static_cast<int>(quads * 6));
}

// ---- the sides ------------------------------------------------------------------------------------

enum class Side { kMap, kSprites, kSpritesCopied, kOneCall };

void use_side(Side side) {
  tilemap_set_visible(map, side == Side::kMap);
  one_call_on = side == Side::kOneCall;
  render_set_batching(side != Side::kSpritesCopied);
  if (side != Side::kSprites && side != Side::kSpritesCopied) hide_sprites();
}

// One frame of a side. Timed: the game's work for it (the sprites' placing) and the render
// pass, which leaves the drawing queued in SDL; with `flushed`, also SDL's flush of its
// queue into OpenGL, where the driver takes in the vertices (Mesa's software OpenGL does
// their whole vertex stage on this thread). Presenting the picture is not timed.
void frame(benchmark::State& state, Side side, bool flushed) {
  next_place();
  camera_update();
  if (side == Side::kSprites || side == Side::kSpritesCopied) place_sprites();
  SDL_SetRenderDrawColor(engine.renderer, 0, 0, 0, 255);
  SDL_RenderClear(engine.renderer);
  engine_draw_sprites();
  draw_one_call(engine.window, engine.renderer);
  if (flushed) SDL_RenderFlush(engine.renderer);
  state.PauseTiming();
  SDL_RenderPresent(engine.renderer);
  state.ResumeTiming();
}

void run_side(benchmark::State& state, Side side) {
  use_side(side);
  for (auto _ : state) frame(state, side, state.range(0) != 0);
}
void BM_Map(benchmark::State& state) { run_side(state, Side::kMap); }
void BM_Sprites(benchmark::State& state) { run_side(state, Side::kSprites); }
void BM_SpritesCopied(benchmark::State& state) {
  run_side(state, Side::kSpritesCopied);
  render_set_batching(true);
}
void BM_OneCall(benchmark::State& state) { run_side(state, Side::kOneCall); }

void load(benchmark::State& state, const char* name, int which) {
  for (auto _ : state) {
    Tilemap* m = tilemap_load(name);
    if (!m) {
      state.SkipWithError(tilemap_error());
      return;
    }
    tilemap_destroy(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes[which]));
}
void BM_LoadCsv(benchmark::State& state) { load(state, "big_csv.tmx", 0); }
void BM_LoadZlib(benchmark::State& state) { load(state, "big_zlib.tmx", 1); }

// The picture of one side at the view as it is, read back.
std::vector<uint32_t> picture_of(Side side) {
  SDL_SetRenderDrawColor(engine.renderer, 0, 0, 0, 255);
  SDL_RenderClear(engine.renderer);
  if (side == Side::kMap) {
    tilemap_draw(map);
  } else if (side == Side::kSprites) {
    tilemap_set_visible(map, false);  // the sprite pass draws the maps too
    place_sprites();
    engine_draw_sprites();
    hide_sprites();
    tilemap_set_visible(map, true);
  } else {
    one_call_on = true;
    draw_one_call(nullptr, engine.renderer);
    one_call_on = false;
  }
  std::vector<uint32_t> out(static_cast<size_t>(engine.frame_w) * engine.frame_h);
  SDL_RenderReadPixels(engine.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), engine.frame_w * 4);
  return out;
}

bool pictures_agree() {
  for (int place = 0; place < 3; ++place) {
    scroll_x = 1234 + place * 4321;
    scroll_y = 777 + place * 3333;
    place_camera();
    tilemap_set_visible(map, false);
    fake_now += static_cast<uint64_t>(kFrequency * kStep);
    engine_frame();  // the camera as placed
    tilemap_set_visible(map, true);
    const std::vector<uint32_t> m = picture_of(Side::kMap), s = picture_of(Side::kSprites),
                                o = picture_of(Side::kOneCall);
    int sprites_differ = 0, one_call_differ = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] != s[i] && sprites_differ == 0)
        printf("  first difference at (%zu, %zu): map %08x, sprites %08x\n", i % engine.frame_w,
               i / engine.frame_w, m[i], s[i]);
      sprites_differ += m[i] != s[i];
      one_call_differ += m[i] != o[i];
    }
    printf("view at (%d, %d): map vs sprites: %d pixels differ; map vs one call: %d\n", scroll_x,
           scroll_y, sprites_differ, one_call_differ);
    // The software renderer copies tiles, which the hand-made geometry does not repeat.
    if (sprites_differ != 0 || (opengl && one_call_differ != 0)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  opengl = getenv("DISPLAY") != nullptr;
  if (opengl) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL queues what is drawn until a flush (a named driver otherwise sends every call to
    // OpenGL at once), so the render pass and the driver's part are timed apart.
    setenv("SDL_RENDER_BATCHING", "1", 1);
  } else {
    bench::use_headless_sdl();
  }
  run_dir = bench::make_scratch_dir("tilemap-bench", "0 640 480 0 1 1.000000");
  if (run_dir.empty() || chdir(run_dir.c_str()) != 0) return 2;
  if (!tw::write_tileset_png("tiles.png") || !tw::write_text("tiles.tsx", tw::tileset_tsx())) return 2;
  const std::string csv = tw::big_tmx(kSide, kSide, kLayers, tw::Encoding::kCsv);
  const std::string zlib = tw::big_tmx(kSide, kSide, kLayers, tw::Encoding::kZlib);
  if (!tw::write_text("big_csv.tmx", csv) || !tw::write_text("big_zlib.tmx", zlib)) return 2;
  file_bytes[0] = static_cast<double>(csv.size());
  file_bytes[1] = static_cast<double>(zlib.size());

  engine_set_seams(EngineSeams{fake_counter, fake_frequency, bench::focused_window_flags, nullptr, nullptr});
  engine_init("tilemap bench");
  engine_set_collect_interval(1e12);
  engine_set_hook_after_sprites(draw_one_call);
  SDL_RendererInfo info;
  SDL_GetRendererInfo(engine.renderer, &info);
  if (opengl && strcmp(info.name, "opengl") != 0) {
    fprintf(stderr, "error: SDL made no OpenGL renderer on DISPLAY %s\n", getenv("DISPLAY"));
    return 2;
  }
  printf("renderer: %s, window %dx%d; map %ux%u tiles, %d layers; CSV %.1f MB, zlib %.1f MB\n",
         info.name, engine.frame_w, engine.frame_h, kSide, kSide, kLayers, file_bytes[0] / 1e6,
         file_bytes[1] / 1e6);
  map = tilemap_load("big_csv.tmx");
  if (!map) {
    fprintf(stderr, "error: %s\n", tilemap_error());
    return 2;
  }
  tilemap_place(map, 0, 0, tw::kTile);
  tiles = texture_from_image("tiles.png");
  texture_keep(tiles);
  make_sprites();

  if (!pictures_agree()) {
    fprintf(stderr, "error: the sides draw different pictures\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  for (int round = 0; round < kRounds; ++round) {
    benchmark::ClearRegisteredBenchmarks();
    // A fixed count of frames: presenting is not timed, so a time limit would run long.
    for (int flushed : {0, 1}) {
      benchmark::RegisterBenchmark("BM_Map", BM_Map)->Arg(flushed)->Iterations(kFrames)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_Sprites", BM_Sprites)->Arg(flushed)->Iterations(kFrames)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_SpritesCopied", BM_SpritesCopied)->Arg(flushed)
          ->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_OneCall", BM_OneCall)->Arg(flushed)->Iterations(kFrames)
          ->Unit(benchmark::kMicrosecond);
    }
    if (round == 0) {
      benchmark::RegisterBenchmark("BM_LoadCsv", BM_LoadCsv)->Iterations(5)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_LoadZlib", BM_LoadZlib)->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  const bench::RatioReporter::Best* lc = reporter.find("BM_LoadCsv");
  const bench::RatioReporter::Best* lz = reporter.find("BM_LoadZlib");
  printf("\nFastest of %d rounds (%s renderer; CPU of the main thread per frame)\n", kRounds, info.name);
  for (const char* arg : {"0", "1"}) {
    const bench::RatioReporter::Best* m = reporter.find(std::string("BM_Map/") + arg);
    const bench::RatioReporter::Best* s = reporter.find(std::string("BM_Sprites/") + arg);
    const bench::RatioReporter::Best* c = reporter.find(std::string("BM_SpritesCopied/") + arg);
    const bench::RatioReporter::Best* o = reporter.find(std::string("BM_OneCall/") + arg);
    if (!m || !s || !c || !o) continue;
    printf("  %s: map %.1f us, sprites %.1f us (copied one by one %.1f us), one call %.1f us | map / "
           "one call %.2f%s, sprites / map %.2f (copied %.2f)%s\n",
           arg[0] == '0' ? "game and render pass" : "with the flush into OpenGL", m->cpu, s->cpu,
           c->cpu, o->cpu, m->cpu / o->cpu, arg[0] == '0' ? " (goal <= 1.2)" : "", s->cpu / m->cpu,
           c->cpu / m->cpu, arg[0] == '0' ? " (goal >= 5)" : "");
  }
  if (lc && lz) {
    printf("  loading (CPU time; wall time in brackets): CSV %.1f MB/s, %.0f ms (%.0f ms); zlib %.1f "
           "MB/s, %.0f ms (%.0f ms)\n", file_bytes[0] / 1e3 / lc->cpu, lc->cpu, lc->real,
           file_bytes[1] / 1e3 / lz->cpu, lz->cpu, lz->real);
  }
  benchmark::Shutdown();
  for (Sprite* sp : sprites) sprite_destroy(sp);
  tilemap_destroy(map);
  texture_release(tiles);
  bench::take_down(run_dir);
  return 0;
}
