// The key-binds file: a header with the number of entries, then one line per binding
// ("\n%lu %s %lu %d %d": name length, name, key, button, wheel), no final line break.
// Controller inputs follow in a part of their own, written only when some binding has
// one: "\ncontroller %lu", then per input "\n%lu %s %s" (name length, name, input name;
// engine/input/binding.h lists the names). Readers that predate it stop after the counted
// entries, so they never see it; an input name this build does not know is kept with its
// binding and written back. The menu's navigation bindings come after both, in a part of
// their own ("\nmenu %lu", then per binding "\n%lu %s %lu %d %d %lu" and its controller
// input names, each after a space), so that no earlier reader meets them: they are
// neither counted in the header nor listed in the controller part.
//
// The reader scans numbers exactly as the C library's "%lu" and "%d" conversions do
// (leading white space skipped, an optional sign, decimal digits; a lone sign is used up
// by a failed conversion; out-of-range values saturate like strtoul and strtol, and "%d"
// keeps the low 32 bits), but with defined results for every input. A corrupt file
// never ends the program: a name length longer than the rest of the file stops the
// reading before anything is allocated for it, and a header larger than the entries
// ends the reading once no further entry can be found. Reading takes time linear in the
// file: each entry finds its binding through an index by name. A file holds at most
// kMaxKeybindsEntries entries in all its parts (the rest is not read), and a binding at
// most kMaxBindingInputs controller inputs.
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/base/atomic_file.h"
#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/platform/platform.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"

namespace {

// No binding name comes anywhere near this; a longer one can only be a corrupt file.
constexpr uint64_t kMaxNameLength = 1u << 20;
// The words that open the controller part and the menu part.
constexpr const char* kControllerMarker = "controller";
constexpr const char* kMenuMarker = "menu";
// A navigation binding has its button, its axis direction and a few unknown inputs.
constexpr unsigned long kMaxMenuInputs = 16;
// No controller input name comes near this; a longer one ends the reading.
constexpr size_t kMaxInputName = 64;

// A byte stream with a position and the size known at opening.
class Scanner {
 public:
  explicit Scanner(FILE* file) : file_(file) {
    struct stat info {};
    const int fd = fileno(file);
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<uint64_t>(info.st_size);
    } else if (fd < 0 && fseek(file, 0, SEEK_END) == 0) {
      // A file held in memory (a recording's copy) knows its size too.
      long end = ftell(file);
      if (end >= 0) size_ = static_cast<uint64_t>(end);
      rewind(file);
    }
  }

  uint64_t position() const { return position_; }
  // Bytes left before the end of the file (as large as possible when unknown).
  uint64_t remaining() const { return size_ > position_ ? size_ - position_ : 0; }

  int get() {
    int c = fgetc(file_);
    if (c != EOF) ++position_;
    return c;
  }

  void unget(int c) {
    if (c == EOF) return;
    ungetc(c, file_);
    --position_;
  }

  // The next run of bytes other than white space, up to `limit` of them, after any white
  // space; false when there is none or it is longer.
  bool scan_word(char* out, size_t limit) {
    skip_space();
    size_t n = 0;
    int c = get();
    while (c != EOF && !isspace(c) && c != '\0') {
      if (n == limit) return false;
      out[n++] = static_cast<char>(c);
      c = get();
    }
    unget(c);
    out[n] = '\0';
    return n > 0;
  }

  void skip_space() {
    int c;
    do c = get();
    while (c != EOF && isspace(c));
    unget(c);
  }

  // "%lu": false when no digits follow the optional sign.
  bool scan_unsigned(unsigned long* out) {
    bool negative = false;
    unsigned long magnitude = 0;
    bool overflow = false;
    if (!scan_digits(&negative, &magnitude, &overflow)) return false;
    if (overflow) {
      *out = ULONG_MAX;
    } else {
      *out = negative ? 0ul - magnitude : magnitude;
    }
    return true;
  }

