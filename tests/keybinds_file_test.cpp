// The key-binds file in-process: the exact bytes the writer produces, and what the
// reader makes of well-formed and malformed files, binding by binding; the controller
// part, and how files with and without it meet readers from before and after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "tests/support/harness.h"
#include "tests/support/keybinds_defaults.h"

namespace {

class KeybindsFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    bindings_free_all();
    vt::remove_tree(dir_);
  }

  std::string path() const { return dir_ + "/keybinds.txt"; }

  // The registry after reading a file with this content, one "name|key|button|wheel"
  // per binding.
  std::vector<std::string> read(const std::string& content) {
    bindings_free_all();
    vt::write_file(path(), content);
    bindings_read_file(path().c_str());
    return registry();
  }

  static std::vector<std::string> registry() {
    std::vector<std::string> out;
    Binding** items = nullptr;
    uint64_t count = 0;
    binding_list(&items, &count);
    for (uint64_t i = 0; i < count; ++i) {
      const Binding* b = items[i];
      out.push_back(std::string(b->name ? b->name : "(none)") + "|" + std::to_string(b->key) +
                    "|" + std::to_string(b->button) + "|" + std::to_string(b->wheel));
    }
    return out;
  }

 private:
  std::string dir_ = vt::make_temp_dir();
};

using Registry = std::vector<std::string>;

TEST_F(KeybindsFileTest, FirstRunDefaultsAreWrittenByteForByte) {
  binding_register("Pause Menu", 27, 0, 0);
  binding_register("Scroll Down Keybinds", 0, 0, -1);
  binding_register("Scroll Up Keybinds", 0, 0, 1);
  binding_register("Toggle FPS Display", 112, 0, 0);
  binding_register("Skip Logo Screen", 27, 0, 0);
  bindings_write_file(path().c_str());
  EXPECT_EQ(vt::read_file(path()), vt::kEngineKeybindsFile);
}

TEST_F(KeybindsFileTest, EmptyRegistryAndNamelessBindingStillMakeReadableFiles) {
  bindings_write_file(path().c_str());
  EXPECT_EQ(vt::read_file(path()), "0");

  binding_register(nullptr, 5, 0, 0);
  bindings_write_file(path().c_str());
  EXPECT_EQ(vt::read_file(path()), "1\n0  5 0 0");
  EXPECT_EQ(read(vt::read_file(path())), (Registry{"|5|0|0"}));
}

TEST_F(KeybindsFileTest, EveryCodeSurvivesARoundTrip) {
  binding_register("Keypad Enter", 0x40000058, 0, 0);
  binding_register("Any Left Click", 0, -1, 0);
  binding_register("Thumb Button", 0, 255, 0);
  binding_register("Odd", 0xFFFFFFFF, -32768, -128);
  Registry before = registry();
  bindings_write_file(path().c_str());
  EXPECT_EQ(read(vt::read_file(path())), before);
}

// A file's codes win over later registrations under the same name.
TEST_F(KeybindsFileTest, FileCodesWinOverTheProgramsDefaults) {
  read("1\n18 Toggle FPS Display 102 0 0");
  Binding* toggle = binding_register("Toggle FPS Display", 112, 0, 0);
  EXPECT_EQ(toggle->key, 102u);
  binding_register("Pause Menu", 27, 0, 0);
  EXPECT_EQ(registry(), (Registry{"Toggle FPS Display|102|0|0", "Pause Menu|27|0|0"}));
}

struct ReadCase {
  const char* what;
  std::string content;
  Registry expected;
};

