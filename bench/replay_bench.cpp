// What recording a session costs: engine_frame with an empty scene while recording,
// against the same frames not recording, interleaved over several rounds, with the ratio
// of the fastest rounds. Then the recorder's own work per frame alone (the seams' records
// and a frame's block) against the empty frame, which is the figure that must stay under
// 1%. Runs headless (dummy video driver, software renderer) at the game's 1280 by 720.
// Both sides must give the same result: the recording made meanwhile is read back and
// must hold exactly the frames run while recording.
//
// Usage: replay_bench [google-benchmark flags]
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/engine_internal.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/replay_internal.h"

namespace {

constexpr int kRounds = 5;
uint64_t recorded_frames = 0;

void BM_EngineFrameRecording(benchmark::State& state) {
  platform_use(replay_recorder());
  for (auto _ : state) engine_frame();
  recorded_frames += static_cast<uint64_t>(state.iterations());
  platform_use(platform_sdl());
}

void BM_EngineFrameNotRecording(benchmark::State& state) {
  platform_use(platform_sdl());
  for (auto _ : state) engine_frame();
}

// The recorder's share of one frame: what each seam adds while recording.
void recorder_work(uint64_t* counter) {
  platform().frame_begin();
  *counter += 16'000'000;
  benchmark::DoNotOptimize(recorder_take_counter(*counter));
  benchmark::DoNotOptimize(recorder_take_frequency(1'000'000'000));
  benchmark::DoNotOptimize(recorder_take_focus(true));
  int w = 1280, h = 720, x = 10, y = 20;
  recorder_take_window_size(&w, &h);
  benchmark::DoNotOptimize(recorder_take_mouse(0, &x, &y));
  platform().frame_end();
}

void BM_RecorderWorkOnly(benchmark::State& state) {
  platform_use(replay_recorder());
  uint64_t counter = engine.last_counter;
  for (auto _ : state) recorder_work(&counter);
  recorded_frames += static_cast<uint64_t>(state.iterations());
  platform_use(platform_sdl());
}

}  // namespace

int main(int argc, char** argv) {
  bench::use_headless_sdl();
  std::string dir = bench::make_scratch_dir("replay-bench");
  if (dir.empty() || chdir(dir.c_str()) != 0) return 1;
  const std::string recording = dir + "/bench.vrp";
  engine_record(recording.c_str());
  engine_set_seams(EngineSeams{nullptr, nullptr, bench::focused_window_flags, nullptr, nullptr});
  engine_init("replay bench");
  platform_use(platform_sdl());

  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_EngineFrameRecording", BM_EngineFrameRecording)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_EngineFrameNotRecording", BM_EngineFrameNotRecording)
        ->Unit(benchmark::kMicrosecond);
  }
  // A fixed count keeps the recording it writes small.
  for (int round = 0; round < kRounds; ++round)
    benchmark::RegisterBenchmark("BM_RecorderWorkOnly", BM_RecorderWorkOnly)
        ->Unit(benchmark::kNanosecond)
        ->Iterations(200'000);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  platform_use(replay_recorder());  // so that shutdown writes the recording's end
  engine_release_all();

  // The same result on both sides: the recording holds every frame run while recording.
  int status = 0;
  FILE* file = fopen(recording.c_str(), "rb");
  std::string bytes;
  if (file) {
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    fclose(file);
  }
  ReplayRecording parsed;
  char error[256] = {};
  if (!replay_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &parsed, error,
                    sizeof error)) {
    fprintf(stderr, "the recording cannot be read back: %s\n", error);
    status = 1;
  } else {
    if (!parsed.complete || parsed.blocks - 1 != recorded_frames) {
      fprintf(stderr, "the recording holds %llu frames, %llu were recorded\n",
              static_cast<unsigned long long>(parsed.blocks - 1),
              static_cast<unsigned long long>(recorded_frames));
      status = 1;
    }
    replay_recording_free(&parsed);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  const bench::RatioReporter::Best* on = reporter.find("BM_EngineFrameRecording");
  const bench::RatioReporter::Best* off = reporter.find("BM_EngineFrameNotRecording");
  const bench::RatioReporter::Best* work = reporter.find("BM_RecorderWorkOnly");
  if (on && off && work) {
    printf("\nengine_frame (empty scene) recording / not recording, fastest of %d rounds\n",
           kRounds);
    printf("  cpu recording %8.2f us, not recording %8.2f us, ratio %.4f | wall ratio %.4f\n",
           on->cpu, off->cpu, on->cpu / off->cpu, on->real / off->real);
    printf("recorder's own work per frame %.1f ns = %.3f%% of the empty frame (limit 1%%)\n",
           work->cpu, 100.0 * work->cpu / (off->cpu * 1000.0));
    printf("recording size: %zu bytes for %llu frames\n", bytes.size(),
           static_cast<unsigned long long>(recorded_frames));
    if (100.0 * work->cpu / (off->cpu * 1000.0) > 1.0) {
      fprintf(stderr, "recording costs more than 1%% of an empty frame\n");
    }
  }
  return status;
}
