// Fuzz target for the Ogg Vorbis reader (see ogg_fuzz_body.h).
#include "tests/fuzz/ogg_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ogg_fuzz::run(data, size);
}
