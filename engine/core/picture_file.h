// Pictures of the window: read back from the renderer as the frame step draws them, and
// written as PNG files that appear whole or not at all.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorlath {

// A picture in 0xRRGGBB pixels (the top byte is unused), row after row from the top left.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

// Reads what the renderer has drawn so far this frame (call before it is presented).
// False, leaving `picture` empty, when the renderer cannot give it.
bool picture_read_back(SDL_Renderer* renderer, Picture* picture);

// How the pixels of a raw read-back lie (picture_read_back_raw).
struct RawLayout {
  bool bottom_up = false;  // rows from the bottom (OpenGL's own order)
  bool red_first = false;  // bytes R, G, B, A in memory (0xAABBGGRR) instead of 0xAARRGGBB
};

// The read-back that must happen in the frame, and nothing more: the renderer's pixels
// as its driver gives them (on SDL's OpenGL renderers straight from the GL framebuffer,
// rows from the bottom, without SDL's copy, flip and conversion). picture_settle makes
// the picture picture_read_back would have given of it, on any thread. False, leaving
// `picture` empty, when the renderer cannot give it.
bool picture_read_back_raw(SDL_Renderer* renderer, Picture* picture, RawLayout* layout);

// Turns a raw read-back into 0xRRGGBB pixels from the top left, in place.
void picture_settle(Picture* picture, RawLayout layout);

// Writes the picture as a PNG file at `path`: first under a temporary name in the same
// folder, then moved into place, so that a failure leaves nothing behind. With `replace`
// an existing file is replaced; without it an existing one is never touched and the next
// free name is taken instead ("name-2.png", "name-3.png", ...). Returns the path written,
// or an empty string with the reason in `error`. With `durable` the file reaches the
// disk (fsync) before it is put in place.
std::string picture_write_png(const Picture& picture, const std::string& path, bool replace,
                              bool durable, std::string* error);

// Removes the temporary files that picture_write_png left in `folder` when its process
// was killed (kill -9, a power cut) before it finished: only names it makes ("<picture
// name>.XXXXXX") for picture names that `ours` accepts, only regular files, and only
// those no running writer holds. Gives how many were removed.
int picture_remove_stale_temporaries(const char* folder,
                                     bool (*ours)(const char* name, size_t length));

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
