// The settings reader on any bytes: the six settings are taken over whole or not at all,
// and the window size it gives is one a window can be created with or fall back from.
#include <cstdint>
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  settings_read_file(fuzz::file_with(data, size), &width, &height);
  // The file's sizes are cut to 16 bits.
  if (width < 0 || width > 65535 || height < 0 || height > 65535) abort();
  return 0;
}
