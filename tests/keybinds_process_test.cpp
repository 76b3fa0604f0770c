// The key-binds file through the real program: a first run writes the default bindings
// exactly; codes found in the file win over the program's defaults; and
// whatever a malformed file holds, the game starts, runs and writes a valid file back.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/process.h"
#include "tests/support/keybinds_defaults.h"

namespace {

// Seconds the game runs before it is asked to quit, and the most a run may take.
constexpr double kQuitAfter = 1.0;
constexpr double kTimeout = 60;

// The program's bindings with their default codes, in the order it registers them.
const std::vector<std::pair<std::string, std::string>> kDefaults = {
    {"Pause Menu", "27 0 0"},
    {"Scroll Down Keybinds", "0 0 -1"},
    {"Scroll Up Keybinds", "0 0 1"},
    {"Toggle FPS Display", "112 0 0"},
    {"Skip Logo Screen", "27 0 0"},
    {"Pointer Left", "0 0 0"},
    {"Pointer Right", "0 0 0"},
    {"Pointer Up", "0 0 0"},
    {"Pointer Down", "0 0 0"},
    {"Pointer Click", "0 0 0"},
};

// The file the game writes at exit when it read `from_file` ("name", "codes" pairs)
// from its file: those first, then every default binding the file did not name; then
// the default controller inputs (none of these files names one) and the menu part.
std::string written_after(std::vector<std::pair<std::string, std::string>> from_file) {
  std::vector<std::pair<std::string, std::string>> all = from_file;
  for (const auto& binding : kDefaults) {
    bool named = false;
    for (const auto& read : from_file) named = named || read.first == binding.first;
    if (!named) all.push_back(binding);
  }
  std::string text = std::to_string(all.size());
  for (const auto& [name, codes] : all) {
    text += "\n" + std::to_string(name.size()) + " " + name + " " + codes;
  }
  return text + vt::kDefaultControllerPart + vt::kDefaultMenuPart;
}

using vt::describe;
using vt::RunDir;

// The whole text is the header and exactly that many entries of the form
// "\n<length> <name of that many bytes> <unsigned> <int> <int>", then at most a
// controller part: "\ncontroller <count>" and that many "\n<length> <name> <input>", then
// at most a menu part: "\nmenu <count>" and that many entries, each followed by the
// number of its controller inputs and their names.
::testing::AssertionResult valid_keybinds(const std::string& text) {
  size_t at = 0;
  // A decimal number (with a minus sign where allowed); ~0 when there is none.
  auto number = [&](bool may_be_negative) {
    if (may_be_negative && at < text.size() && text[at] == '-') ++at;
    size_t digits = at;
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits || at - digits > 19) return ~0ull;
    return std::stoull(text.substr(digits, at - digits));
  };
  auto expect = [&](char c) { return at < text.size() && text[at++] == c; };

  unsigned long long entries = number(false);
  if (entries == ~0ull) return ::testing::AssertionFailure() << "no header in: " << text;
  for (unsigned long long i = 0; i < entries; ++i) {
    unsigned long long length = 0;
    bool ok = expect('\n') && (length = number(false)) != ~0ull && expect(' ') &&
              length <= text.size() - at;
    if (ok) at += length;
    ok = ok && expect(' ') && number(false) != ~0ull && expect(' ') && number(true) != ~0ull &&
         expect(' ') && number(true) != ~0ull;
    if (!ok) return ::testing::AssertionFailure() << "entry " << i << " is malformed in: " << text;
  }
  const std::string marker = "\ncontroller ";
  if (text.compare(at, marker.size(), marker) == 0) {
    at += marker.size();
    unsigned long long inputs = number(false);
    bool ok = inputs != ~0ull && inputs > 0;
    for (unsigned long long i = 0; ok && i < inputs; ++i) {
      unsigned long long length = 0;
      ok = expect('\n') && (length = number(false)) != ~0ull && expect(' ') &&
           length <= text.size() - at;
      if (ok) at += length;
      ok = ok && expect(' ');
      size_t word = at;
      while (ok && at < text.size() && !isspace(static_cast<unsigned char>(text[at]))) ++at;
      ok = ok && at > word;
    }
    if (!ok) return ::testing::AssertionFailure() << "malformed controller part in: " << text;
  }
  const std::string menu = "\nmenu ";
  if (text.compare(at, menu.size(), menu) == 0) {
    at += menu.size();
    unsigned long long bindings = number(false);
    bool ok = bindings != ~0ull && bindings > 0;
    for (unsigned long long i = 0; ok && i < bindings; ++i) {
      unsigned long long length = 0, inputs = 0;
      ok = expect('\n') && (length = number(false)) != ~0ull && expect(' ') &&
           length <= text.size() - at;
      if (ok) at += length;
      ok = ok && expect(' ') && number(false) != ~0ull && expect(' ') && number(true) != ~0ull &&
           expect(' ') && number(true) != ~0ull && expect(' ') &&
           (inputs = number(false)) != ~0ull;
      for (unsigned long long k = 0; ok && k < inputs; ++k) {
        ok = expect(' ');
        size_t word = at;
        while (ok && at < text.size() && !isspace(static_cast<unsigned char>(text[at]))) ++at;
        ok = ok && at > word;
      }
    }
    if (!ok) return ::testing::AssertionFailure() << "malformed menu part in: " << text;
  }
  if (at != text.size()) return ::testing::AssertionFailure() << "text after the entries: " << text;
  return ::testing::AssertionSuccess();
}

