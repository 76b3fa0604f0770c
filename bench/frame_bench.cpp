// The frame step's own cost and its background pacing. First engine_frame with an empty
// scene against a plain SDL loop on the same renderer that polls the events, clears and
// presents, interleaved over several rounds, with the ratio of the fastest rounds.
// Then, on the real clock, how long frames last while the window has no input focus
// (the engine aims at 50 ms) and that a focused frame never sleeps.
// Runs headless (dummy video driver, software renderer) at the game's 1280 by 720.
//
// Usage: frame_bench [google-benchmark flags]
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_internal.h"

namespace {

constexpr int kRounds = 5;

std::string run_dir;
bool fake_focus = true;

// The dummy window never has input focus; the benchmark says whether it has.
uint32_t window_flags(SDL_Window* window) {
  uint32_t flags = SDL_GetWindowFlags(window) & ~uint32_t(SDL_WINDOW_INPUT_FOCUS);
  return fake_focus ? flags | SDL_WINDOW_INPUT_FOCUS : flags;
}

void BM_EngineFrameEmptyScene(benchmark::State& state) {
  fake_focus = true;
  for (auto _ : state) engine_frame();
}

// What any SDL program does at the least per frame.
void BM_PlainPollClearPresent(benchmark::State& state) {
  SDL_Renderer* renderer = engine.renderer;
  for (auto _ : state) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }
}

struct PacingFigures {
  int frames = 0;
  int slept = 0;              // frames that slept
  double mean_period_ms = 0;  // start to start, all frames
  double slept_period_ms = 0; // start to start, frames that slept
  double max_period_ms = 0;
};

// Runs `frames` frames on the real clock with `work_ms` of the program's own work before
// each, and measures every frame from its start to the next one's.
PacingFigures measure_pacing(bool focused, int work_ms, int frames) {
  fake_focus = focused;
  engine_frame();  // a first frame so that the next measures a whole frame
  PacingFigures out;
  double all = 0, slept = 0;
  bool previous_slept = engine.pacing_delay != 0;
  for (int i = 0; i < frames; ++i) {
    if (work_ms) SDL_Delay(static_cast<uint32_t>(work_ms));
    engine_frame();
    // This frame's delta covers the previous frame, its sleep included.
    double ms = engine_frame_delta() * 1000.0;
    all += ms;
    out.max_period_ms = std::max(out.max_period_ms, ms);
    if (previous_slept) {
      slept += ms;
      ++out.slept;
    }
    previous_slept = engine.pacing_delay != 0;
  }
  out.frames = frames;
  out.mean_period_ms = all / frames;
  out.slept_period_ms = out.slept ? slept / out.slept : 0;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  run_dir = bench::bring_up("frame bench", "frame-bench", "", window_flags);
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_EngineFrameEmptyScene", BM_EngineFrameEmptyScene)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainPollClearPresent", BM_PlainPollClearPresent)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const bench::RatioReporter::Best* e = reporter.find("BM_EngineFrameEmptyScene");
  const bench::RatioReporter::Best* p = reporter.find("BM_PlainPollClearPresent");
  if (e && p) {
    printf("\nengine_frame (empty scene) / plain poll-clear-present, fastest of %d rounds\n",
           kRounds);
    printf("  cpu engine %8.1f us, plain %8.1f us, ratio %.3f | wall ratio %.3f\n", e->cpu,
           p->cpu, e->cpu / p->cpu, e->real / p->real);
  }

  printf("\nframe periods on the real clock (start to start), 60 frames each\n");
  printf("  %-10s %7s %9s %9s %11s %9s\n", "window", "work ms", "slept", "mean ms",
         "slept->ms", "max ms");
  for (bool focused : {true, false}) {
    for (int work : {0, 10, 20, 40}) {
      PacingFigures f = measure_pacing(focused, work, 60);
      printf("  %-10s %7d %5d/%-3d %9.2f %11.2f %9.2f\n", focused ? "focused" : "background",
             work, f.slept, f.frames, f.mean_period_ms, f.slept_period_ms, f.max_period_ms);
    }
  }
  printf("slept->ms: the frames that slept, from their start to the next one's (aim: 50).\n"
         "A background frame that measured 50 ms or more does not sleep; focused frames never do.\n");

  benchmark::Shutdown();
  bench::take_down(run_dir);
  return 0;
}