  // "%d": the value as a long (saturated), then its low 32 bits.
  bool scan_int(int* out) {
    bool negative = false;
    unsigned long magnitude = 0;
    bool overflow = false;
    if (!scan_digits(&negative, &magnitude, &overflow)) return false;
    long value;
    const unsigned long long_max = static_cast<unsigned long>(LONG_MAX);
    if (!negative) {
      value = (overflow || magnitude > long_max) ? LONG_MAX : static_cast<long>(magnitude);
    } else if (overflow || magnitude > long_max + 1) {
      value = LONG_MIN;
    } else {
      value = static_cast<long>(0ul - magnitude);
    }
    *out = static_cast<int>(value);
    return true;
  }

 private:
  bool scan_digits(bool* negative, unsigned long* magnitude, bool* overflow) {
    skip_space();
    int c = get();
    if (c == '+' || c == '-') {
      *negative = c == '-';
      c = get();
    }
    if (c == EOF || !isdigit(c)) {
      unget(c);
      return false;
    }
    while (c != EOF && isdigit(c)) {
      unsigned long digit = static_cast<unsigned long>(c - '0');
      if (*magnitude > (ULONG_MAX - digit) / 10) *overflow = true;
      *magnitude = *magnitude * 10 + digit;
      c = get();
    }
    unget(c);
    return true;
  }

  FILE* file_;
  uint64_t position_ = 0;
  uint64_t size_ = UINT64_MAX;
};

enum class Entry { Registered, Skipped, End };

// What one reading of a file keeps: the bindings by name, so that each entry finds its
// binding in constant time however many the file names, and the entries it may still read.
struct Reading {
  std::unordered_map<std::string_view, Binding*> by_name;
  unsigned long entries_left = kMaxKeybindsEntries;

  Reading() {
    for (uint64_t i = 0; i < binding_registry.count; ++i) {
      Binding* b = ptrlist_at<Binding>(binding_registry, i);
      if (b->name) by_name.emplace(b->name, b);  // the first of a name wins, as in lookups
    }
  }

  // The binding of that name, registered with the codes when there is none yet (*fresh).
  Binding* find_or_register(const char* name, uint32_t key, int16_t button, int8_t wheel,
                            bool* fresh) {
    ++binding_name_compares;
    const auto found = by_name.find(name);
    *fresh = found == by_name.end();
    if (!*fresh) return found->second;
    Binding* binding = binding_append(name, key, button, wheel);
    by_name.emplace(binding->name, binding);
    return binding;
  }
};

// The length-prefixed name that starts an entry, in a new heap string owned by the
// caller; none, with Skipped or End, when the entry has no readable name.
char* read_name(Scanner& in, Entry* failure) {
  unsigned long length = 0;
  if (!in.scan_unsigned(&length)) {
    *failure = Entry::Skipped;
    return nullptr;
  }
  in.skip_space();
  if (length > in.remaining() || length > kMaxNameLength) {
    *failure = Entry::End;
    return nullptr;
  }
  char* name = static_cast<char*>(mem_alloc(static_cast<uint32_t>(length + 1)));
  for (unsigned long i = 0; i < length; ++i) name[i] = static_cast<char>(in.get());
  name[length] = '\0';
  return name;
}

// One repetition of the entry format; End when the reading has to stop here.
Entry read_entry(Scanner& in, Reading& reading) {
  Entry failure = Entry::Skipped;
  char* name = read_name(in, &failure);
  if (!name) return failure;

  unsigned long key = 0;
  int button = 0, wheel = 0;
  bool complete = in.scan_unsigned(&key) && in.scan_int(&button) && in.scan_int(&wheel);
  if (complete) {
    bool fresh = false;
    reading.find_or_register(name, static_cast<uint32_t>(key), static_cast<int16_t>(button),
                             static_cast<int8_t>(wheel), &fresh);
  }
  free(name);
  return complete ? Entry::Registered : Entry::Skipped;
}

