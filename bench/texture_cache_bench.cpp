// A texture_from_text cache hit while 10 and while 10,000 textures are registered: the
// look-up goes through an index, so its cost must not grow with the texture list (the
// countdown asks for a text every frame while thousands may wait for the collector).
// Runs headless (dummy video driver, software renderer).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

namespace {

constexpr int kRounds = 5;
constexpr uint32_t kWhite = 0xFFFFFFFF;
std::string run_dir;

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

}  // namespace

int main(int argc, char** argv) {
  run_dir = bench::bring_up("texture cache bench", "cache-bench", "0 320 240 0 1 1.000000");
  for (int round = 0; round < kRounds; ++round) {
    for (int64_t n : {10, 10000})
      benchmark::RegisterBenchmark("BM_TextCacheHit", BM_TextCacheHit)->Arg(n)->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const bench::RatioReporter::Best* small = reporter.find("BM_TextCacheHit/10");
  const bench::RatioReporter::Best* large = reporter.find("BM_TextCacheHit/10000");
  if (small && large) {
    printf("\ntexture_from_text cache hit, fastest of %d rounds (goal: ratio < 1.2)\n", kRounds);
    printf("  10 textures: %.1f ns, 10,000 textures: %.1f ns, ratio %.3f\n", small->cpu,
           large->cpu, large->cpu / small->cpu);
  }
  benchmark::Shutdown();
  bench::take_down(run_dir);
  return 0;
}