// Malformed files give exactly what the C library's scanner would read from them, and
// never more than a corrupt entry allows: a name length beyond the end of the file
// stops the reading there, keeping what came before.
TEST_F(KeybindsFileTest, ReaderResults) {
  const ReadCase cases[] = {
      {"two entries", "2\n4 Jump 32 0 0\n4 Duck 0 0 -1", {"Jump|32|0|0", "Duck|0|0|-1"}},
      {"white space is free", "2 4 Jump\t32 0 0   4 Duck 0 3\n\n1", {"Jump|32|0|0", "Duck|0|3|1"}},
      {"header larger than the entries", "3\n4 Jump 32 0 0\n4 Duck 0 0 -1",
       {"Jump|32|0|0", "Duck|0|0|-1"}},
      {"header smaller than the entries", "1\n4 Jump 32 0 0\n4 Duck 0 0 -1", {"Jump|32|0|0"}},
      {"header that does not convert", "two\n4 Jump 32 0 0", {}},
      {"empty file", "", {}},
      {"second entry of a name is ignored", "2\n4 Jump 32 0 0\n4 Jump 99 0 0", {"Jump|32|0|0"}},
      {"length too short: the rest is lost", "2\n3 Jump 32 0 0\n4 Duck 0 0 -1", {}},
      {"length too long: the name takes the space", "2\n5 Jump 32 0 0\n4 Duck 0 0 -1",
       {"Jump |32|0|0", "Duck|0|0|-1"}},
      {"name starting with a space", "1\n5  Jump 32 0 0", {"Jump |32|0|0"}},
      {"negative codes", "1\n1 a -1 -32769 -129", {"a|4294967295|32767|127"}},
      {"huge codes", "1\n1 b 99999999999999999999 99999999999 300", {"b|4294967295|-6145|44"}},
      {"codes cut to their width", "1\n1 c 4294967297 65537 -1", {"c|1|1|-1"}},
      {"non-numeric code: it and the rest are lost", "2\n1 a x 0 0\n1 b 1 0 0", {}},
      {"a lone sign is used up", "2\n+\n4 Jump 32 0 0", {"Jump|32|0|0"}},
      {"huge name length", "2\n4 Jump 32 0 0\n99999999999 X 1 0 0", {"Jump|32|0|0"}},
      {"negative name length", "2\n4 Jump 32 0 0\n-1 X 1 0 0", {"Jump|32|0|0"}},
      {"name length one past the end", "1\n12 Jump 32 0 0", {}},
      {"huge header", "18446744073709551615\n4 Jump 32 0 0", {"Jump|32|0|0"}},
      {"name holding a NUL byte", std::string("1\n3 a\0b 5 0 0", 13), {"a|5|0|0"}},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(read(c.content), c.expected) << c.what;
  }
}

TEST_F(KeybindsFileTest, GarbageNeverEndsTheReading) {
  std::string bytes;
  uint32_t state = 12345;
  for (int round = 0; round < 50; ++round) {
    bytes.clear();
    for (int i = 0; i < 400; ++i) {
      state = state * 1103515245 + 12345;
      bytes.push_back(static_cast<char>(state >> 16));
    }
    // Garbage behind a plausible start, and garbage alone.
    read("9\n4 Jump 32 0 0\n" + bytes);
    EXPECT_EQ(registry().at(0), "Jump|32|0|0");
    read(bytes);
  }
}

// Every binding with a controller input as "name|pad button|pad axis|kept names".
std::vector<std::string> controller_inputs() {
  std::vector<std::string> out;
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  for (uint64_t i = 0; i < count; ++i) {
    const Binding* b = items[i];
    if (!b->pad_button && !b->pad_axis && !b->pad_unknown) continue;
    out.push_back(std::string(b->name) + "|" + std::to_string(b->pad_button) + "|" +
                  std::to_string(b->pad_axis) + "|" + (b->pad_unknown ? b->pad_unknown : ""));
  }
  return out;
}

