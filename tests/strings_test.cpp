// Heap strings, the stream reader, whole-text scanning, rounding and the out-of-memory stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/memory.h"
#include "engine/base/rounding.h"
#include "engine/base/strings.h"

namespace {

using namespace vorlath;  // the engine's helpers under test

// Owns a returned heap string.
struct Str {
  // The string owned, or null when the call gave none; the destructor hands it to free, so a Str
  // may wrap only a result from a heap-allocating call or null.
  char* p;
  explicit Str(char* s) : p(s) {}
  ~Str() { free(p); }
  bool none() const { return p == nullptr; }
  std::string s() const { return p ? p : "<none>"; }
};

// Null equals only null: null and "" differ in both orders, and case matters.
TEST(Strings, EqualityTreatsAbsentStringsAsValues) {
  struct Case { const char* a; const char* b; bool equal; } cases[] = {
      {nullptr, nullptr, true}, {nullptr, "", false}, {"", nullptr, false},
      {"", "", true},           {"abc", "abc", true}, {"abc", "abd", false},
      {"abc", "ab", false},     {"A", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(string_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Strings, LengthDupAndConcat) {
  EXPECT_EQ(string_length(nullptr), 0u);
  EXPECT_EQ(string_length(""), 0u);
  EXPECT_EQ(string_length("four"), 4u);
  // Duplicating null gives null, but duplicating "" gives a real empty string.
  EXPECT_TRUE(Str(string_dup(nullptr)).none());
  EXPECT_EQ(Str(string_dup("")).s(), "");
  EXPECT_EQ(Str(string_concat("ab", "cd")).s(), "abcd");
  EXPECT_EQ(Str(string_concat(nullptr, "cd")).s(), "cd");
  EXPECT_EQ(Str(string_concat("ab", nullptr)).s(), "ab");
  // Concatenation treats a null side as empty; only two nulls give no string.
  EXPECT_TRUE(Str(string_concat(nullptr, nullptr)).none());
}

TEST(Strings, DropLastGivesNoStringInsteadOfAnEmptyOne) {
  EXPECT_TRUE(Str(string_drop_last(nullptr)).none());
  EXPECT_TRUE(Str(string_drop_last("")).none());
  EXPECT_TRUE(Str(string_drop_last("a")).none());
  EXPECT_EQ(Str(string_drop_last("ab")).s(), "a");
  // A character of several bytes loses only its last byte.
  EXPECT_EQ(Str(string_drop_last("\xC3\xA9")).s(), "\xC3");

  // The UTF-8 form keeps characters whole and treats none and "" alike.
  EXPECT_EQ(Str(string_drop_last_utf8("a\xC3\xA9")).s(), "a");
  EXPECT_TRUE(Str(string_drop_last_utf8("\xC3\xA9")).none());
  EXPECT_TRUE(Str(string_drop_last_utf8(nullptr)).none());
  EXPECT_TRUE(Str(string_drop_last_utf8("")).none());

  char* held = string_dup("xy");
  string_drop_last_in_place(&held);
  EXPECT_STREQ(held, "x");
  // Dropping the last byte of a one-byte string leaves null, and appending to null then starts a
  // fresh one-character string.
  string_drop_last_in_place(&held);
  EXPECT_EQ(held, nullptr);
  string_append_char_in_place(&held, 'q');
  EXPECT_STREQ(held, "q");
  string_append_char_in_place(&held, 'r');
  EXPECT_STREQ(held, "qr");
  free(held);
}

// Reads pieces from text through a memory stream, recording each as [piece], or as () when the
// reader reported none, until the stream reports end of file; anything left unread is appended to
// rest when it is given.
std::string read_all_pieces(const char* text, char delimiter, std::string* rest) {
  // The length excludes the terminating byte, so the stream ends exactly where the text does.
  FILE* stream = fmemopen(const_cast<char*>(text), strlen(text), "r");
  std::string seen;
  char* piece = nullptr;
  // At most ten reads, so the loop stops even if end of file is never reported.
  for (int i = 0; i < 10; ++i) {
    bool got = string_read_until(stream, &piece, delimiter);
    seen += got ? std::string("[") + piece + "]" : "()";
    // The returned flag must agree with whether a piece was handed back.
    EXPECT_EQ(got, piece != nullptr);
    free(piece);
    if (feof(stream)) break;
  }
  if (rest) {
    int c;
    while ((c = fgetc(stream)) != EOF) *rest += static_cast<char>(c);
  }
  fclose(stream);
  return seen;
}

TEST(Strings, ReadUntilConsumesTheDelimiterAndReportsEmptyLinesAsNone) {
  // The empty line between 12 and 44100 gives (), and xyz, which has no delimiter after it, still
  // comes back whole.
  EXPECT_EQ(read_all_pieces("12\n\n44100\nxyz", '\n', nullptr), "[12]()[44100][xyz]");
  // A delimiter above 127 compares sign-extended and never matches a byte.
  EXPECT_EQ(read_all_pieces("a\xC8z", static_cast<char>(0xC8), nullptr), "[a\xC8z]");
}

TEST(Strings, ScanWholeAcceptsOnlyTrailingWhiteSpace) {
  unsigned value = 0;
  EXPECT_EQ(string_scan_whole("12", "%u", &value), 1);
  EXPECT_EQ(value, 12u);
  EXPECT_EQ(string_scan_whole("  7 \n", "%u", &value), 1);
  EXPECT_EQ(value, 7u);
  value = 0;
  // The number parses but text other than white space follows it, so the scan counts as failed.
  EXPECT_EQ(string_scan_whole("9x", "%u", &value), 0);
  EXPECT_EQ(value, 9u) << "the value is written even when more text follows";
  EXPECT_EQ(string_scan_whole("x", "%u", &value), 0);
  EXPECT_EQ(string_scan_whole("", "%u", &value), 0);
  EXPECT_EQ(string_scan_whole(nullptr, "%u", &value), 0);
}

TEST(Strings, FormatMakesANewString) {
  EXPECT_EQ(Str(string_format("Level %u (Best: %u)", 3u, 9u)).s(), "Level 3 (Best: 9)");
  EXPECT_EQ(Str(string_format("Master Volume: %u%%", 75u)).s(), "Master Volume: 75%");
}

TEST(Strings, RoundHalfAwayFromZero) {
  struct Case { double x; int64_t rounded; } cases[] = {
      {2.5, 3}, {2.49, 2}, {-2.5, -3}, {-0.4, 0}, {0.5, 1}, {59.5, 60}, {0.0, 0},
      // Out of range: saturated rather than undefined.
      {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {HUGE_VAL, INT64_MAX}, {NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_away(c.x), c.rounded) << c.x;
}

TEST(StringsDeathTest, AllocationFailureEndsWithDeadBeef) {
  // The last argument 0 keeps a video driver that is already chosen; dummy is used only when none
  // is set.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The box cannot show without a display; the status must still be right.
  EXPECT_EXIT(mem_realloc(nullptr, UINT64_MAX / 2), ::testing::ExitedWithCode(0xEF), "");
}

}  // namespace