// Adds an input name this build does not know to the binding's kept ones, once, while
// the binding keeps fewer than kMaxBindingInputs.
void keep_unknown_input(Binding* binding, const char* input) {
  const char* kept = binding->pad_unknown;
  const size_t length = strlen(input);
  size_t words = 0;
  for (const char* at = kept; at && *at;) {
    const char* end = strchr(at, ' ');
    const size_t word = end ? static_cast<size_t>(end - at) : strlen(at);
    ++binding_name_compares;
    if (word == length && memcmp(at, input, length) == 0) return;
    ++words;
    at = end ? end + 1 : at + word;
  }
  // With its button and its axis direction, a binding keeps at most this many inputs.
  if (words + 2 >= kMaxBindingInputs) return;
  char* longer = kept ? string_format("%s %s", kept, input) : string_dup(input);
  free(binding->pad_unknown);
  binding->pad_unknown = longer;
}

// Gives a binding one controller input name read from the file.
void add_input(Binding* binding, const char* input) {
  uint8_t pad_button = 0;
  int8_t pad_axis = 0;
  if (!binding_pad_from_token(input, &pad_button, &pad_axis)) {
    keep_unknown_input(binding, input);
  } else if (pad_button != 0) {
    binding->pad_button = pad_button;
  } else {
    binding->pad_axis = pad_axis;
  }
}

// One entry of the controller part: the named binding (registered when the file has no
// entry for it) gets the input.
Entry read_controller_entry(Scanner& in, Reading& reading) {
  Entry failure = Entry::Skipped;
  char* name = read_name(in, &failure);
  if (!name) return failure;

  char input[kMaxInputName + 1];
  if (!in.scan_word(input, kMaxInputName)) {
    free(name);
    return Entry::End;
  }
  bool fresh = false;
  Binding* binding = reading.find_or_register(name, 0, 0, 0, &fresh);
  free(name);
  add_input(binding, input);
  return Entry::Registered;
}

// One entry of the menu part: a navigation binding with its codes and controller inputs.
// A name the file already gave earlier keeps what it got there.
Entry read_menu_entry(Scanner& in, Reading& reading) {
  Entry failure = Entry::Skipped;
  char* name = read_name(in, &failure);
  if (!name) return failure;
  unsigned long key = 0, inputs = 0;
  int button = 0, wheel = 0;
  if (!(in.scan_unsigned(&key) && in.scan_int(&button) && in.scan_int(&wheel) &&
        in.scan_unsigned(&inputs)) ||
      inputs > kMaxMenuInputs) {
    free(name);
    return Entry::End;
  }
  bool fresh = false;
  Binding* binding = reading.find_or_register(name, static_cast<uint32_t>(key),
                                              static_cast<int16_t>(button),
                                              static_cast<int8_t>(wheel), &fresh);
  free(name);
  if (fresh) binding->navigation = true;
  for (unsigned long i = 0; i < inputs; ++i) {
    char input[kMaxInputName + 1];
    if (!in.scan_word(input, kMaxInputName)) return Entry::End;
    if (fresh) add_input(binding, input);
  }
  return Entry::Registered;
}

// Reads the counted entries of one part; stops early at a corrupt one, and once the
// file has given as many entries as it may hold.
template <typename ReadEntry>
void read_entries(Scanner& in, Reading& reading, unsigned long entries, ReadEntry read_entry) {
  for (unsigned long left = entries; left > 0; --left) {
    if (reading.entries_left == 0) return;
    --reading.entries_left;
    const uint64_t before = in.position();
    Entry entry = read_entry(in, reading);
    if (entry == Entry::End) break;
    // A repetition that neither moved on nor registered leaves the scanner exactly
    // as it found it, so every further one would do the same.
    if (entry == Entry::Skipped && in.position() == before) break;
  }
}

// The parts after the counted entries: the controller part, then the menu part, each
// when the file has it.
void read_later_parts(Scanner& in, Reading& reading) {
  char word[16];
  if (reading.entries_left == 0 || !in.scan_word(word, sizeof word - 1)) return;
  unsigned long entries = 0;
  if (strcmp(word, kControllerMarker) == 0) {
    if (!in.scan_unsigned(&entries)) return;
    read_entries(in, reading, entries, read_controller_entry);
    if (reading.entries_left == 0 || !in.scan_word(word, sizeof word - 1)) return;
  }
  if (strcmp(word, kMenuMarker) != 0 || !in.scan_unsigned(&entries)) return;
  read_entries(in, reading, entries, read_menu_entry);
}

