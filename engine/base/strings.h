// Checked allocation with the program's single out-of-memory stop, heap-string
// helpers, a delimiter-based stream reader and rounding.
// Every returned string is a new heap block owned by the caller (release with free);
// an absent string (nullptr) is a legal input everywhere.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace vorlath {

// malloc that never returns empty-handed: failure is the out-of-memory stop.
void* mem_alloc(uint32_t size);
// realloc that never returns empty-handed (block may be nullptr).
void* mem_realloc(void* block, uint64_t size);
// Shows the "FATAL ERROR" box and exits with status 0xDEADBEEF; saves nothing. Callable
// from any thread; when several run out of memory at once the first one ends the process.
[[noreturn]] void fatal_out_of_memory(void);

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
// x + 0.5 (x >= 0) or x - 0.5 (x < 0), truncated toward zero.
int64_t round_half_away(double x);

}  // namespace vorlath
