// The sprite render pass against a plain SDL loop that issues the same draw calls on
// the same renderer: engine_frame with N sprites (filled, outlined, textured, keep-aspect
// with bars, a tenth of them hover-enabled, spread over all 256 layers) versus the calls
// worked out in advance and replayed. Runs headless (dummy video driver, software
// renderer); the two loops are interleaved over several rounds and the fastest round of
// each is compared.
//
// Two measurements: drawing into the window, where SDL filling pixels is most of the
// time, and drawing into a 1 by 1 target texture, where every call is clipped and costs
// SDL almost nothing, so that the engine's own per-sprite work shows. Both sides must
// draw the same picture; if they do not, the run fails and prints no ratio.
//
// Then, when an X display is there (run it under xvfb-run, or on a desktop), the same
// engine in a 1280 by 720 window on SDL's OpenGL renderer draws 1,000, 10,000 and 50,000
// sprites of one texture side by side: engine_frame (and engine_frame with its batches sent
// through SDL_RenderGeometry, as before the engine had a vertex buffer of its own), a plain
// loop of SDL_RenderCopyEx calls, and one SDL_RenderGeometry call with every quad made in
// advance;
// and, after each count, the same sprites drawn by SFML 2.5 (a vertex array, and an
// sf::Sprite each) and LÖVE 11.4 (a SpriteBatch) in processes of their own
// (bench/sprite_peers.h), when they were found at build time. CPU time is the whole
// process's, so the OpenGL driver's own threads count. Every side runs as a real program
// runs it: SDL chooses the renderer and batches its own calls, as in the game; the same
// three ways are measured once more with the driver named (SDL_RENDER_DRIVER=opengl),
// where SDL leaves its batching off. The engine's three pictures must be the same, and the
// peers' the same within 1%, or the run fails. `--benchmark_filter=Gl` runs the OpenGL
// part alone; VORLATH_BENCH_NO_PEERS=1 leaves the peers out.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sprite_peers.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"

namespace {

constexpr int kWindowW = 640, kWindowH = 480;
constexpr int kRounds = 10;
const int64_t kWindowCounts[] = {1000, 10000, 50000};
const int64_t kClippedCounts[] = {1000, 10000, 100000};

std::string run_dir;

// ---- the scene ----------------------------------------------------------------

std::vector<Texture*> textures;

void make_textures() {
  const uint32_t wide[2] = {0xFF8000FF, 0x0080FFFF};  // RGBA8888, 2 by 1
  const uint32_t tall[2] = {0x20C020FF, 0xC0C0C0FF};  // 1 by 2
  const uint32_t dot[1] = {0xFFFFFF80};
  textures = {texture_from_pixels(2, 1, wide, 1), texture_from_pixels(1, 2, tall, 1),
              texture_from_pixels(1, 1, dot, 1), texture_from_text("Level 7", 0xFFFFFFFF),
              texture_from_text("5.0", 0xFF4040FF), texture_from_text("Resume", 0xFFC0C0C0)};
}

Colour rgba(uint32_t v) { return colour_from_value(v); }

// Sprites of five looks, sizes of 0.5% to 3% of the window, on random layers, added
// until there are n. The sequence is fixed, so the scene of N sprites is always the
// first N of it and a larger scene grows out of a smaller one.
void grow_sprites(int64_t n) {
  static std::mt19937 rng(42);
  std::uniform_real_distribution<double> pos(0.0, 0.97), size(0.005, 0.03);
  for (int64_t i = static_cast<int64_t>(engine.sprites.count); i < n; ++i) {
    Sprite* s = sprite_create(nullptr, nullptr);
    sprite_set_rect(s, pos(rng), pos(rng), size(rng), size(rng));
    s->layer = static_cast<uint8_t>(rng() % 256);
    switch (i % 5) {
      case 0:  // filled
        s->fill = rgba(0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF));
        break;
      case 1:  // outlined
        s->outline = rgba(0xFFFFFFFF);
        break;
      case 2:  // a pixel texture kept at its aspect, with bars
        s->texture = textures[rng() % 3];
        s->bar_colour = rgba(0xFF202020);
        s->tint = rgba(0xC0FFFFFF);
        break;
      case 3:  // a text texture with a frame around it
        s->texture = textures[3 + rng() % 3];
        s->texture_outline = rgba(0xFF00FFFF);
        break;
      case 4:  // a button: fill, outline and a hover look
        s->fill = rgba(0xFF404040);
        s->outline = rgba(0xFF808080);
        s->hover_fill = rgba(0xFF606060);
        s->hover_outline = rgba(0xFFFFFFFF);
        s->hover_texture = textures[0];
        break;
    }
    if (i % 10 == 0) s->hover_enabled = true;
    if (i % 7 == 0) s->aspect_correct = true;
  }
}

