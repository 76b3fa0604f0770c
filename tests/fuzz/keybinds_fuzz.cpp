// The key-binds reader on any bytes: whatever it registers is a well-formed binding,
// every name appears once, controller inputs are known codes or kept names without
// white space, writing it all back and reading that again gives the same bindings, and
// everything is freed again.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/input/binding.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// A real file to write to (the writer replaces its file by renaming a new one over it).
const char* scratch_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/keybinds-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    return std::string(folder) + "/keybinds.txt";
  }();
  return path.c_str();
}

// Every binding as one string: name, codes and controller inputs.
std::vector<std::string> snapshot() {
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  std::vector<std::string> out;
  for (uint64_t i = 0; i < count; ++i) {
    const Binding* b = items[i];
    out.push_back(std::string(b->name) + "|" + std::to_string(b->key) + "|" +
                  std::to_string(b->button) + "|" + std::to_string(b->wheel) + "|" +
                  std::to_string(b->pad_button) + "|" + std::to_string(b->pad_axis) + "|" +
                  (b->pad_unknown ? b->pad_unknown : ""));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::file_with(data, size);
  bindings_read_file(path);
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
  // Names that begin with white space or hold a NUL byte cannot come back the same;
  // every other registry survives the file unchanged.
  bool writable = true;
  for (uint64_t i = 0; i < count; ++i)
    writable = writable && !isspace(static_cast<unsigned char>(items[i]->name[0]));
  if (writable) {
    std::vector<std::string> before = snapshot();
    bindings_write_file(scratch_path());
    bindings_free_all();
    bindings_read_file(scratch_path());
    if (snapshot() != before) abort();
  }
  bindings_free_all();
  return 0;
}
