// An animated GIF written frame by frame: each frame is a whole picture of the canvas's
// size, of which only the part that changed since the previous frame is stored, with
// colours chosen for that part.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace vorlath {

struct GifWriter;

// Whether this build can write GIF files (it is built with giflib).
bool gif_writer_available(void);
// Starts a GIF of w by h pixels that loops for ever, written into `stream` (which stays
// the caller's). Null with the reason in `error` when it cannot.
GifWriter* gif_writer_create(FILE* stream, int w, int h, std::string* error);
// Adds a frame of w * h pixels (0xRRGGBB) shown for `delay` hundredths of a second.
// False with the reason in `error` when the stream fails.
bool gif_writer_add(GifWriter* gif, const uint32_t* pixels, int delay, std::string* error);
// Ends the file (when `finish`) and releases the writer; false when the end cannot be
// written.
bool gif_writer_destroy(GifWriter* gif, bool finish, std::string* error);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