// Runs the game once in a fresh directory with this "keybinds.txt" (none for a missing
// file) and returns what it holds after the run.
std::string run_with(const std::string* content) {
  RunDir dir;
  if (content) vt::write_file(dir.file("keybinds.txt"), *content);
  vt::GameRun run = vt::run_game(dir.path, kQuitAfter, kTimeout);
  EXPECT_EQ(run.signal, 0) << describe(run);
  EXPECT_FALSE(run.timed_out) << describe(run);
  EXPECT_EQ(run.exit_code, 0) << describe(run);
  // The file is replaced whole: no temporary file is left beside it.
  EXPECT_EQ(dir.files_starting("keybinds.txt.").size(), 0u);
  std::string written = vt::read_file(dir.file("keybinds.txt"));
  EXPECT_TRUE(valid_keybinds(written));
  return written;
}

TEST(KeybindsThroughGameTest, FirstRunWritesTheDefaultsByteForByte) {
  EXPECT_EQ(run_with(nullptr), vt::kDefaultKeybindsFile);
}

TEST(KeybindsThroughGameTest, CodesFromTheFileWinAndUnknownNamesAreKept) {
  std::string file = "2\n18 Toggle FPS Display 102 0 0\n4 Jump 32 0 0";
  EXPECT_EQ(run_with(&file),
            written_after({{"Toggle FPS Display", "102 0 0"}, {"Jump", "32 0 0"}}));
}

struct BadFile {
  const char* name;
  std::string content;
  std::vector<std::pair<std::string, std::string>> read;  // what the reader takes from it
};

void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }

class KeybindsThroughGame : public ::testing::TestWithParam<BadFile> {};

TEST_P(KeybindsThroughGame, StartsRunsAndWritesAValidFileBack) {
  const BadFile& c = GetParam();
  EXPECT_EQ(run_with(&c.content), written_after(c.read));
}

std::string garbage() {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0", 10);
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, KeybindsThroughGame,
    ::testing::Values(
        BadFile{"EmptyFile", "", {}},
        BadFile{"HeaderNotANumber", "two\n4 Jump 32 0 0", {}},
        // Each repetition uses up one count, whether or not it finds an entry.
        BadFile{"HeaderLargerThanEntries", "4\n4 Jump 32 0 0\n4 Duck 0 0 -1",
                {{"Jump", "32 0 0"}, {"Duck", "0 0 -1"}}},
        BadFile{"HeaderSmallerThanEntries", "1\n4 Jump 32 0 0\n4 Duck 0 0 -1",
                {{"Jump", "32 0 0"}}},
        // A header no file could fill must not keep the game from starting.
        BadFile{"HugeHeader", "18446744073709551615\n4 Jump 32 0 0", {{"Jump", "32 0 0"}}},
        // Too short: the numbers are read from the name's last letter, and the reading is
        // lost from there on.
        BadFile{"LengthShorterThanName", "2\n3 Jump 32 0 0\n10 Pause Menu 1 0 0", {}},
        // Too long: the name takes the space after it.
        BadFile{"LengthLongerThanName", "1\n5 Jump 32 0 0", {{"Jump ", "32 0 0"}}},
        // The length's format skips the leading space, so the name is read one byte on.
        BadFile{"NameStartingWithSpace", "1\n5  Jump 32 0 0", {{"Jump ", "32 0 0"}}},
        BadFile{"NegativeCodes", "1\n4 Jump -1 -32769 -129", {{"Jump", "4294967295 32767 127"}}},
        BadFile{"HugeCodes", "1\n4 Jump 99999999999999999999 99999999999 300",
                {{"Jump", "4294967295 -6145 44"}}},
        BadFile{"NonNumericCode", "2\n4 Jump x 0 0\n4 Duck 0 0 -1", {}},
        // A name length beyond the end of the file stops the reading, keeping what came
        // before, instead of asking for that much memory.
        BadFile{"HugeNameLength", "2\n4 Jump 32 0 0\n99999999999 X 1 0 0", {{"Jump", "32 0 0"}}},
        BadFile{"NegativeNameLength", "2\n4 Jump 32 0 0\n-1 X 1 0 0", {{"Jump", "32 0 0"}}},
        BadFile{"BinaryGarbage", garbage(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
