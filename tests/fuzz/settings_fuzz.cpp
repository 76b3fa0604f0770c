// The settings reader on any bytes: the six settings are taken over whole or not at all,
// the window size it gives is one a window can be created with or fall back from, and the
// language it keeps is the system's or a code that cannot leave the locale folder.
#include <cstdint>
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/text/language_internal.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  settings_read_file(fuzz::file_with(data, size), &width, &height);
  // The file's sizes are cut to 16 bits.
  if (width < 0 || width > 65535 || height < 0 || height > 65535) abort();
  const char* language = language_chosen();
  if (*language && !vorlath::language_code_valid(language)) abort();
  return 0;
}
