// Shared by the benchmarks: the engine brought up headless in a scratch run directory,
// and a console reporter that keeps the fastest time of each benchmark over the rounds.
#pragma once
#include <SDL.h>
#ifdef VORLATH_GOOGLE_BENCHMARK
#include <benchmark/benchmark.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/engine_internal.h"

namespace bench {

// Headless SDL for this process and what it starts: dummy video and audio drivers and
// the software renderer.
inline void use_headless_sdl() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
}

// A new directory /tmp/vorlath-<name>-XXXXXX holding a copy of the game's font and,
// unless `settings` is empty, a settings.txt with that text; empty if it could not be made.
inline std::string make_scratch_dir(const std::string& name, const std::string& settings = "") {
  std::string pattern = "/tmp/vorlath-" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  std::error_code failed;
  std::filesystem::copy_file(std::string(VORLATH_RUN_DIR) + "/seguisym.ttf",
                             pattern + "/seguisym.ttf", failed);
  if (failed) return "";
  if (!settings.empty()) std::ofstream(pattern + "/settings.txt") << settings;
  return pattern;
}

// Window flags for the window_flags seam. The dummy video driver never gives its window
// input focus, and a window without it is paced to 20 frames a second; a player's has it.
inline uint32_t focused_window_flags(SDL_Window* window) {
  return SDL_GetWindowFlags(window) | SDL_WINDOW_INPUT_FOCUS;
}

// Brings the engine up headless in a new scratch directory (see make_scratch_dir) and
// works there, so that the settings written at the end never touch the game's own run
// directory. `window_flags` stands in for SDL_GetWindowFlags (null: SDL's own).
// Returns the directory, for take_down.
inline std::string bring_up(const char* title, const std::string& dir_name,
                            const std::string& settings = "",
                            uint32_t (*window_flags)(SDL_Window*) = nullptr) {
  use_headless_sdl();
  std::string dir = make_scratch_dir(dir_name, settings);
  if (dir.empty() || chdir(dir.c_str()) != 0) abort();
  if (window_flags)
    engine_set_seams(EngineSeams{nullptr, nullptr, window_flags, nullptr, nullptr});
  engine_init(title);
  return dir;
}

// Releases everything the engine holds and removes the scratch directory.
inline void take_down(const std::string& dir) {
  engine_release_all();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

#ifdef VORLATH_GOOGLE_BENCHMARK
// Prints as usual and keeps the fastest time of each benchmark over the rounds, by
// its name and arguments ("BM_EngineFrame/1000"; the name alone when it has none).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The fastest wall and CPU times seen, in the benchmark's unit.
  struct Best {
    double real = 1e300, cpu = 1e300;
  };
  std::map<std::string, Best> best;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      Best& b = best[key];
      b.real = std::min(b.real, run.GetAdjustedRealTime());
      b.cpu = std::min(b.cpu, run.GetAdjustedCPUTime());
    }
  }

  // The fastest times of one benchmark, or null when it has not run.
  const Best* find(const std::string& key) const {
    auto it = best.find(key);
    return it == best.end() ? nullptr : &it->second;
  }
};
#endif

}  // namespace bench
