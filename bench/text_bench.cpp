// Text that changes every frame: 200 lines of 20 characters, new digits each frame, drawn
// three ways in one run: from the engine's glyph atlas (text_draw_cached), as a texture per
// line per frame (TTF_RenderUTF8_Blended and an upload, the pattern of the countdown), and,
// where SFML is there (libsfml-dev) and an X display is, with SFML's sf::Text, which draws
// from a glyph atlas of its own. CPU time of the whole process per frame, fastest of the
// rounds; first on SDL's software renderer (headless), then, with an X display (run it
// under xvfb-run), on SDL's OpenGL renderer as a game has it (SDL chooses the renderer and
// batches its own calls), and again with the driver named (SDL_RENDER_DRIVER=opengl, where
// SDL leaves its batching off). Each renderer twice: into the window, where
// the rasterisation (SDL's own on the software renderer, Mesa's llvmpipe threads under
// Xvfb) costs both sides alike, and into a 1 by 1 target, where every pixel is clipped
// and what is left is the CPU work of the calls themselves, as on a graphics card. SFML
// runs in a child process of its own (it switches OpenGL contexts behind SDL's back), into
// an off-screen target of the window's size, before the engine's OpenGL run.
//
// It fails when the glyph atlas's picture of a line and the whole-string picture of the same
// line differ anywhere by more than 2 levels of a channel (the atlas's white glyphs, tinted,
// round a level or two apart from SDL_ttf's coloured ones; a glyph one pixel off differs by
// far more).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

#ifdef VORLATH_SFML
#include <SFML/Graphics.hpp>
#endif

