// Particles: 10,000 and 100,000 live particles of one emitter (an 8 by 8 picture, three
// sizes and three colours over a lifetime of 2 s, emitted from a rectangle, pulled down),
// stepped by 1/60 s a frame.
//
//   update alone: the frame step's particle advance, in nanoseconds per live particle
//     (goal: under 10);
//   a whole frame (engine_frame: events, advance, clear, draw, present) with the fast
//     drawing path (one SDL_RenderGeometry call) beside the plain one (a copy per
//     particle), CPU ms per frame of the whole process, so the OpenGL driver's threads
//     count;
//   LÖVE 11.4 running the same emitter (bench/love_particles/main.lua) in the same X
//     server, measured the same way by its own process's CPU time, when `love` was found
//     at configure time.
//
// Under an X server (DISPLAY set: run it under xvfb-run) the engine draws on SDL's OpenGL
// renderer as a game has it (SDL chooses it and batches its own calls), then in a second
// process with the driver named (SDL_RENDER_DRIVER=opengl, SDL's batching off) for the
// engine's two paths, where the fast path gives exactly the plain path's picture; without one it
// runs headless on the software renderer, without LÖVE. The sides are interleaved over
// several rounds and the fastest round of each is shown. The run fails when its sides'
// pictures differ: the fast and the plain path's exactly (within the software renderer's
// rounding), the engine's and LÖVE's (whose random numbers are their own) in the share of
// lit pixels and the mean colour, within a tenth.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene.h"

namespace {

constexpr int kWindowW = 640, kWindowH = 480;
constexpr int kRounds = 3;
const int64_t kCounts[] = {10000, 100000};
constexpr double kStep = 1.0 / 60;

// The frame clock: every engine_frame reads one step more.
uint64_t fake_now = 1;
constexpr uint64_t kFrequency = 6000000;
uint64_t fake_counter() { return fake_now; }
uint64_t fake_frequency() { return kFrequency; }

std::string run_dir;
Texture* picture = nullptr;
Emitter* emitter = nullptr;
int64_t emitter_n = 0;
bool opengl = false;
bool sides_differ = false;

// The emitter of n particles (see the LÖVE side for the same in its terms), stepped
// until its population is whole. Lengths are window heights: 480 pixels.
void make_emitter(int64_t n) {
  if (emitter_n == n) return;
  emitter_destroy(emitter);
  constexpr double px = 1.0 / kWindowH;
  const EmitterSettings s{
      .texture = picture, .max_count = static_cast<uint32_t>(n),
      .rate = static_cast<double>(n) / 2, .life_min = 2, .life_max = 2,
      .shape = EMITTER_RECTANGLE, .area_w = 80 * px, .area_h = 60 * px,
      .speed_min = 20 * px, .speed_max = 80 * px, .direction = 270, .spread = 180,
      .gravity = 30 * px, .size_count = 3, .sizes = {4 * px, 12 * px, 8 * px},
      .colour_count = 3,
      .colours = {{255, 255, 255, 255}, {255, 153, 51, 204}, {77, 26, 204, 51}},
      .seed = 2024};
  emitter = emitter_create(&s);
  emitter_move(emitter, 0.5, 0.5);
  for (int i = 0; i < 150; ++i) particles_advance(kStep);  // 2.5 s: the population is whole
  emitter_n = n;
}

void BM_Update(benchmark::State& state) {
  make_emitter(state.range(0));
  for (auto _ : state) particles_advance(kStep);
  state.counters["live"] = emitter_count(emitter);
  state.SetItemsProcessed(state.iterations() * emitter_count(emitter));
}

void frame() {
  fake_now += static_cast<uint64_t>(kFrequency * kStep);
  engine_frame();
}

void run_frames(benchmark::State& state, bool fast) {
  make_emitter(state.range(0));
  particles_set_fast(fast);
  for (auto _ : state) frame();
  particles_set_fast(true);
  state.SetItemsProcessed(state.iterations() * emitter_count(emitter));
}

void BM_FrameFast(benchmark::State& state) { run_frames(state, true); }
void BM_FramePlain(benchmark::State& state) { run_frames(state, false); }

// The picture both paths draw of the emitter as it is now, read back.
std::vector<uint32_t> picture_of(bool fast) {
  SDL_SetRenderDrawColor(engine.renderer, 0, 0, 0, 255);
  SDL_RenderClear(engine.renderer);
  particles_set_fast(fast);
  particles_draw_emitter(emitter);
  particles_set_fast(true);
  std::vector<uint32_t> out(static_cast<size_t>(engine.frame_w) * engine.frame_h);
  SDL_RenderReadPixels(engine.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(),
                       engine.frame_w * 4);
  return out;
}

// What the LÖVE side is compared by: the share of lit pixels, the mean of each channel.
struct Summary {
  double lit = 0, r = 0, g = 0, b = 0;
};

Summary summarise(const std::vector<uint32_t>& pixels) {
  Summary s;
  for (uint32_t p : pixels) {
    const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
    s.lit += r + g + b > 0;
    s.r += r;
    s.g += g;
    s.b += b;
  }
  const double n = static_cast<double>(pixels.size());
  return Summary{s.lit / n, s.r / n, s.g / n, s.b / n};
}

// The fast path must draw the plain path's picture: exactly on OpenGL, and on the
// software renderer within a rounding step of colour in one pixel of two hundred.
bool paths_agree(int64_t n, Summary* engine_summary) {
  make_emitter(n);
  const std::vector<uint32_t> plain = picture_of(false), fast = picture_of(true);
  int differ = 0, largest = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == fast[i]) continue;
    ++differ;
    for (int shift = 0; shift < 32; shift += 8)
      largest = std::max(largest, std::abs(static_cast<int>((plain[i] >> shift) & 0xFF) -
                                           static_cast<int>((fast[i] >> shift) & 0xFF)));
  }
  *engine_summary = summarise(fast);
  const bool agree = opengl ? differ == 0
                            : differ <= static_cast<int>(plain.size() / 200) && largest <= 2;
  printf("N = %6lld: fast and plain pictures: %d pixels differ (largest by %d): %s\n",
         static_cast<long long>(n), differ, largest, agree ? "the same" : "DIFFERENT");
  return agree;
}