// ---- the same calls, worked out in advance ----------------------------------------

struct Op {
  enum Kind { kFill, kFrame, kTint, kCopy } kind;
  SDL_Rect rect;
  Colour colour;
  SDL_Texture* texture;
};

int32_t px(double v) { return static_cast<int32_t>(round_half_away(v)); }

// The calls the render pass makes for one upright sprite.
void record(const Sprite* s, std::vector<Op>& ops) {
  const double fw = engine.frame_w, fh = engine.frame_h, hpw = engine.height_per_width;
  double x = s->x, w = s->w;
  if (s->aspect_correct) {
    x = 0.5 + hpw * (x - 0.5);
    w = w * hpw;
  }
  const bool hovered = s->hover_enabled && sprite_hit(s, engine.mouse_x, engine.mouse_y);
  Texture* t = hovered && s->hover_texture ? s->hover_texture : s->texture;
  const Colour tint = hovered ? s->hover_tint : s->tint;
  const Colour fill = hovered ? s->hover_fill : s->fill;
  const Colour frame = hovered ? s->hover_texture_outline : s->texture_outline;
  const Colour outline = hovered ? s->hover_outline : s->outline;
  if (t && t->handle) ops.push_back({Op::kTint, {}, tint, t->handle});
  const SDL_Rect r{px(x * fw), px(s->y * fh), px(w * fw), px(s->h * fh)};
  SDL_Rect tr = r;
  if (fill.a) ops.push_back({Op::kFill, r, fill, nullptr});
  if (t && s->keep_aspect) {
    const int32_t nw = px(r.h * t->aspect_ratio);
    if (nw < r.w) {
      const int32_t side = (r.w - nw) / 2;
      if (s->bar_colour.a && side > 0) {
        ops.push_back({Op::kFill, {r.x, r.y, side, r.h}, s->bar_colour, nullptr});
        ops.push_back({Op::kFill, {r.x + r.w - side, r.y, side, r.h}, s->bar_colour, nullptr});
      }
      tr.x = r.x + side;
      tr.w = nw;
    } else if (const int32_t nh = px(r.w / t->aspect_ratio); nh < r.h) {
      const int32_t side = (r.h - nh) / 2;
      if (s->bar_colour.a && side > 0) {
        ops.push_back({Op::kFill, {r.x, r.y, r.w, side}, s->bar_colour, nullptr});
        ops.push_back({Op::kFill, {r.x, r.y + r.h - side, r.w, side}, s->bar_colour, nullptr});
      }
      tr.y = r.y + side;
      tr.h = nh;
    }
  }
  if (t && t->handle) ops.push_back({Op::kCopy, tr, {}, t->handle});
  if (t && frame.a) ops.push_back({Op::kFrame, tr, frame, nullptr});
  if (outline.a) ops.push_back({Op::kFrame, r, outline, nullptr});
}

std::vector<Op> record_all() {
  std::vector<const Sprite*> order;
  for (uint64_t i = 0; i < engine.sprites.count; ++i)
    order.push_back(ptrlist_at<Sprite>(engine.sprites, i));
  std::stable_sort(order.begin(), order.end(),
                   [](const Sprite* a, const Sprite* b) { return a->layer > b->layer; });
  std::vector<Op> ops;
  for (const Sprite* s : order) record(s, ops);
  return ops;
}

// One frame of the plain loop: the platform reads engine_frame makes, the clear,
// the recorded calls and the present.
void plain_frame(const std::vector<Op>& ops) {
  SDL_Renderer* r = engine.renderer;
  benchmark::DoNotOptimize(SDL_GetPerformanceCounter());
  benchmark::DoNotOptimize(bench::focused_window_flags(engine.window));
  int w = 0, h = 0;
  SDL_GetWindowSize(engine.window, &w, &h);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  SDL_GetMouseState(&w, &h);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kFill:
        SDL_SetRenderDrawColor(r, op.colour.r, op.colour.g, op.colour.b, op.colour.a);
        SDL_RenderFillRect(r, &op.rect);
        break;
      case Op::kFrame:
        SDL_SetRenderDrawColor(r, op.colour.r, op.colour.g, op.colour.b, op.colour.a);
        SDL_RenderDrawRect(r, &op.rect);
        break;
      case Op::kTint:
        SDL_SetTextureAlphaMod(op.texture, op.colour.a);
        SDL_SetTextureColorMod(op.texture, op.colour.r, op.colour.g, op.colour.b);
        break;
      case Op::kCopy:
        SDL_RenderCopy(r, op.texture, nullptr, &op.rect);
        break;
    }
  }
  SDL_RenderPresent(r);
}