// The reader as it was before controllers, following the documented steps with the C
// library's own scanner: the header, then that many entries, nothing more.
Registry read_as_before(const std::string& path) {
  Registry out;
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return out;
  unsigned long entries = 0;
  if (fscanf(file, "%lu", &entries) == 1) {
    for (unsigned long left = entries; left > 0; --left) {
      unsigned long length = 0;
      if (fscanf(file, "\n%lu ", &length) != 1) continue;
      std::string name;
      for (unsigned long i = 0; i < length; ++i) name.push_back(static_cast<char>(fgetc(file)));
      unsigned long key = 0;
      int button = 0, wheel = 0;
      if (fscanf(file, " %lu %d %d", &key, &button, &wheel) == 3) {
        out.push_back(name + "|" + std::to_string(key) + "|" + std::to_string(button) + "|" +
                      std::to_string(wheel));
      }
    }
  }
  fclose(file);
  return out;
}

TEST_F(KeybindsFileTest, ControllerInputsAreWrittenInAPartOfTheirOwn) {
  binding_register_pad("Pause Menu", 27, 0, 0, 7, 0);           // Start
  binding_register_pad("Pointer Left", 0, 0, 0, 0, -1);         // left stick left
  binding_register_pad("Fire", 0, -1, 0, 1, 6);                 // A and the right trigger
  binding_register("Toggle FPS Display", 112, 0, 0);
  bindings_write_file(path().c_str());
  const std::string counted =
      "4\n10 Pause Menu 27 0 0\n12 Pointer Left 0 0 0\n4 Fire 0 -1 0\n"
      "18 Toggle FPS Display 112 0 0";
  EXPECT_EQ(vt::read_file(path()), counted +
                                       "\ncontroller 4\n10 Pause Menu start\n"
                                       "12 Pointer Left -leftx\n4 Fire a\n4 Fire +righttrigger");

  // Today's reader takes the counted entries, as a reader from before controllers does,
  // and both see the same keys, buttons and wheel steps.
  Registry before = registry();
  std::vector<std::string> inputs = controller_inputs();
  EXPECT_EQ(read_as_before(path()), before);
  EXPECT_EQ(read(vt::read_file(path())), before);
  EXPECT_EQ(controller_inputs(), inputs);
  EXPECT_EQ(inputs, (std::vector<std::string>{"Pause Menu|7|0|", "Pointer Left|0|-1|",
                                              "Fire|1|6|"}));

  // A file from before controllers reads exactly as before: no controller inputs.
  EXPECT_EQ(read(counted), before);
  EXPECT_TRUE(controller_inputs().empty());
  // And the program's controller defaults then apply to the bindings it registers.
  EXPECT_EQ(binding_register_pad("Pause Menu", 0, 0, 0, 7, 0)->pad_button, 7);
}

// The reader of the build before the menu part: the counted entries, then the controller
// part when it follows, with the C library's own scanner. One "name|key|button|wheel"
// per binding, then "name|input" per controller input.
Registry read_as_controller_build(const std::string& path) {
  Registry out = read_as_before(path);
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return out;
  // Skip the counted entries the way that reader left the stream: after the last one.
  unsigned long entries = 0;
  if (fscanf(file, "%lu", &entries) == 1) {
    for (unsigned long left = entries; left > 0; --left) {
      unsigned long length = 0, key = 0;
      int button = 0, wheel = 0;
      if (fscanf(file, "\n%lu ", &length) != 1) continue;
      for (unsigned long i = 0; i < length; ++i) fgetc(file);
      if (fscanf(file, " %lu %d %d", &key, &button, &wheel) != 3) continue;
    }
    char word[16] = {};
    unsigned long inputs = 0;
    if (fscanf(file, " %15s %lu", word, &inputs) == 2 && std::string(word) == "controller") {
      for (unsigned long left = inputs; left > 0; --left) {
        unsigned long length = 0;
        if (fscanf(file, "\n%lu ", &length) != 1) break;
        std::string name;
        for (unsigned long i = 0; i < length; ++i) name.push_back(static_cast<char>(fgetc(file)));
        char input[65] = {};
        if (fscanf(file, " %64s", input) != 1) break;
        out.push_back(name + "|" + input);
      }
    }
  }
  fclose(file);
  return out;
}