#ifdef VORLATH_LOVE
// One run of the LÖVE side; false when it could not run or said nothing.
bool run_love(int64_t n, double* cpu_ms, long* count, Summary* summary) {
  const std::string command = std::string("cd '") + VORLATH_SOURCE_DIR +
                              "/bench/love_particles' && PARTICLES=" + std::to_string(n) +
                              " FRAMES=" + (n > 50000 ? "40" : "120") + " '" + VORLATH_LOVE +
                              "' . 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return false;
  char line[512];
  bool found = false;
  while (fgets(line, sizeof line, out)) {
    if (sscanf(line, "love: %lf ms %ld particles %lf lit %lf %lf %lf mean", cpu_ms, count,
               &summary->lit, &summary->r, &summary->g, &summary->b) == 6)
      found = true;
  }
  return pclose(out) == 0 && found;
}

bool close_to(double a, double b) { return std::fabs(a - b) <= 0.1 * std::max(a, b) + 0.5 / 255; }
#endif

}  // namespace

int main(int argc, char** argv) {
  opengl = getenv("DISPLAY") != nullptr;
  // As a game runs: SDL chooses the renderer and batches its own calls. The other setting,
  // the driver named (where SDL leaves its batching off), runs after it in a second process.
  const bool driver_named = getenv("VORLATH_BENCH_DRIVER_NAMED") != nullptr;
  if (opengl) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (driver_named)
      setenv("SDL_RENDER_DRIVER", "opengl", 1);
    else
      unsetenv("SDL_RENDER_DRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  } else {
    bench::use_headless_sdl();
  }
  run_dir = bench::make_scratch_dir("particle-bench", "0 640 480 0 1 1.000000");
  if (run_dir.empty() || chdir(run_dir.c_str()) != 0) return 2;
  engine_set_seams(EngineSeams{fake_counter, fake_frequency, bench::focused_window_flags,
                               nullptr, nullptr});
  engine_init("particle bench");
  engine_set_collect_interval(1e12);  // periodic upkeep is not part of the particles
  SDL_RendererInfo info;
  SDL_GetRendererInfo(engine.renderer, &info);
  if (opengl && strcmp(info.name, "opengl") != 0 && strcmp(info.name, "opengles2") != 0) {
    fprintf(stderr, "error: SDL made no OpenGL renderer on DISPLAY %s\n", getenv("DISPLAY"));
    return 2;
  }
  printf("renderer: %s, window %dx%d, %s\n", info.name, engine.frame_w, engine.frame_h,
         !opengl ? "headless"
         : driver_named ? "the driver named (SDL_RENDER_DRIVER=opengl: SDL's batching off)"
                        : "as a game runs (SDL chooses the renderer, its batching on)");
  std::vector<uint32_t> white(64, 0xFFFFFFFF);
  picture = texture_from_pixels(8, 8, white.data(), 1);
  texture_keep(picture);

  // The pictures first: a run whose sides draw differently measures nothing.
  Summary engine_summary[2];
  for (int i = 0; i < 2; ++i) sides_differ |= !paths_agree(kCounts[i], &engine_summary[i]);
  if (sides_differ) {
    fprintf(stderr, "error: the fast and the plain path draw different pictures\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
#ifdef VORLATH_LOVE
  const bool love = opengl && !driver_named;
  double love_best[2] = {1e300, 1e300};
  std::vector<double> love_runs[2];
#else
  const bool love = false;
#endif
  for (int round = 0; round < kRounds; ++round) {
    benchmark::ClearRegisteredBenchmarks();
    for (int64_t n : kCounts) {
      benchmark::RegisterBenchmark("BM_Update", BM_Update)->Arg(n)->MinTime(0.2)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_FrameFast", BM_FrameFast)->Arg(n)->MinTime(0.3)
          ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_FramePlain", BM_FramePlain)->Arg(n)->MinTime(0.3)
          ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef VORLATH_LOVE
    for (int i = 0; love && i < 2; ++i) {
      double ms = 0;
      long count = 0;
      Summary s;
      if (!run_love(kCounts[i], &ms, &count, &s)) {
        fprintf(stderr, "error: the LÖVE side did not run (%s)\n", VORLATH_LOVE);
        return 1;
      }
      printf("LÖVE N = %6lld: %.3f ms CPU per frame, %ld live, lit %.4f, mean %.2f %.2f %.2f\n",
             static_cast<long long>(kCounts[i]), ms, count, s.lit, s.r, s.g, s.b);
      const Summary& e = engine_summary[i];
      if (!close_to(s.lit, e.lit) || !close_to(s.r, e.r) || !close_to(s.g, e.g) ||
          !close_to(s.b, e.b)) {
        fprintf(stderr, "error: LÖVE's picture differs from the engine's (lit %.4f, mean "
                        "%.2f %.2f %.2f)\n", e.lit, e.r, e.g, e.b);
        return 1;
      }
      love_best[i] = std::min(love_best[i], ms);
      love_runs[i].push_back(ms);
    }
#endif
  }

  printf("\nFastest of %d rounds (%s renderer; CPU of the whole process)\n", kRounds, info.name);
  for (int i = 0; i < 2; ++i) {
    const int64_t n = kCounts[i];
    const std::string arg = std::to_string(n);
    const bench::RatioReporter::Best* u = reporter.find("BM_Update/" + arg);
    const bench::RatioReporter::Best* f = reporter.find("BM_FrameFast/" + arg);
    const bench::RatioReporter::Best* p = reporter.find("BM_FramePlain/" + arg);
    if (!u || !f || !p) continue;
    const double live = static_cast<double>(n);
    printf("  N = %6lld: update %.2f ns per particle (goal < 10) | frame: fast %.3f ms, plain "
           "%.3f ms, plain / fast %.2f",
           static_cast<long long>(n), u->cpu * 1000.0 / live, f->cpu, p->cpu, p->cpu / f->cpu);
#ifdef VORLATH_LOVE
    if (love) {
      printf(" | LÖVE %.3f ms (runs:", love_best[i]);
      for (double ms : love_runs[i]) printf(" %.3f", ms);
      printf("), LÖVE / fast %.2f", love_best[i] / f->cpu);
    }
#endif
    printf("\n");
  }
  if (!love) {
#ifdef VORLATH_LOVE
    printf("LÖVE: skipped, no X display (run under xvfb-run for its figures)\n");
#else
    printf("LÖVE: skipped, love was not found at configure time\n");
#endif
  }
  benchmark::Shutdown();
  texture_release(picture);
  bench::take_down(run_dir);
  if (opengl && !driver_named) {
    printf("\nThe other setting, in a process of its own:\n");
    fflush(stdout);
    const std::string again = "VORLATH_BENCH_DRIVER_NAMED=1 '/proc/" + std::to_string(getpid()) +
                              "/exe' --benchmark_filter=Frame";
    if (system(again.c_str()) != 0) return 1;
  }
  return 0;
}
