// The countdown's text made every frame in English and in Arabic: texture_from_text against
// the SDL_ttf render and upload it stands for. An English text takes SDL_ttf's own path
// (the engine's only extra is a look at its bytes); an Arabic one is put in display order
// and shaped run by run, against one SDL_ttf render shaped right to left. Fails when a
// right-to-left word's picture is not as wide as SDL_ttf draws it. Runs headless (dummy
// video driver, software renderer).
#include <SDL.h>
#include <SDL_ttf.h>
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

// The countdown's text for the i-th frame, as the game formats it in each language.
std::string countdown(bool arabic, uint64_t i) {
  char text[64];
  snprintf(text, sizeof text, arabic ? "%llu ملي ثانية" : "%llu ms",
           static_cast<unsigned long long>(5000 - i % 5000));
  return text;
}

void BM_EngineCountdown(benchmark::State& state) {
  const bool arabic = state.range(0) != 0;
  uint64_t i = 0;
  for (auto _ : state) {
    Texture* t = texture_from_text(countdown(arabic, i++).c_str(), kWhite);
    benchmark::DoNotOptimize(t);
    texture_destroy(t);  // as the collector would, without its timing
  }
}

void BM_PlainCountdown(benchmark::State& state) {
  const bool arabic = state.range(0) != 0;
  TTF_SetFontDirection(engine.font, arabic ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(engine.font, arabic ? "Arab" : "Zzzz");
  uint64_t i = 0;
  for (auto _ : state) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(engine.font, countdown(arabic, i++).c_str(),
                                            SDL_Color{255, 255, 255, 255});
    SDL_Texture* t = SDL_CreateTextureFromSurface(engine.renderer, s);
    SDL_FreeSurface(s);
    benchmark::DoNotOptimize(t);
    SDL_DestroyTexture(t);
  }
  TTF_SetFontDirection(engine.font, TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(engine.font, "Zzzz");
}

// A right-to-left word drawn by the engine is as wide as SDL_ttf draws it (its height is
// the font's line height, as every laid-out line's is).
bool same_size_as_sdl_ttf(const char* word) {
  Texture* t = texture_from_text(word, kWhite);
  TTF_SetFontDirection(engine.font, TTF_DIRECTION_RTL);
  TTF_SetFontScriptName(engine.font, "Arab");
  int w = 0, h = 0;
  TTF_SizeUTF8(engine.font, word, &w, &h);
  TTF_SetFontDirection(engine.font, TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(engine.font, "Zzzz");
  const double width = t ? t->aspect_ratio * TTF_FontHeight(engine.font) : 0;
  const bool same = std::abs(width - w) < 0.5;
  printf("%s: engine %.1f pixels wide, SDL_ttf %d\n", word, width, w);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string run_dir =
      bench::bring_up("language bench", "language-bench", "0 320 240 0 1 1.000000");
  if (!same_size_as_sdl_ttf("متابعة") || !same_size_as_sdl_ttf("رجوع")) {
    bench::take_down(run_dir);
    return 1;
  }
  for (int round = 0; round < kRounds; ++round) {
    for (int64_t arabic : {0, 1}) {
      benchmark::RegisterBenchmark("BM_EngineCountdown", BM_EngineCountdown)
          ->Arg(arabic)
          ->MinTime(0.2);
      benchmark::RegisterBenchmark("BM_PlainCountdown", BM_PlainCountdown)
          ->Arg(arabic)
          ->MinTime(0.2);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nthe countdown's text made every frame, fastest of %d rounds\n", kRounds);
  for (int64_t arabic : {0, 1}) {
    const std::string arg = arabic ? "/1" : "/0";
    const bench::RatioReporter::Best* engine_side = reporter.find("BM_EngineCountdown" + arg);
    const bench::RatioReporter::Best* plain = reporter.find("BM_PlainCountdown" + arg);
    if (engine_side && plain)
      printf("  %s: engine %.1f us, SDL_ttf %.1f us, ratio %.3f\n", arabic ? "Arabic" : "English",
             engine_side->cpu / 1000, plain->cpu / 1000, engine_side->cpu / plain->cpu);
  }
  benchmark::Shutdown();
  bench::take_down(run_dir);
  return 0;
}