TEST_F(KeybindsFileTest, NavigationBindingsComeLastWhereEarlierReadersNeverLook) {
  binding_register_pad("Pause Menu", 27, 0, 0, 7, 0);
  binding_register("Toggle FPS Display", 112, 0, 0);
  Binding* up = binding_register_pad("Menu Up", 1073741906, 0, 0, 12, -2);  // up, d-pad, stick
  up->navigation = true;
  Binding* back = binding_register_pad("Menu Back", 27, 0, 0, 2, 0);
  back->navigation = true;
  bindings_write_file(path().c_str());
  const std::string earlier =
      "2\n10 Pause Menu 27 0 0\n18 Toggle FPS Display 112 0 0\ncontroller 1\n10 Pause Menu start";
  EXPECT_EQ(vt::read_file(path()),
            earlier + "\nmenu 2\n7 Menu Up 1073741906 0 0 2 dpup -lefty\n9 Menu Back 27 0 0 1 b");

  // The earlier build reads its own bindings and nothing of the navigation ones.
  EXPECT_EQ(read_as_controller_build(path()),
            (Registry{"Pause Menu|27|0|0", "Toggle FPS Display|112|0|0", "Pause Menu|start"}));

  // This build reads everything back as it was.
  EXPECT_EQ(read(vt::read_file(path())),
            (Registry{"Pause Menu|27|0|0", "Toggle FPS Display|112|0|0",
                      "Menu Up|1073741906|0|0", "Menu Back|27|0|0"}));
  EXPECT_EQ(controller_inputs(), (std::vector<std::string>{"Pause Menu|7|0|", "Menu Up|12|-2|",
                                                           "Menu Back|2|0|"}));
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  ASSERT_EQ(count, 4u);
  EXPECT_FALSE(items[1]->navigation);
  EXPECT_TRUE(items[2]->navigation);
  EXPECT_TRUE(items[3]->navigation);

  // An earlier file (no menu part) reads as before; the program's defaults then apply.
  EXPECT_EQ(read(earlier), (Registry{"Pause Menu|27|0|0", "Toggle FPS Display|112|0|0"}));
  // A corrupt menu part keeps everything before it.
  EXPECT_EQ(read(earlier + "\nmenu 2\n7 Menu Up 82 0 0 99 x"),
            (Registry{"Pause Menu|27|0|0", "Toggle FPS Display|112|0|0"}));
  EXPECT_EQ(read(earlier + "\nmenu 2\n7 Menu Up 82 0 0 1 mystery\n9 Menu Back"),
            (Registry{"Pause Menu|27|0|0", "Toggle FPS Display|112|0|0", "Menu Up|82|0|0"}));
  EXPECT_EQ(controller_inputs(),
            (std::vector<std::string>{"Pause Menu|7|0|", "Menu Up|0|0|mystery"}));
}

TEST_F(KeybindsFileTest, EveryControllerInputHasAFileNameThatReadsBack) {
  for (uint8_t b = 1; b <= BINDING_PAD_BUTTONS; ++b) {
    const char* token = binding_pad_token(b, 0);
    ASSERT_NE(token, nullptr);
    uint8_t button = 0;
    int8_t axis = 0;
    EXPECT_TRUE(binding_pad_from_token(token, &button, &axis));
    EXPECT_EQ(button, b) << token;
    EXPECT_NE(binding_pad_button_name(b), nullptr);
  }
  for (int a = -BINDING_PAD_AXES; a <= BINDING_PAD_AXES; ++a) {
    if (a == 0) continue;
    const char* token = binding_pad_token(0, static_cast<int8_t>(a));
    ASSERT_NE(token, nullptr);
    uint8_t button = 0;
    int8_t axis = 0;
    EXPECT_TRUE(binding_pad_from_token(token, &button, &axis));
    EXPECT_EQ(axis, a) << token;
  }
  uint8_t button = 9;
  int8_t axis = 9;
  EXPECT_FALSE(binding_pad_from_token("+misc9", &button, &axis));
  EXPECT_EQ(button, 0);
  EXPECT_EQ(axis, 0);
  EXPECT_EQ(binding_pad_token(0, 7), nullptr);
  EXPECT_EQ(binding_pad_token(22, 0), nullptr);
}

