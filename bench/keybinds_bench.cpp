// Reading a key-binds file of 1,000 to 8,000 controller entries, each naming a binding of
// its own (the part whose reading once grew with the square of its length), against the
// plain work of reading the same bytes one by one and counting its lines. The time per
// entry must stay flat as the file grows; the run fails when the reader does not find as
// many bindings as the file has entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"

namespace {

constexpr int kRounds = 3;
constexpr int64_t kSizes[] = {1000, 2000, 4000, 8000};
std::string dir;
bool sides_agree = true;

std::string path_for(int64_t n) { return dir + "/keybinds-" + std::to_string(n) + ".txt"; }

// "0", then a controller part of n entries "\n<length> B<i> a".
void write_file(int64_t n) {
  FILE* file = fopen(path_for(n).c_str(), "w");
  if (!file) abort();
  fprintf(file, "0\ncontroller %lld", static_cast<long long>(n));
  for (int64_t i = 0; i < n; ++i) {
    const std::string name = "B" + std::to_string(i);
    fprintf(file, "\n%zu %s a", name.size(), name.c_str());
  }
  fclose(file);
}

void BM_ReadKeybinds(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string path = path_for(n);
  uint64_t count = 0;
  for (auto _ : state) {
    bindings_free_all();
    bindings_read_file(path.c_str());
    binding_list(nullptr, &count);
  }
  if (count != static_cast<uint64_t>(n)) {
    sides_agree = false;
    state.SkipWithError("the reader found a different number of bindings");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The floor: the same bytes read one by one, lines counted.
void BM_ReadBytes(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string path = path_for(n);
  int64_t lines = 0;
  for (auto _ : state) {
    FILE* file = fopen(path.c_str(), "r");
    lines = 1;
    for (int c; (c = fgetc(file)) != EOF;) lines += c == '\n';
    fclose(file);
  }
  if (lines != n + 2) {
    sides_agree = false;
    state.SkipWithError("the file has a different number of lines");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

int main(int argc, char** argv) {
  dir = bench::make_scratch_dir("keybinds-bench");
  if (dir.empty()) return 1;
  for (int64_t n : kSizes) write_file(n);
  for (int round = 0; round < kRounds; ++round) {
    for (int64_t n : kSizes) {
      benchmark::RegisterBenchmark("BM_ReadKeybinds", BM_ReadKeybinds)->Arg(n)->MinTime(0.1);
      benchmark::RegisterBenchmark("BM_ReadBytes", BM_ReadBytes)->Arg(n)->MinTime(0.1);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\nkey-binds file, controller entries, fastest of %d rounds: time per entry\n", kRounds);
  printf("  %8s %14s %14s %8s\n", "entries", "reader (ns)", "bytes (ns)", "ratio");
  double first = 0, last = 0;
  for (int64_t n : kSizes) {
    const std::string arg = "/" + std::to_string(n);
    const bench::RatioReporter::Best* reader = reporter.find("BM_ReadKeybinds" + arg);
    const bench::RatioReporter::Best* bytes = reporter.find("BM_ReadBytes" + arg);
    if (!reader || !bytes) continue;
    const double per_reader = reader->cpu / n, per_bytes = bytes->cpu / n;
    printf("  %8lld %14.1f %14.1f %8.2f\n", static_cast<long long>(n), per_reader, per_bytes,
           per_reader / per_bytes);
    if (n == kSizes[0]) first = per_reader;
    last = per_reader;
  }
  if (first > 0)
    printf("  per entry at %lld against %lld entries: %.2f (linear: about 1; goal < 1.5)\n",
           static_cast<long long>(kSizes[3]), static_cast<long long>(kSizes[0]), last / first);
  benchmark::Shutdown();
  bindings_free_all();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!sides_agree) {
    fprintf(stderr, "keybinds_bench: the sides disagree\n");
    return 1;
  }
  return 0;
}
