// Writing a small text file so that a process killed mid-write never leaves it
// truncated: the text goes to a temporary file in the same directory, which is then
// renamed over the old one.
#pragma once
#include <cstdio>

namespace vorlath {

// Writes `path` through `write` (which prints into the stream it is given). A link is
// followed, to its target even when that does not exist yet, and stays a link.
// Returns false, leaving any old file untouched, when the file cannot be written: also
// for an existing file that the process may not write (a read-only file is skipped).
bool write_file_atomically(const char* path, void (*write)(FILE* stream, void* context),
                           void* context);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