struct ControllerCase {
  const char* what;
  std::string content;
  Registry bindings;
  std::vector<std::string> inputs;  // "name|pad button|pad axis|kept names"
};

// The controller part of a file, well-formed and not: inputs this build does not know
// are kept, a corrupt part never costs the counted entries.
TEST_F(KeybindsFileTest, ControllerPartResults) {
  const std::string jump = "2\n4 Jump 32 0 0\n4 Duck 0 0 -1";
  const ControllerCase cases[] = {
      {"two inputs of one binding", jump + "\ncontroller 2\n4 Jump a\n4 Jump -leftx",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {"Jump|1|-1|"}},
      {"an input this build does not know is kept",
       jump + "\ncontroller 3\n4 Jump +misc9\n4 Duck b\n4 Jump paddle9",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {"Jump|0|0|+misc9 paddle9", "Duck|2|0|"}},
      {"a binding only the controller part names", jump + "\ncontroller 1\n4 Roll y",
       {"Jump|32|0|0", "Duck|0|0|-1", "Roll|0|0|0"}, {"Roll|4|0|"}},
      {"a misspelt marker: no controller part", jump + "\ncontroler 1\n4 Jump a",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {}},
      {"a count larger than the part", jump + "\ncontroller 99999999999\n4 Jump b",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {"Jump|2|0|"}},
      {"a name length past the end", jump + "\ncontroller 2\n4 Jump b\n999 Duck a",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {"Jump|2|0|"}},
      {"no input after the name", jump + "\ncontroller 1\n4 Jump",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {}},
      {"an input name far too long", jump + "\ncontroller 1\n4 Jump " + std::string(300, 'a'),
       {"Jump|32|0|0", "Duck|0|0|-1"}, {}},
      {"a header larger than the entries still finds the part",
       "5\n4 Jump 32 0 0\ncontroller 1\n4 Jump start", {"Jump|32|0|0"}, {"Jump|7|0|"}},
      {"numbers after the entries are no controller part", jump + "\n4 Roll 1 0 0",
       {"Jump|32|0|0", "Duck|0|0|-1"}, {}},
  };
  for (const ControllerCase& c : cases) {
    EXPECT_EQ(read(c.content), c.bindings) << c.what;
    EXPECT_EQ(controller_inputs(), c.inputs) << c.what;
  }
}

// Nothing read from a file is lost in writing it back, unknown inputs included.
TEST_F(KeybindsFileTest, UnknownControllerInputsSurviveTheRoundTrip) {
  read("2\n4 Jump 32 0 0\n4 Duck 0 0 -1\ncontroller 3\n4 Jump +misc9\n4 Jump a\n"
       "4 Duck -righty");
  bindings_write_file(path().c_str());
  EXPECT_EQ(vt::read_file(path()),
            "2\n4 Jump 32 0 0\n4 Duck 0 0 -1\ncontroller 3\n4 Jump a\n4 Jump +misc9\n"
            "4 Duck -righty");
  EXPECT_EQ(read_as_before(path()), (Registry{"Jump|32|0|0", "Duck|0|0|-1"}));
}

// A file of n entries in one of its parts, each naming a binding of its own ("B0", "B1",
// ...); the menu part's entries carry one controller input each.
enum class Part { Counted, Controller, Menu };
std::string file_of(Part part, size_t n) {
  std::string text = part == Part::Counted ? std::to_string(n) : "0";
  if (part == Part::Controller) text += "\ncontroller " + std::to_string(n);
  if (part == Part::Menu) text += "\nmenu " + std::to_string(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string name = "B" + std::to_string(i);
    text += "\n" + std::to_string(name.size()) + " " + name;
    text += part == Part::Counted ? " 97 0 0" : part == Part::Controller ? " a" : " 97 0 0 1 a";
  }
  return text;
}