namespace {

constexpr int kWindowW = 1280, kWindowH = 720;
constexpr int kLines = 200;
constexpr int kColumns = 4;           // 4 columns of 50 lines fill the window
constexpr int kRows = kLines / kColumns;
constexpr double kPoints = 11;
constexpr int kRounds = 5;
constexpr uint32_t kColour = 0xFFE0E0E0;
constexpr int kBound = 2;             // channel levels

std::string run_dir;
Font* font = nullptr;
uint32_t frame_number = 0;
SDL_Texture* tiny_target = nullptr;  // 1 by 1: every pixel clipped

// Line i's 20 characters in frame f: a label and a number that changes every frame.
void line_text(int i, uint32_t f, char out[21]) {
  snprintf(out, 21, "L%03d %014u", i, f * 7919u + static_cast<uint32_t>(i) * 104729u);
}

SDL_Point line_place(int i) {
  return SDL_Point{(i / kRows) * (kWindowW / kColumns), (i % kRows) * (kWindowH / kRows)};
}

void draw_cached(uint32_t f) {
  char text[21];
  for (int i = 0; i < kLines; ++i) {
    line_text(i, f, text);
    const SDL_Point at = line_place(i);
    text_draw_cached(font, text, static_cast<double>(at.x) / kWindowW,
                     static_cast<double>(at.y) / kWindowH, kColour);
  }
  text_flush_cached();  // outside a drawing hook: the gathered quads are drawn here
}

void draw_texture_per_line(uint32_t f) {
  char text[21];
  const Colour c = colour_from_value(kColour);
  for (int i = 0; i < kLines; ++i) {
    line_text(i, f, text);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font->ttf, text, SDL_Color{c.r, c.g, c.b, c.a});
    if (!surface) continue;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(engine.renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const SDL_Point at = line_place(i);
    const SDL_Rect onto{at.x, at.y, surface->w, surface->h};
    SDL_RenderCopy(engine.renderer, texture, nullptr, &onto);
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(surface);
  }
}

void frame_start() {
  SDL_SetRenderDrawColor(engine.renderer, 0, 0, 0, 255);
  SDL_RenderClear(engine.renderer);
}

void BM_GlyphCacheClipped(benchmark::State& state) {
  SDL_SetRenderTarget(engine.renderer, tiny_target);
  for (auto _ : state) {
    frame_start();
    draw_cached(++frame_number);
    SDL_RenderFlush(engine.renderer);
  }
  SDL_SetRenderTarget(engine.renderer, nullptr);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_TexturePerLineClipped(benchmark::State& state) {
  SDL_SetRenderTarget(engine.renderer, tiny_target);
  for (auto _ : state) {
    frame_start();
    draw_texture_per_line(++frame_number);
    SDL_RenderFlush(engine.renderer);
  }
  SDL_SetRenderTarget(engine.renderer, nullptr);
  state.SetItemsProcessed(state.iterations() * kLines);
}

// A frame with no text: the clear and present both sides pay alike.
void BM_EmptyFrame(benchmark::State& state) {
  for (auto _ : state) {
    frame_start();
    SDL_RenderPresent(engine.renderer);
  }
}

void BM_GlyphCache(benchmark::State& state) {
  for (auto _ : state) {
    frame_start();
    draw_cached(++frame_number);
    SDL_RenderPresent(engine.renderer);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_TexturePerLine(benchmark::State& state) {
  for (auto _ : state) {
    frame_start();
    draw_texture_per_line(++frame_number);
    SDL_RenderPresent(engine.renderer);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// One line drawn both ways, the atlas's at the top and the whole string's below, read back
// and compared; false (and how) when they differ beyond the bound.
bool same_pictures(const char* where) {
  bool same = true;
  for (uint32_t f : {1u, 977u, 123457u}) {
    char text[21];
    line_text(7, f, text);
    frame_start();
    text_draw_cached(font, text, 0, 0, kColour);
    text_flush_cached();
    const Colour c = colour_from_value(kColour);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font->ttf, text, SDL_Color{c.r, c.g, c.b, c.a});
    SDL_Texture* texture = SDL_CreateTextureFromSurface(engine.renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const int w = surface->w, h = surface->h;
    const SDL_Rect onto{0, 100, w, h};
    SDL_RenderCopy(engine.renderer, texture, nullptr, &onto);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * (100 + h));
    const SDL_Rect read{0, 0, w, 100 + h};
    SDL_RenderReadPixels(engine.renderer, &read, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    SDL_RenderPresent(engine.renderer);
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(surface);
    int largest = 0, differing = 0, inked = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = pixels[static_cast<size_t>(y) * w + x];
        const uint32_t b = pixels[static_cast<size_t>(y + 100) * w + x];
        int apart = 0;
        for (int shift : {0, 8, 16})
          apart = std::max(apart, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                           static_cast<int>((b >> shift) & 0xFF)));
        largest = std::max(largest, apart);
        if (apart > 0) ++differing;
        if ((b & 0xFFFFFF) != 0) ++inked;
      }
    printf("%s: glyph atlas against the whole string \"%s\": %d of %d pixels differ (%d "
           "inked), by at most %d (bound %d)\n",
           where, text, differing, w * h, inked, largest, kBound);
    if (largest > kBound || inked < 50) same = false;
  }
  return same;
}

void register_sides(const char* prefix) {
  benchmark::ClearRegisteredBenchmarks();
  tiny_target = SDL_CreateTexture(engine.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_TARGET, 1, 1);
  struct Side {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  for (int round = 0; round < kRounds; ++round)
    for (const Side& side : {Side{"EmptyFrame", BM_EmptyFrame},
                             Side{"GlyphCache", BM_GlyphCache},
                             Side{"TexturePerLine", BM_TexturePerLine},
                             Side{"GlyphCacheClipped", BM_GlyphCacheClipped},
                             Side{"TexturePerLineClipped", BM_TexturePerLineClipped}})
      benchmark::RegisterBenchmark((std::string(prefix) + side.name).c_str(), side.fn)
          ->MinTime(0.2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

void print_ratio(const bench::RatioReporter& reporter, const char* prefix, const char* where) {
  printf("\n%s, %d lines of 20 changing characters: CPU ms per frame (whole process), fastest "
         "of %d rounds (goal: texture per line / glyph cache >= 10)\n", where, kLines, kRounds);
  for (const char* kind : {"", "Clipped"}) {
    const auto* cached = reporter.find(std::string(prefix) + "GlyphCache" + kind);
    const auto* per_line = reporter.find(std::string(prefix) + "TexturePerLine" + kind);
    if (!cached || !per_line) continue;
    printf("  %-24s glyph cache %7.3f, texture per line %7.3f | texture per line / glyph "
           "cache %5.1f (wall %5.1f)\n",
           *kind ? "into a 1x1 target:" : "into the window:", cached->cpu, per_line->cpu,
           per_line->cpu / cached->cpu, per_line->real / cached->real);
    const auto* empty = reporter.find(std::string(prefix) + "EmptyFrame");
    if (!*kind && empty && cached->cpu > empty->cpu)
      printf("  %-24s glyph cache %7.3f, texture per line %7.3f | texture per line / glyph "
             "cache %5.1f (the frame without text: %.3f)\n",
             "the text alone:", cached->cpu - empty->cpu, per_line->cpu - empty->cpu,
             (per_line->cpu - empty->cpu) / (cached->cpu - empty->cpu), empty->cpu);
  }
}

// On OpenGL as a game runs (SDL chooses the renderer and batches its own calls), or with
// the driver named (SDL_RENDER_DRIVER=opengl), where SDL leaves its batching off.
bool bring_up_on_opengl(bool driver_named) {
  if (!getenv("DISPLAY")) {
    printf("\nOpenGL: skipped, no X display (run under xvfb-run for the OpenGL and SFML "
           "figures)\n");
    return false;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (driver_named)
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
  else
    unsetenv("SDL_RENDER_DRIVER");
  engine_init("text bench");
  engine_set_collect_interval(1e12);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(engine.renderer, &info) != 0 ||
      (strcmp(info.name, "opengl") != 0 && strcmp(info.name, "opengles2") != 0)) {
    printf("\nOpenGL: skipped, SDL made no OpenGL renderer\n");
    return false;
  }
  font = font_load("seguisym.ttf", kPoints);
  return font != nullptr;
}

#ifdef VORLATH_SFML
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// SFML's CPU ms per frame (whole process), fastest of the rounds, measured in a child
// process; negative when SFML could not run.
double sfml_ms_per_frame() {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(channel[0]);
    double best = -1;
    sf::RenderTexture target;
    sf::Font sf_font;
    if (target.create(kWindowW, kWindowH) &&
        sf_font.loadFromFile(std::string(VORLATH_RUN_DIR) + "/seguisym.ttf")) {
      std::vector<sf::Text> lines;
      for (int i = 0; i < kLines; ++i) {
        sf::Text t;
        t.setFont(sf_font);
        t.setCharacterSize(static_cast<unsigned>(kPoints));
        t.setFillColor(sf::Color(0xE0, 0xE0, 0xE0));
        const SDL_Point at = line_place(i);
        t.setPosition(static_cast<float>(at.x), static_cast<float>(at.y));
        lines.push_back(t);
      }
      char text[21];
      uint32_t f = 0;
      for (int round = 0; round < kRounds + 1; ++round) {  // the first round warms up
        const double start = cpu_seconds();
        constexpr int kFrames = 40;
        for (int n = 0; n < kFrames; ++n) {
          target.clear(sf::Color::Black);
          ++f;
          for (int i = 0; i < kLines; ++i) {
            line_text(i, f, text);
            lines[static_cast<size_t>(i)].setString(text);
            target.draw(lines[static_cast<size_t>(i)]);
          }
          target.display();
        }
        const double ms = (cpu_seconds() - start) * 1000 / kFrames;
        if (round > 0 && (best < 0 || ms < best)) best = ms;
      }
    }
    const ssize_t written = write(channel[1], &best, sizeof best);
    _exit(written == sizeof best ? 0 : 1);
  }
  close(channel[1]);
  double result = -1;
  if (read(channel[0], &result, sizeof result) != sizeof result) result = -1;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  run_dir = bench::bring_up("text bench", "text-bench",
                            "0 " + std::to_string(kWindowW) + " " + std::to_string(kWindowH) +
                                " 0 1 1.000000",
                            bench::focused_window_flags);
  engine_set_collect_interval(1e12);
  font = font_load("seguisym.ttf", kPoints);
  if (!font) return 1;
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;

  bool same = same_pictures("software");
  if (same) {
    register_sides("Software_");
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  engine_release_all();  // the fonts go with it

  double sfml_ms = -1;
#ifdef VORLATH_SFML
  if (same && getenv("DISPLAY")) sfml_ms = sfml_ms_per_frame();
  if (same && getenv("DISPLAY") && sfml_ms < 0) printf("\nSFML: could not draw, skipped\n");
#else
  if (getenv("DISPLAY")) printf("\nSFML: skipped, built without it (libsfml-dev)\n");
#endif
  bool on_opengl = false;
  for (bool driver_named : {false, true}) {
    if (!same || !bring_up_on_opengl(driver_named)) break;
    on_opengl = true;
    same = same_pictures("OpenGL");
    if (same) {
      benchmark::ClearRegisteredBenchmarks();
      register_sides(driver_named ? "OpenGLNamed_" : "OpenGL_");
      benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    engine_release_all();
  }
  benchmark::Shutdown();
  bench::take_down(run_dir);
  if (!same) {
    fprintf(stderr, "error: the glyph atlas and the whole-string render stopped drawing the "
                    "same line; no ratio is printed\n");
    return 1;
  }
  print_ratio(reporter, "Software_", "Software renderer");
  print_ratio(reporter, "OpenGL_", "OpenGL renderer as a game runs (SDL's batching on)");
  print_ratio(reporter, "OpenGLNamed_", "OpenGL renderer named (SDL_RENDER_DRIVER=opengl, SDL's batching off)");
  if (on_opengl && sfml_ms > 0) {
    if (const auto* cached = reporter.find("OpenGL_GlyphCache"))
      printf("  SFML sf::Text into an off-screen target of the window's size %.3f | SFML / "
             "glyph cache into the window %.2f (goal >= 1)\n", sfml_ms, sfml_ms / cached->cpu);
  }
  return 0;
}
