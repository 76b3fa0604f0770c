// The best-level reader on any bytes. It reads "topscore.txt" in the working directory,
// so the run works in a folder of its own where that name links to the fuzzer's input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

char folder[] = "/tmp/vorlath-best-level-fuzz-XXXXXX";

void remove_folder() {
  unlink((std::string(folder) + "/topscore.txt").c_str());
  rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* input = fuzz::file_with(nullptr, 0);
  if (!mkdtemp(folder) || chdir(folder) != 0 || symlink(input, "topscore.txt") != 0) abort();
  atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::file_with(data, size);
  game.best_level = 99;
  game_load_best();
  // Only 32 bits travel through the file.
  if (game.best_level > UINT32_MAX) abort();
  return 0;
}