// Reading grows with the file, not with the file times the bindings: each entry finds its
// binding by name in a few steps, however many came before it (the names compared are
// counted, not timed).
TEST_F(KeybindsFileTest, ReadingIsLinearInTheNumberOfEntries) {
  struct Case {
    const char* what;
    Part part;
  };
  const Case cases[] = {
      {"counted entries", Part::Counted},
      {"controller entries", Part::Controller},
      {"menu entries", Part::Menu},
  };
  for (const Case& c : cases) {
    for (size_t n : {1000, 8000}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n));
      bindings_free_all();
      vt::write_file(path(), file_of(c.part, n));
      const uint64_t before = binding_name_compares;
      bindings_read_file(path().c_str());
      const uint64_t compares = binding_name_compares - before;
      Binding** items = nullptr;
      uint64_t count = 0;
      binding_list(&items, &count);
      ASSERT_EQ(count, n) << "every entry read";
      EXPECT_STREQ(items[n - 1]->name, ("B" + std::to_string(n - 1)).c_str());
      EXPECT_LE(compares, 2 * n) << "names compared for " << n << " entries";
    }
  }
  // All the inputs on one binding: each is compared with the few the binding keeps.
  std::string one = "1\n4 Jump 32 0 0\ncontroller 8000";
  for (int i = 0; i < 8000; ++i) one += "\n4 Jump +misc" + std::to_string(i);
  bindings_free_all();
  vt::write_file(path(), one);
  const uint64_t before = binding_name_compares;
  bindings_read_file(path().c_str());
  EXPECT_LE(binding_name_compares - before, 8000u * (kMaxBindingInputs + 1));
}

// A file may hold kMaxKeybindsEntries entries in all its parts: one that holds that many
// reads whole, and what lies beyond is not read.
TEST_F(KeybindsFileTest, AFileHoldsABoundedNumberOfEntries) {
  const size_t bound = kMaxKeybindsEntries;
  std::string whole = file_of(Part::Counted, bound / 2);
  whole += "\ncontroller " + std::to_string(bound / 4);
  for (size_t i = 0; i < bound / 4; ++i) whole += "\n" + std::to_string(1 + std::to_string(i).size()) + " B" + std::to_string(i) + " b";
  whole += "\nmenu " + std::to_string(bound / 4);
  for (size_t i = 0; i < bound / 4; ++i) whole += "\n" + std::to_string(1 + std::to_string(i).size()) + " M" + std::to_string(i) + " 0 0 0 0";
  EXPECT_EQ(read(whole).size(), bound / 2 + bound / 4) << "every binding of a file at the bound";
  EXPECT_EQ(controller_inputs().size(), bound / 4);

  const Registry over = read(file_of(Part::Counted, bound + 10));
  ASSERT_EQ(over.size(), bound);
  EXPECT_EQ(over.back(), "B" + std::to_string(bound - 1) + "|97|0|0");

  // A binding keeps a bounded number of controller inputs; the others are passed over.
  std::string many = "1\n4 Jump 32 0 0\ncontroller 40\n4 Jump a\n4 Jump -leftx";
  for (int i = 0; i < 38; ++i) many += "\n4 Jump +misc" + std::to_string(i);
  read(many);
  const Binding* jump = nullptr;
  Binding** items = nullptr;
  uint64_t count = 0;
  binding_list(&items, &count);
  ASSERT_EQ(count, 1u);
  jump = items[0];
  EXPECT_EQ(jump->pad_button, 1);
  EXPECT_NE(jump->pad_axis, 0);
  size_t kept = 1;
  for (const char* c = jump->pad_unknown; c && *c; ++c) kept += *c == ' ';
  EXPECT_EQ(kept + 2, kMaxBindingInputs) << "its button, its axis and the kept ones";
}

TEST_F(KeybindsFileTest, MissingFileLeavesTheRegistryEmpty) {
  bindings_read_file("/nonexistent/keybinds.txt");
  EXPECT_TRUE(registry().empty());
}

}  // namespace