// The pixels of the renderer's current target.
std::vector<uint32_t> read_back(int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  SDL_RenderReadPixels(engine.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4);
  return out;
}

// The 1 by 1 target that clips every call, made once.
SDL_Texture* clip_target() {
  static SDL_Texture* target = SDL_CreateTexture(engine.renderer, SDL_PIXELFORMAT_RGBA8888,
                                                 SDL_TEXTUREACCESS_TARGET, 1, 1);
  return target;
}

// Draws into the 1 by 1 target while it lives, into the window again after.
struct Clipped {
  Clipped() { SDL_SetRenderTarget(engine.renderer, clip_target()); }
  ~Clipped() { SDL_SetRenderTarget(engine.renderer, nullptr); }
};

// Set when the two sides stopped drawing the same picture; the run then fails.
bool sides_differ = false;

// The scene of N sprites and the calls it takes.
int64_t scene_n = -1;
std::vector<Op> scene_ops;

// Draws one frame each way and compares the pictures of the current target.
void compare_sides(int64_t n, int w, int h, const char* where) {
  engine_frame();
  const std::vector<uint32_t> by_engine = read_back(w, h);
  plain_frame(scene_ops);
  if (read_back(w, h) == by_engine) return;
  fprintf(stderr, "error: the plain loop draws a different picture for N = %lld (%s)\n",
          static_cast<long long>(n), where);
  sides_differ = true;
}

// Makes the scene of N sprites, with the mouse over the middle of the window; the first call
// for each N checks that both loops draw the same picture, in the window and clipped.

void use_scene(int64_t n) {
  if (scene_n == n) return;
  grow_sprites(n);
  SDL_WarpMouseInWindow(engine.window, kWindowW / 2, kWindowH / 2);
  engine_frame();  // measures the window and the mouse
  scene_ops = record_all();
  scene_n = n;
  compare_sides(n, engine.frame_w, engine.frame_h, "window");
  Clipped clipped;
  compare_sides(n, 1, 1, "1 by 1 target");
}

bool ready(benchmark::State& state) {
  use_scene(state.range(0));
  if (!sides_differ) return true;
  state.SkipWithError("the two sides draw different pictures");
  return false;
}