// Calls input(name, length) for each controller input of a binding: its button, its axis
// direction, then the names kept from the file.
template <typename Input>
void for_each_input_of(const Binding* b, Input input) {
  if (const char* token = binding_pad_token(b->pad_button, 0)) input(token, strlen(token));
  if (const char* token = binding_pad_token(0, b->pad_axis)) input(token, strlen(token));
  for (const char* at = b->pad_unknown; at && *at;) {
    const char* end = strchr(at, ' ');
    const size_t word = end ? static_cast<size_t>(end - at) : strlen(at);
    if (word > 0) input(at, word);
    at = end ? end + 1 : at + word;
  }
}

// Calls visit(binding) for every binding of the counted part (navigation: false) or of
// the menu part (true), in registry order.
template <typename Visit>
void for_each_in_part(bool navigation, Visit visit) {
  for (uint64_t i = 0; i < binding_registry.count; ++i) {
    const Binding* b = ptrlist_at<Binding>(binding_registry, i);
    if (b->navigation == navigation) visit(b);
  }
}

// Calls line(binding, input name, length) for every controller input of every binding of
// the counted part, in registry order.
template <typename Line>
void for_each_controller_input(Line line) {
  for_each_in_part(false, [&line](const Binding* b) {
    for_each_input_of(b, [&](const char* input, size_t length) { line(b, input, length); });
  });
}

void print_bindings(FILE* stream, void*) {
  unsigned long counted = 0, navigation = 0;
  for_each_in_part(false, [&counted](const Binding*) { ++counted; });
  for_each_in_part(true, [&navigation](const Binding*) { ++navigation; });
  fprintf(stream, "%lu", counted);
  for_each_in_part(false, [stream](const Binding* b) {
    const char* name = b->name ? b->name : "";
    fprintf(stream, "\n%lu %s %lu %d %d", static_cast<unsigned long>(strlen(name)), name,
            static_cast<unsigned long>(b->key), static_cast<int>(b->button),
            static_cast<int>(b->wheel));
  });
  unsigned long inputs = 0;
  for_each_controller_input([&inputs](const Binding*, const char*, size_t) { ++inputs; });
  // A file without controllers or navigation is byte for byte as before.
  if (inputs != 0) {
    fprintf(stream, "\n%s %lu", kControllerMarker, inputs);
    for_each_controller_input([stream](const Binding* b, const char* input, size_t length) {
      const char* name = b->name ? b->name : "";
      fprintf(stream, "\n%lu %s %.*s", static_cast<unsigned long>(strlen(name)), name,
              static_cast<int>(length), input);
    });
  }
  if (navigation == 0) return;
  fprintf(stream, "\n%s %lu", kMenuMarker, navigation);
  for_each_in_part(true, [stream](const Binding* b) {
    const char* name = b->name ? b->name : "";
    unsigned long count = 0;
    for_each_input_of(b, [&count](const char*, size_t) { ++count; });
    fprintf(stream, "\n%lu %s %lu %d %d %lu", static_cast<unsigned long>(strlen(name)), name,
            static_cast<unsigned long>(b->key), static_cast<int>(b->button),
            static_cast<int>(b->wheel), count);
    for_each_input_of(b, [stream](const char* input, size_t length) {
      fprintf(stream, " %.*s", static_cast<int>(length), input);
    });
  });
}

}  // namespace

void vorlath::bindings_read_file(const char* path) {
  FILE* file = platform().open_player_file(path);
  if (!file) return;
  Scanner in(file);
  Reading reading;
  unsigned long entries = 0;
  if (in.scan_unsigned(&entries)) {
    read_entries(in, reading, entries, read_entry);
    read_later_parts(in, reading);
  }
  fclose(file);
}

void vorlath::bindings_write_file(const char* path) {
  write_file_atomically(path, print_bindings, nullptr);
}
