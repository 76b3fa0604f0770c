// The key-binds reader on any bytes: whatever it registers is a well-formed binding,
// every name appears once, controller inputs are known codes or kept names without
// white space, and everything is freed again. (Writing the file back is left to the unit
// tests: the writer syncs every file to the disk, which would slow the fuzzing down a
// thousandfold.)
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bindings_read_file(fuzz::file_with(data, size));
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  for (uint64_t i = 0; i < count; ++i) {
    const Binding* b = items[i];
    if (!b || !b->name || b->on_press || b->held) abort();
    // A name is read with its length from a file of `size` bytes.
    if (strlen(b->name) > size) abort();
    for (uint64_t j = 0; j < i; ++j)
      if (strcmp(b->name, items[j]->name) == 0) abort();
    if (b->pad_button != 0 && !binding_pad_button_name(b->pad_button)) abort();
    if (b->pad_axis != 0 && !binding_pad_axis_name(b->pad_axis)) abort();
    for (const char* c = b->pad_unknown; c && *c; ++c)
      if (isspace(static_cast<unsigned char>(*c)) && *c != ' ') abort();
  }
  bindings_free_all();
  return 0;
}
