// Heap-string helpers and a delimiter-based stream reader.
// Every returned string is a new heap block owned by the caller (release with free);
// an absent string (nullptr) is a legal input everywhere.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace vorlath {

// Characters in the string; 0 for none or "".
uint64_t string_length(const char* s);
// Both absent: true; one absent: false; else same bytes.
bool string_equal(const char* a, const char* b);
// New copy, or none for none.
char* string_dup(const char* s);
// New a+b; a copy of the present one when the other is absent; none when both are.
char* string_concat(const char* a, const char* b);
// New string without the last character; none for none, "" or one character.
char* string_drop_last(const char* s);
// Replaces *held by string_drop_last(*held) and frees the old string.
void string_drop_last_in_place(char** held);
// New string without its last whole UTF-8 character (a lead byte and its continuation
// bytes); a text that does not end in a complete character loses its last byte only.
// None for none, "" or a text of one character.
char* string_drop_last_utf8(const char* s);
// Replaces *held by string_drop_last_utf8(*held) and frees the old string.
void string_drop_last_utf8_in_place(char** held);
// New string of s followed by c; the one-character string for none.
char* string_append_char(const char* s, char c);
// Replaces *held by string_append_char(*held, c) and frees the old string.
void string_append_char_in_place(char** held, char c);
// Reads up to the delimiter (consumed, not stored) or end of file into a new string;
// true exactly when at least one character was stored, otherwise *result is none.
bool string_read_until(FILE* stream, char** result, char delimiter);
// 1 when text holds one value of the conversion followed only by white space.
int string_scan_whole(const char* text, const char* conversion, void* destination);
// New string formatted like printf; none when formatting fails (running out of memory
// is the out-of-memory stop).
char* string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vorlath
