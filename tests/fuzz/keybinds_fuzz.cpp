// The key-binds reader on any bytes: whatever it registers is a well-formed binding,
// every name appears once, and everything is freed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/input/binding.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bindings_read_file(fuzz::file_with(data, size));
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  for (uint64_t i = 0; i < count; ++i) {
    if (!items[i] || !items[i]->name || items[i]->on_press || items[i]->held) abort();
    // A name is read with its length from a file of `size` bytes.
    if (strlen(items[i]->name) > size) abort();
    for (uint64_t j = 0; j < i; ++j)
      if (strcmp(items[i]->name, items[j]->name) == 0) abort();
  }
  bindings_free_all();
  return 0;
}
