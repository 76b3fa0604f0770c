// Resident memory of the game while its countdown runs uncapped: the countdown asks
// for a new text texture on almost every frame, and this shows how many pile up with
// only the periodic collection (every 20 s) against the early collection of piled-up
// text textures. Each mode runs in a child process of its own, headless (SDL's dummy
// video driver, software renderer), sampling its resident set once a second.
//
// Usage: memory_bench [seconds per mode]   (default 5; the full measure is 60)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "bench/bench_support.h"
#include "engine/core/engine_internal.h"
#include "engine/core/texture_collector.h"
#include "game/game.h"
#include "menus/menu.h"

namespace {

// A mode that grows past this is stopped rather than left to exhaust the machine.
constexpr double kStopAboveMb = 4096;

struct Sample {
  double seconds;
  double rss_mb;
  double textures;
  double fps;
};

// A field of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
double status_mb(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  double kb = 0;
  size_t length = strlen(field);
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      kb = atof(line + length + 1);
      break;
    }
  }
  fclose(status);
  return kb / 1024.0;
}

// The game's start-up (without the three-second splash) and loop, for `seconds` of
// wall time; one sample per second goes down the pipe, the peak last.
[[noreturn]] void play(bool early, double seconds, int out) {
  bench::use_headless_sdl();
  std::string dir = bench::make_scratch_dir("memory");
  if (dir.empty() || chdir(dir.c_str()) != 0) _exit(2);

  textures_set_early_collection(early);
  engine_set_seams(EngineSeams{nullptr, nullptr, bench::focused_window_flags, nullptr, nullptr});
  engine_init("Vorlath");
  menu_build();
  game_register_fps_toggle();
  game_create_texts();
  game_load_best();
  game_start_level();
  game_start_frames();

  uint64_t start = SDL_GetPerformanceCounter();
  double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t frames = 0, frames_at_sample = 0;
  int next_second = 1;
  while (true) {
    game_frame();
    ++frames;
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
    if (elapsed < next_second) continue;
    Sample sample{elapsed, status_mb("VmRSS"), static_cast<double>(engine.textures.count),
                  static_cast<double>(frames - frames_at_sample)};
    frames_at_sample = frames;
    if (write(out, &sample, sizeof sample) != sizeof sample) _exit(3);
    ++next_second;
    if (elapsed >= seconds || sample.rss_mb > kStopAboveMb) break;
  }
  Sample peak{-1, status_mb("VmHWM"), 0, 0};
  if (write(out, &peak, sizeof peak) != sizeof peak) _exit(3);

  game_save_best();
  menu_destroy();
  bench::take_down(dir);
  _exit(0);
}

struct Run {
  std::vector<Sample> samples;
  double peak_mb = 0;
};

Run run_mode(bool early, double seconds) {
  Run run;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return run;
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    play(early, seconds, pipe_ends[1]);
  }
  close(pipe_ends[1]);
  Sample sample;
  while (read(pipe_ends[0], &sample, sizeof sample) == sizeof sample) {
    if (sample.seconds < 0) {
      run.peak_mb = sample.rss_mb;
    } else {
      run.samples.push_back(sample);
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 5;
  if (seconds < 1) seconds = 1;
  printf("Resident memory, game loop uncapped for %.0f s per mode (headless, software renderer)\n",
         seconds);
  printf("periodic only: collection every 20 s; early: also when 64 text textures piled up\n\n");

  Run periodic = run_mode(false, seconds);
  Run early = run_mode(true, seconds);

  printf("%6s | %12s %9s %7s | %12s %9s %7s\n", "second", "periodic MB", "textures", "fps",
         "early MB", "textures", "fps");
  size_t rows = std::max(periodic.samples.size(), early.samples.size());
  for (size_t i = 0; i < rows; ++i) {
    printf("%6zu |", i + 1);
    for (const Run* run : {&periodic, &early}) {
      if (i < run->samples.size()) {
        const Sample& s = run->samples[i];
        printf(" %12.1f %9.0f %7.0f |", s.rss_mb, s.textures, s.fps);
      } else {
        printf(" %12s %9s %7s |", "-", "-", "-");
      }
    }
    printf("\n");
  }
  printf("\npeak resident (VmHWM): periodic only %.1f MB, early %.1f MB (ratio %.2f)\n",
         periodic.peak_mb, early.peak_mb, early.peak_mb > 0 ? periodic.peak_mb / early.peak_mb : 0);
  return 0;
}
