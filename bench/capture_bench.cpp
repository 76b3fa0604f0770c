// What showing a session costs. First the game's frame in which a screenshot is taken
// against an ordinary one (level 1 with its box, title and countdown, the pause menu
// built) at the game's 1280 by 720 (the frame reads the pixels; a worker thread turns
// them into a PNG file afterwards, which the timing waits for outside the measured
// frame), interleaved over several rounds with the ratio of the fastest; the goal is at
// most 2. Beside them the frame that only reads the pixels back, into a buffer kept from
// frame to frame: the part of a screenshot that must stay on the frame. With an X
// display (run it under xvfb-run) the game runs as a player's does, in an X window on the
// renderer SDL chooses, with the real present; without one, headless on the software
// renderer, where the present costs nothing. Both sides must give the same result: every
// screenshot frame leaves one PNG file. Then the real game replaying the kept recording alone, against the same
// replay rendered to an animated GIF at 30 frames a second, fastest of a few runs each:
// frames replayed per second and pictures rendered per second. Both runs must end with
// the same replay line.
//
// Usage: capture_bench [google-benchmark flags]
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/picture_file.h"
#include "game/game.h"
#include "menus/menu.h"

namespace {

constexpr int kRounds = 5;
constexpr int kShotsPerRound = 40;
constexpr int kRenderRuns = 3;
uint64_t shots_taken = 0;

void BM_OrdinaryFrame(benchmark::State& state) {
  for (auto _ : state) game_frame();
}

// The frame with the read-back alone, as engine_capture_frame does it for a screenshot.
void read_back_only(SDL_Window*, SDL_Renderer* renderer) {
  static Picture kept;
  RawLayout layout;
  if (!picture_read_back_raw(renderer, &kept, &layout)) abort();
}

void BM_ReadBackFrame(benchmark::State& state) {
  engine_set_hook_after_sprites(read_back_only);
  for (auto _ : state) game_frame();
  engine_set_hook_after_sprites(nullptr);
}

void BM_ScreenshotFrame(benchmark::State& state) {
  for (auto _ : state) {
    engine_screenshot();
    game_frame();
    state.PauseTiming();
    // The worker's file, then a few ordinary frames as before any key press: outside
    // the measured frame.
    screenshots_wait();
    for (int i = 0; i < 3; ++i) game_frame();
    state.ResumeTiming();
  }
  shots_taken += static_cast<uint64_t>(state.iterations());
}

// One run of the game in its run directory with extra environment: its stdout's
// "replay: " line, the number in its "render: " line (0 without one), and the wall time
// in seconds (negative when it failed).
double run_game(const std::string& env, std::string* replay_line, unsigned long long* pictures) {
  const std::string command = std::string("cd '") + VORLATH_RUN_DIR + "' && env SDL_VIDEODRIVER=dummy "
                              "SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software " + env +
                              " ./vorlath 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  char line[1024];
  replay_line->clear();
  *pictures = 0;
  while (fgets(line, sizeof line, out)) {
    if (strncmp(line, "replay: ", 8) == 0) *replay_line = line;
    if (strncmp(line, "render: ", 8) == 0) {
      const char* count = strstr(line, ": ");
      if (count) count = strstr(count + 2, ": ");  // after the file's name
      if (count) *pictures = strtoull(count + 2, nullptr, 10);
    }
  }
  const int status = pclose(out);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool x11 = getenv("DISPLAY") != nullptr;
  std::string dir;
  if (x11) {
    // As a player's game: an X window, the renderer SDL chooses, SDL's batching as it is.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
    dir = bench::make_scratch_dir("capture-bench", "0 1280 720 0 1 1.0");
    if (dir.empty() || chdir(dir.c_str()) != 0) return 1;
    engine_set_seams(EngineSeams{nullptr, nullptr, bench::focused_window_flags, nullptr, nullptr});
    engine_init("capture bench");
  } else {
    dir = bench::bring_up("capture bench", "capture-bench", "0 1280 720 0 1 1.0",
                          bench::focused_window_flags);
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(engine.renderer, &info);
  printf("%s, renderer %s, window %dx%d\n",
         x11 ? "X window, real present" : "headless (no X display): the present costs nothing",
         info.name, engine.frame_w, engine.frame_h);
  menu_build();
  game_create_texts();
  game_start_level();
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_OrdinaryFrame", BM_OrdinaryFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ReadBackFrame", BM_ReadBackFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ScreenshotFrame", BM_ScreenshotFrame)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(kShotsPerRound);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  screenshots_wait();
  menu_destroy();
  size_t files = 0;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/screenshots", ignored))
    files += e.path().extension() == ".png";
  bench::take_down(dir);
  if (chdir(VORLATH_RUN_DIR) != 0) return 1;

  int status = 0;
  if (files != shots_taken) {
    fprintf(stderr, "%zu screenshot files for %llu screenshot frames\n", files,
            static_cast<unsigned long long>(shots_taken));
    status = 1;
  }
  const bench::RatioReporter::Best* shot = reporter.find("BM_ScreenshotFrame");
  const bench::RatioReporter::Best* plain = reporter.find("BM_OrdinaryFrame");
  const bench::RatioReporter::Best* read = reporter.find("BM_ReadBackFrame");
  if (shot && plain && read) {
    printf("\nthe game's frame at 1280x720 with a screenshot / without, fastest of %d rounds\n", kRounds);
    printf("  wall with %8.1f us, without %8.1f us, ratio %.2f (goal at most 2)\n", shot->real,
           plain->real, shot->real / plain->real);
    printf("  cpu  with %8.1f us, without %8.1f us, ratio %.2f\n", shot->cpu, plain->cpu,
           shot->cpu / plain->cpu);
    printf("  the read-back alone: wall %8.1f us (ratio %.2f), cpu %8.1f us (ratio %.2f)\n",
           read->real, read->real / plain->real, read->cpu, read->cpu / plain->cpu);
  }

  // The render against the replay alone, through the real game.
  const std::string recording = std::string(VORLATH_SOURCE_DIR) + "/tests/data/session.vrp";
  const std::string gif = "/tmp/vorlath-capture-bench-" + std::to_string(getpid()) + ".gif";
  double alone = 1e300, rendered = 1e300;
  std::string alone_line, rendered_line;
  unsigned long long none = 0, pictures = 0;
  for (int run = 0; run < kRenderRuns; ++run) {
    const double a = run_game("VORLATH_REPLAY='" + recording + "'", &alone_line, &none);
    const double r = run_game("VORLATH_REPLAY='" + recording + "' VORLATH_RENDER='" + gif + "'",
                              &rendered_line, &pictures);
    if (a < 0 || r < 0 || alone_line != rendered_line || alone_line.empty() || pictures == 0) {
      fprintf(stderr, "the replay alone and the rendered one differ:\n  %s  %s", alone_line.c_str(),
              rendered_line.c_str());
      status = 1;
      break;
    }
    alone = std::min(alone, a);
    rendered = std::min(rendered, r);
  }
  unlink(gif.c_str());
  if (status == 0) {
    unsigned long long frames = 0;
    sscanf(alone_line.c_str(), "replay: %llu frames", &frames);
    printf("replay of the kept recording (%llu frames), fastest of %d runs, process start included\n",
           frames, kRenderRuns);
    printf("  alone %.2f s (%.0f frames/s); rendered to a GIF %.2f s (%.0f frames/s, %.0f pictures/s)\n",
           alone, frames / alone, rendered, frames / rendered, static_cast<double>(pictures) / rendered);
  }
  return status;
}
