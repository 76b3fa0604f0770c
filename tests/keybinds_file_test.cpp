// The key-binds file in-process: the exact bytes the writer produces, and what the
// reader makes of well-formed and malformed files, binding by binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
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

TEST_F(KeybindsFileTest, MissingFileLeavesTheRegistryEmpty) {
  bindings_read_file("/nonexistent/keybinds.txt");
  EXPECT_TRUE(registry().empty());
}

}  // namespace