void BM_EngineFrame(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) engine_frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainSdlLoop(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) plain_frame(scene_ops);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EngineFrameClipped(benchmark::State& state) {
  if (!ready(state)) return;
  Clipped clipped;
  for (auto _ : state) engine_frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainSdlLoopClipped(benchmark::State& state) {
  if (!ready(state)) return;
  Clipped clipped;
  for (auto _ : state) plain_frame(scene_ops);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- many sprites of one texture on OpenGL, beside SFML and LÖVE -------------------------

constexpr int kGlRounds = 5;
constexpr int kGlW = 1280, kGlH = 720;
const int64_t kGlCounts[] = {1000, 10000, 50000};

Texture* gl_texture = nullptr;
std::vector<uint8_t> gl_texture_bytes;  // its bytes R, G, B, A, for the peers
std::vector<SDL_Rect> gl_rects;       // the sprites' pixel rectangles, in drawing order
std::vector<SDL_Vertex> gl_vertices;  // the same as quads, for the one call
std::vector<int> gl_indices;
int64_t gl_n = -1;
std::vector<uint32_t> engine_picture;  // read back before the engine's frame presents

// The two ways a program can have SDL's renderer: as the game does (SDL chooses the
// renderer and batches its own draw calls, its default then), and with the driver named
// (SDL_RENDER_DRIVER=opengl), where SDL turns its batching off unless told otherwise.
enum GlSetting { kAsTheGame, kDriverNamed };
GlSetting gl_setting = kAsTheGame;
const char* const kSettingPrefix[] = {"BM_Gl", "BM_GlNamed"};

// A 16 by 16 texture with a texel pattern, so that any misplaced texel shows.
Texture* make_gl_texture() {
  std::vector<uint32_t> pixels(16 * 16);
  gl_texture_bytes.clear();
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = ((i * 2654435761u) & 0xFFFFFF00u) | 0xFF;
    for (int shift : {24, 16, 8, 0}) gl_texture_bytes.push_back(static_cast<uint8_t>(pixels[i] >> shift));
  }
  return texture_from_pixels(16, 16, pixels.data(), 1);
}

// N upright sprites of the one texture, 4 to 16 pixels a side, all over the window.
void make_gl_scene(int64_t n) {
  while (engine.sprites.count) sprite_destroy(ptrlist_at<Sprite>(engine.sprites, 0));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, kGlW - 16), y(0, kGlH - 16), side(4, 16);
  gl_rects.clear();
  gl_vertices.clear();
  gl_indices.clear();
  for (int64_t i = 0; i < n; ++i) {
    const SDL_Rect r{x(rng), y(rng), side(rng), side(rng)};
    Sprite* s = sprite_create(gl_texture, nullptr);
    sprite_set_rect(s, static_cast<double>(r.x) / kGlW, static_cast<double>(r.y) / kGlH,
                    static_cast<double>(r.w) / kGlW, static_cast<double>(r.h) / kGlH);
    s->keep_aspect = false;
    gl_rects.push_back(r);
    const float l = static_cast<float>(r.x), t = static_cast<float>(r.y);
    const float rr = l + static_cast<float>(r.w), b = t + static_cast<float>(r.h);
    const SDL_Color white{255, 255, 255, 255};
    const int first = static_cast<int>(gl_vertices.size());
    gl_vertices.push_back(SDL_Vertex{{l, t}, white, {0, 0}});
    gl_vertices.push_back(SDL_Vertex{{rr, t}, white, {1, 0}});
    gl_vertices.push_back(SDL_Vertex{{l, b}, white, {0, 1}});
    gl_vertices.push_back(SDL_Vertex{{rr, b}, white, {1, 1}});
    for (int corner : {0, 1, 2, 1, 2, 3}) gl_indices.push_back(first + corner);
  }
}

// The platform reads engine_frame makes, and the clear, before a plain side draws.
void gl_frame_start() {
  benchmark::DoNotOptimize(SDL_GetPerformanceCounter());
  benchmark::DoNotOptimize(bench::focused_window_flags(engine.window));
  int w = 0, h = 0;
  SDL_GetWindowSize(engine.window, &w, &h);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  SDL_GetMouseState(&w, &h);
  SDL_SetRenderDrawColor(engine.renderer, 0, 0, 0, 0);
  SDL_RenderClear(engine.renderer);
}

void gl_draw_loop() {
  SDL_SetTextureAlphaMod(gl_texture->handle, 255);
  SDL_SetTextureColorMod(gl_texture->handle, 255, 255, 255);
  for (const SDL_Rect& r : gl_rects)
    SDL_RenderCopyEx(engine.renderer, gl_texture->handle, nullptr, &r, 0, nullptr, SDL_FLIP_NONE);
}

void gl_draw_one_call() {
  SDL_RenderGeometry(engine.renderer, gl_texture->handle, gl_vertices.data(),
                     static_cast<int>(gl_vertices.size()), gl_indices.data(),
                     static_cast<int>(gl_indices.size()));
}

void read_engine_picture(SDL_Window*, SDL_Renderer*) {
  engine_picture = read_back(kGlW, kGlH);
}

// Makes the scene of N sprites and checks once that the three ways draw one picture.
bool gl_ready(benchmark::State& state) {
  const int64_t n = state.range(0);
  if (gl_n != n) {
    make_gl_scene(n);
    gl_n = n;
    engine_set_hook_after_sprites(read_engine_picture);
    engine_frame();
    engine_set_hook_after_sprites(nullptr);
    gl_frame_start();
    gl_draw_loop();
    const std::vector<uint32_t> by_loop = read_back(kGlW, kGlH);
    SDL_RenderPresent(engine.renderer);
    gl_frame_start();
    gl_draw_one_call();
    const std::vector<uint32_t> by_one_call = read_back(kGlW, kGlH);
    SDL_RenderPresent(engine.renderer);
    if (engine_picture != by_loop || engine_picture != by_one_call) {
      fprintf(stderr, "error: the three ways draw different pictures for N = %lld on OpenGL "
                      "(engine %s the loop, engine %s the one call)\n",
              static_cast<long long>(n), engine_picture == by_loop ? "matches" : "differs from",
              engine_picture == by_one_call ? "matches" : "differs from");
      sides_differ = true;
    }
  }
  if (!sides_differ) return true;
  state.SkipWithError("the three ways draw different pictures");
  return false;
}

