// A texture_from_text cache hit while 10 and while 10,000 textures are registered: the
// look-up goes through an index, so its cost must not grow with the texture list (the
// countdown asks for a text every frame while thousands may wait for the collector).
// Runs headless (dummy video driver, software renderer).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"

namespace {

constexpr int kRounds = 5;
constexpr uint32_t kWhite = 0xFFFFFFFF;
std::string run_dir;

// Brings the engine up in a scratch directory holding the font and a small window's
// settings, so nothing is written into the game's run directory.
void bring_up() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  char pattern[] = "/tmp/vorlath-cache-bench-XXXXXX";
  run_dir = mkdtemp(pattern);
  std::filesystem::create_symlink(std::string(VORLATH_RUN_DIR) + "/seguisym.ttf",
                                  run_dir + "/seguisym.ttf");
  std::ofstream(run_dir + "/settings.txt") << "0 320 240 0 1 1.000000";
  if (chdir(run_dir.c_str()) != 0) abort();
  engine_init("texture cache bench");
}

void take_down() {
  engine_release_all();
  std::error_code ignored;
  std::filesystem::remove_all(run_dir, ignored);
}

uint32_t filler_serial = 0;

// Fills the texture list up to n with text textures like the ones the game leaves
// behind: short texts in many colours. Single characters keep the memory small.
void fill_to(uint64_t n) {
  static const char* const kTexts[] = {".", ",", ":", ";", "'", "-", "1", "7", "i", "l"};
  while (engine.textures.count < n) {
    const uint32_t i = filler_serial++;
    texture_from_text(kTexts[i % 10], 0xFF000000u | ((i / 10 * 2654435761u) & 0xFFFFFF));
  }
}

// Destroys the newest textures until n are left.
void trim_to(uint64_t n) {
  while (engine.textures.count > n)
    texture_destroy(ptrlist_at<Texture>(engine.textures, engine.textures.count - 1));
}

// The text asked for is the newest of n registered textures: the last one a walk of
// the list would reach.
void BM_TextCacheHit(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  char text_buffer[32];  // the same length for every n: "Level 00010", "Level 10000"
  snprintf(text_buffer, sizeof text_buffer, "Level %05llu", static_cast<unsigned long long>(n));
  const std::string text = text_buffer;
  trim_to(n - 1);
  fill_to(n - 1);
  if (!texture_from_text(text.c_str(), kWhite) || engine.textures.count != n)
    state.SkipWithError("could not set up the texture list");
  for (auto _ : state) {
    Texture* t = texture_from_text(text.c_str(), kWhite);
    benchmark::DoNotOptimize(t);
  }
}

// Prints as usual and keeps the fastest time of each benchmark over the rounds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto [it, fresh] = best.emplace(run.run_name.args, run.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  bring_up();
  for (int round = 0; round < kRounds; ++round) {
    for (int64_t n : {10, 10000})
      benchmark::RegisterBenchmark("BM_TextCacheHit", BM_TextCacheHit)->Arg(n)->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto small = reporter.best.find("10");
  auto large = reporter.best.find("10000");
  if (small != reporter.best.end() && large != reporter.best.end()) {
    printf("\ntexture_from_text cache hit, fastest of %d rounds (goal: ratio < 1.2)\n", kRounds);
    printf("  10 textures: %.1f ns, 10,000 textures: %.1f ns, ratio %.3f\n", small->second,
           large->second, large->second / small->second);
  }
  benchmark::Shutdown();
  take_down();
  return 0;
}
