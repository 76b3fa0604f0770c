// Asset files a game names (images, sheet descriptions, sounds, streams, the window icon,
// the font): one lookup for every one of them, and an open that never waits on a special
// file. Engine code only.
#pragma once
#include <cstdio>

struct SDL_RWops;
struct SDL_Surface;

namespace vorlath {

// What asset_open found under a name.
enum class AssetLookup {
  kOpened,   // a regular file, now open
  kMissing,  // nothing that opens, here or beside the program
  kRefused,  // something that is not a regular file (a FIFO, a device, a folder)
};

// Opens an asset for reading in binary mode: the path as given (a relative one from the
// working folder), else, when nothing opens there, the same relative path beside the
// program. Only a regular file is opened, and the open never blocks: anything else under
// the name is refused at once with one line on stderr naming it, and the lookup stops
// there. None when missing (silently) or refused; `lookup` (optional) says which. The
// caller closes the file.
FILE* asset_open(const char* path, AssetLookup* lookup = nullptr);

// The same as an SDL stream (for SDL_image and SDL_ttf) that closes the file when it is
// closed; none when missing or refused.
SDL_RWops* asset_open_rw(const char* path, AssetLookup* lookup = nullptr);

// The image of an asset (SDL_image, its type told by the name's extension as IMG_Load
// does), a new surface; none when missing, refused or not an image.
SDL_Surface* asset_load_image(const char* path);

}  // namespace vorlath