void BM_GlEngineFrame(benchmark::State& state) {
  if (!gl_ready(state)) return;
  for (auto _ : state) engine_frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The engine as it was before its own vertex buffer: batches through SDL_RenderGeometry.
void BM_GlEngineGeometryBatches(benchmark::State& state) {
  if (!gl_ready(state)) return;
  render_set_own_vertex_buffer(false);
  for (auto _ : state) engine_frame();
  render_set_own_vertex_buffer(true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GlCopyExLoop(benchmark::State& state) {
  if (!gl_ready(state)) return;
  for (auto _ : state) {
    gl_frame_start();
    gl_draw_loop();
    SDL_RenderPresent(engine.renderer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GlOneGeometryCall(benchmark::State& state) {
  if (!gl_ready(state)) return;
  for (auto _ : state) {
    gl_frame_start();
    gl_draw_one_call();
    SDL_RenderPresent(engine.renderer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Brings the engine up again in a 1280 by 720 X window with the renderer of the setting;
// false (and why) when there is no display or no OpenGL renderer.
bool bring_up_on_opengl(GlSetting setting) {
  if (!getenv("DISPLAY")) {
    printf("\nOpenGL: skipped, no X display (run under xvfb-run for the OpenGL figures)\n");
    return false;
  }
  gl_setting = setting;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("SDL_RENDER_BATCHING");
  if (setting == kAsTheGame)
    unsetenv("SDL_RENDER_DRIVER");
  else
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
  std::ofstream("settings.txt") << "0 " << kGlW << ' ' << kGlH << " 0 1 1.000000\n";
  engine_init("render bench");
  engine_set_collect_interval(1e12);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(engine.renderer, &info) != 0 ||
      (strcmp(info.name, "opengl") != 0 && strcmp(info.name, "opengles2") != 0)) {
    printf("\nOpenGL: skipped, SDL made no OpenGL renderer\n");
    return false;
  }
  printf("\nOpenGL, %s: renderer %s, window %dx%d\n",
         setting == kAsTheGame ? "as the game runs (SDL chooses the renderer, its batching on)"
                               : "SDL_RENDER_DRIVER=opengl named (SDL's batching off)",
         info.name, engine.frame_w, engine.frame_h);
  gl_texture = make_gl_texture();
  gl_n = -1;
  return gl_texture != nullptr;
}

// The peers' figures per N (runs in order), and whether their pictures agreed.
struct PeerFigures {
  const char* name;
  std::vector<bench::PeerResult> runs[3];
};

bench::PeerResult engine_summary() {
  return bench::summarise_picture(reinterpret_cast<const uint8_t*>(engine_picture.data()),
                                  engine_picture.size());
}

// Runs every peer found at build time on the current scene; false when one drew a
// different picture.
bool run_peers(int index, std::vector<PeerFigures>& peers) {
  std::vector<SDL_Rect> rects = gl_rects;
  std::vector<bench::PeerRect> peer_rects;
  for (const SDL_Rect& r : rects) peer_rects.push_back({r.x, r.y, r.w, r.h});
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return false;
  if (!bench::write_peer_scene(cwd, kGlW, kGlH, peer_rects, gl_texture_bytes)) return false;
  const bench::PeerResult ours = engine_summary();
  const std::string frames = gl_n > 20000 ? "40" : "100";
  bool agree = true;
  for (PeerFigures& peer : peers) {
    std::string command;
    if (strncmp(peer.name, "SFML", 4) == 0) {
      command = std::string("'/proc/") + std::to_string(getpid()) + "/exe' --sfml-peer " +
                (strcmp(peer.name, "SFML vertex array") == 0 ? "array" : "sprites") + " '" +
                cwd + "' " + frames + " 2>/dev/null";
    } else {
#ifdef VORLATH_LOVE
      command = std::string("cd '") + VORLATH_SOURCE_DIR + "/bench/love_sprites' && SCENE='" +
                cwd + "' FRAMES=" + frames + " WIDTH=" + std::to_string(kGlW) + " HEIGHT=" +
                std::to_string(kGlH) + " '" + VORLATH_LOVE + "' . 2>/dev/null";
#endif
    }
    const bench::PeerResult result = bench::run_peer_command(command);
    if (result.ms < 0) {
      fprintf(stderr, "error: %s did not run for N = %lld\n", peer.name,
              static_cast<long long>(gl_n));
      agree = false;
      continue;
    }
    if (!bench::peer_agrees(result, ours)) {
      fprintf(stderr, "error: %s draws another picture for N = %lld (lit %ld, sums %.0f %.0f "
                      "%.0f; the engine's lit %ld, sums %.0f %.0f %.0f)\n",
              peer.name, static_cast<long long>(gl_n), result.lit, result.r, result.g,
              result.b, ours.lit, ours.r, ours.g, ours.b);
      agree = false;
    }
    peer.runs[index].push_back(result);
  }
  return agree;
}

// Runs the three ways, interleaved over the rounds, and prints their figures; in the
// game's setting the peers too, their runs between the engine's rounds. False when the
// pictures differ.
bool run_opengl(bench::RatioReporter& reporter, std::vector<PeerFigures>& peers) {
  const char* prefix = kSettingPrefix[gl_setting];
  for (int i = 0; i < 3; ++i) {
    const int64_t n = kGlCounts[i];
    benchmark::ClearRegisteredBenchmarks();
    for (int round = 0; round < kGlRounds; ++round) {
      struct Way {
        const char* name;
        void (*fn)(benchmark::State&);
      };
      for (const Way& way : {Way{"EngineFrame", BM_GlEngineFrame},
                             Way{"EngineGeometryBatches", BM_GlEngineGeometryBatches},
                             Way{"CopyExLoop", BM_GlCopyExLoop},
                             Way{"OneGeometryCall", BM_GlOneGeometryCall}})
        benchmark::RegisterBenchmark((std::string(prefix) + way.name).c_str(), way.fn)
            ->Arg(n)->MinTime(0.2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (sides_differ) return false;
    // The peers draw the scene the engine just drew (none when a filter left it out).
    if (gl_setting == kAsTheGame && gl_n == n && !getenv("VORLATH_BENCH_NO_PEERS") &&
        !run_peers(i, peers))
      sides_differ = true;
    if (sides_differ) return false;
  }
  printf("\nOpenGL %s, %dx%d, sprites of one texture: CPU ms per frame (whole process), "
         "fastest of %d rounds\n",
         gl_setting == kAsTheGame ? "as the game runs" : "with the driver named", kGlW, kGlH,
         kGlRounds);
  for (int i = 0; i < 3; ++i) {
    const int64_t n = kGlCounts[i];
    const std::string arg = std::to_string(n);
    const bench::RatioReporter::Best* e = reporter.find(std::string(prefix) + "EngineFrame/" + arg);
    const bench::RatioReporter::Best* l = reporter.find(std::string(prefix) + "CopyExLoop/" + arg);
    const bench::RatioReporter::Best* g =
        reporter.find(std::string(prefix) + "OneGeometryCall/" + arg);
    const bench::RatioReporter::Best* b =
        reporter.find(std::string(prefix) + "EngineGeometryBatches/" + arg);
    if (!e || !l || !g || !b) continue;
    printf("  N = %6lld: engine %7.3f (batches through SDL_RenderGeometry %7.3f), copy loop "
           "%7.3f, one geometry call %7.3f | engine / SDL batches %.3f, loop / engine %.3f, "
           "one call / engine %.3f\n",
           static_cast<long long>(n), e->cpu, b->cpu, l->cpu, g->cpu, e->cpu / b->cpu,
           l->cpu / e->cpu, g->cpu / e->cpu);
    if (gl_setting != kAsTheGame) continue;
    for (const PeerFigures& peer : peers) {
      if (peer.runs[i].empty()) continue;
      double best = 1e300;
      printf("           %-20s", peer.name);
      for (const bench::PeerResult& run : peer.runs[i]) {
        printf(" %7.3f", run.ms);
        best = std::min(best, run.ms);
      }
      printf(" | engine / %s %.3f\n", peer.name, e->cpu / best);
    }
  }
  return true;
}
bool in(const int64_t (&counts)[3], int64_t n) {
  return std::find(std::begin(counts), std::end(counts), n) != std::end(counts);
}

// Registers both sides of one measurement for one N, interleaved over the rounds.
void register_pair(const char* engine_name, void (*engine_fn)(benchmark::State&),
                   const char* plain_name, void (*plain_fn)(benchmark::State&), int64_t n) {
  benchmark::RegisterBenchmark(engine_name, engine_fn)
      ->Arg(n)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(plain_name, plain_fn)
      ->Arg(n)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "--sfml-peer") == 0) {
#ifdef VORLATH_SFML
    return bench::sfml_peer_main(argv[2], argv[3], atoi(argv[4]));
#else
    return 2;
#endif
  }
  run_dir = bench::bring_up("render bench", "render-bench",
                            "0 " + std::to_string(kWindowW) + " " + std::to_string(kWindowH) +
                                " 0 1 1.000000",
                            bench::focused_window_flags);
  engine_set_collect_interval(1e12);  // periodic upkeep is not part of drawing
  make_textures();
  // Scenes only grow, so each N is measured completely before the next.
  for (int64_t n : {1000, 10000, 50000, 100000}) {
    for (int round = 0; round < kRounds; ++round) {
      if (in(kWindowCounts, n))
        register_pair("BM_EngineFrame", BM_EngineFrame, "BM_PlainSdlLoop", BM_PlainSdlLoop, n);
      if (in(kClippedCounts, n))
        register_pair("BM_EngineFrameClipped", BM_EngineFrameClipped, "BM_PlainSdlLoopClipped",
                      BM_PlainSdlLoopClipped, n);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (sides_differ) {
    fprintf(stderr, "error: the engine and the plain loop stopped doing the same work; "
                    "no ratio is printed\n");
    return 1;
  }

  printf("\nInto the window: engine_frame / plain SDL loop, fastest of %d rounds\n", kRounds);
  printf("CPU time is the fairer figure on a shared machine; wall time is shown beside it.\n");
  for (int64_t n : kWindowCounts) {
    const std::string arg = std::to_string(n);
    const bench::RatioReporter::Best* e = reporter.find("BM_EngineFrame/" + arg);
    const bench::RatioReporter::Best* p = reporter.find("BM_PlainSdlLoop/" + arg);
    if (!e || !p) continue;
    printf("  N = %6lld: cpu engine %9.1f us, plain %9.1f us, ratio %.3f | wall ratio %.3f\n",
           static_cast<long long>(n), e->cpu, p->cpu, e->cpu / p->cpu, e->real / p->real);
  }
  printf("\nInto a 1 by 1 target (every call clipped): CPU nanoseconds per sprite, fastest of "
         "%d rounds (goal at N = 10000: ratio <= 1.5)\n", kRounds);
  for (int64_t n : kClippedCounts) {
    const std::string arg = std::to_string(n);
    const bench::RatioReporter::Best* e = reporter.find("BM_EngineFrameClipped/" + arg);
    const bench::RatioReporter::Best* p = reporter.find("BM_PlainSdlLoopClipped/" + arg);
    if (!e || !p) continue;
    const double per_sprite = 1000.0 / static_cast<double>(n);  // us per frame -> ns per sprite
    printf("  N = %6lld: engine %6.1f ns, plain %6.1f ns, ratio %.3f | wall ratio %.3f\n",
           static_cast<long long>(n), e->cpu * per_sprite, p->cpu * per_sprite,
           e->cpu / p->cpu, e->real / p->real);
  }
  // The software renderer's engine goes; the OpenGL one comes up in the same folder.
  engine_release_all();
  bool same = true;
  std::vector<PeerFigures> peers;
#ifdef VORLATH_SFML
  peers.push_back({"SFML vertex array", {}});
  peers.push_back({"SFML sprites", {}});
#else
  if (getenv("DISPLAY")) printf("\nSFML: skipped, built without it (libsfml-dev)\n");
#endif
#ifdef VORLATH_LOVE
  peers.push_back({"LOVE SpriteBatch", {}});
#else
  if (getenv("DISPLAY")) printf("\nLOVE: skipped, love was not found at configure time\n");
#endif
  for (GlSetting setting : {kAsTheGame, kDriverNamed}) {
    if (!same || !bring_up_on_opengl(setting)) break;
    same = run_opengl(reporter, peers);
    engine_release_all();
  }
  benchmark::Shutdown();
  bench::take_down(run_dir);
  if (!same) {
    fprintf(stderr, "error: on OpenGL the engine, the loop and the one call stopped drawing "
                    "the same picture; no ratio is printed\n");
    return 1;
  }
  return 0;
}
