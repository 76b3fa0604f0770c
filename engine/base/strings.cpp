// Heap strings and the stream reader.
#include "engine/base/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/memory.h"

uint64_t vorlath::string_length(const char* s) { return s ? strlen(s) : 0; }

bool vorlath::string_equal(const char* a, const char* b) {
  // Two nulls compare equal; a null and a non-null string never do.
  if (!a || !b) return !a && !b;
  return strcmp(a, b) == 0;
}

char* vorlath::string_dup(const char* s) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  // mem_realloc with null allocates like malloc, so the copy is released with free.
  char* copy = static_cast<char*>(mem_realloc(nullptr, n));
  memcpy(copy, s, n);
  return copy;
}

char* vorlath::string_concat(const char* a, const char* b) {
  // A null side counts as empty; both null gives null.
  if (!a) return string_dup(b);
  if (!b) return string_dup(a);
  size_t la = strlen(a), lb = strlen(b);
  char* joined = static_cast<char*>(mem_realloc(nullptr, la + lb + 1));
  memcpy(joined, a, la);
  memcpy(joined + la, b, lb + 1);
  return joined;
}

char* vorlath::string_drop_last(const char* s) {
  size_t n = s ? strlen(s) : 0;
  // Empty or one-byte strings give null rather than an empty string. "ab" gives "a".
  if (n <= 1) return nullptr;
  char* shorter = static_cast<char*>(mem_realloc(nullptr, n));
  memcpy(shorter, s, n - 1);
  shorter[n - 1] = '\0';
  return shorter;
}

void vorlath::string_drop_last_in_place(char** held) {
  if (!held) return;
  char* old = *held;
  *held = string_drop_last(old);
  free(old);
}

namespace {

// Bytes in the UTF-8 sequence that a lead byte starts; 0 for a byte that starts none.
size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether a second byte may follow a lead byte: the ranges that leave out overlong forms,
// UTF-16 surrogates and code points above U+10FFFF.
bool utf8_second_byte_fits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
  }
}

// How many bytes the last character of s[0..n) takes: the whole sequence when the text
// ends in a complete, well-formed one, else 1.
size_t last_character_bytes(const char* s, size_t n) {
  const auto byte = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
  // The scan steps back over at most three continuation bytes. For "é" (C3 A9), start lands on C3,
  // length is 2 and the lead byte wants 2, so both bytes go.
  size_t start = n - 1;
  while (start > 0 && n - start < 4 && (byte(start) & 0xC0) == 0x80) --start;
  const size_t length = n - start;
  // A stray continuation byte, or a sequence shorter or longer than its lead byte asks for, drops
  // just one byte.
  if (length == 1 || utf8_sequence_length(byte(start)) != length) return 1;
  return utf8_second_byte_fits(byte(start), byte(start + 1)) ? length : 1;
}

}  // namespace

char* vorlath::string_drop_last_utf8(const char* s) {
  size_t n = s ? strlen(s) : 0;
  // An empty or null string, or one holding a single character, gives null.
  if (n == 0) return nullptr;
  size_t keep = n - last_character_bytes(s, n);
  if (keep == 0) return nullptr;
  char* shorter = static_cast<char*>(mem_realloc(nullptr, keep + 1));
  memcpy(shorter, s, keep);
  shorter[keep] = '\0';
  return shorter;
}

void vorlath::string_drop_last_utf8_in_place(char** held) {
  if (!held) return;
  char* old = *held;
  *held = string_drop_last_utf8(old);
  free(old);
}

char* vorlath::string_append_char(const char* s, char c) {
  size_t n = s ? strlen(s) : 0;
  // n + 2 leaves room for the new character and the terminator.
  char* longer = static_cast<char*>(mem_realloc(nullptr, n + 2));
  if (n) memcpy(longer, s, n);
  longer[n] = c;
  longer[n + 1] = '\0';
  return longer;
}

void vorlath::string_append_char_in_place(char** held, char c) {
  if (!held) return;
  char* old = *held;
  *held = string_append_char(old, c);
  free(old);
}

bool vorlath::string_read_until(FILE* stream, char** result, char delimiter) {
  *result = nullptr;
  // The delimiter is compared sign-extended, so only 0..127 can match a byte.
  const int stop = static_cast<int>(static_cast<signed char>(delimiter));
  uint64_t length = 0;
  for (;;) {
    int c = fgetc(stream);
    // The delimiter is consumed but not stored; reading also ends at end of file or on a read
    // error.
    if (c == stop || c == EOF) break;
    *result = static_cast<char*>(mem_realloc(*result, length + 2));
    (*result)[length] = static_cast<char>(c);
    (*result)[length + 1] = '\0';
    ++length;
  }
  // An empty field and end of file both give false with *result left null. Any stored byte gives
  // true.
  return *result != nullptr;
}

int vorlath::string_scan_whole(const char* text, const char* conversion, void* destination) {
  if (!text || !conversion) return 0;
  std::string format(conversion);
  // %n records how many characters the conversion consumed. If the match fails first, used stays
  // -1 and the result is 0.
  format += "%n";
  int used = -1;
  if (sscanf(text, format.c_str(), destination, &used) != 1 || used < 0) return 0;
  // Only trailing whitespace may follow: "12 \n" gives 1, "12x" gives 0.
  for (const char* p = text + used; *p; ++p) {
    if (!isspace(static_cast<unsigned char>(*p))) return 0;
  }
  return 1;
}

char* vorlath::string_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // The first vsnprintf consumes its va_list, so it gets a copy and args stays usable for the real
  // write.
  va_copy(measure, args);
  // A null buffer with size 0 only measures the formatted length, excluding the terminator.
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  char* text = nullptr;
  if (length >= 0) {
    text = static_cast<char*>(mem_realloc(nullptr, static_cast<uint64_t>(length) + 1));
    if (text && vsnprintf(text, static_cast<size_t>(length) + 1, format, args) < 0) {
      free(text);
      text = nullptr;
    }
  }
  va_end(args);
  return text;
}
