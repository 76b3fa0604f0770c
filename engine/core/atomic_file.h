// Writing a small text file so that a process killed mid-write never leaves it
// truncated: the text goes to a temporary file in the same directory, which is then
// renamed over the old one.
#pragma once
#include <cstdio>

// Writes `path` through `write` (which prints into the stream it is given).
// Returns false, leaving any old file untouched, when the file cannot be written.
bool write_file_atomically(const char* path, void (*write)(FILE* stream, void* context),
                           void* context);
