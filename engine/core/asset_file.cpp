// The one lookup of the asset files a game names: the working folder, then beside the
// program; regular files only, opened without waiting on anything else.
#include "engine/core/asset_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/engine_internal.h"

namespace {

enum class Place { kOpened, kMissing, kRefused };

void say_refused(const char* path) {
  fprintf(stderr, "Vorlath: asset %s not read: it is not a regular file\n", path);
}

// Opens one place. The name is looked at before it is opened, so that a device is never
// opened at all; the open itself does not wait (O_NONBLOCK: a FIFO without a writer
// opens at once), and what was opened is looked at again, in case the name changed in
// between.
Place open_place(const char* path, int* fd) {
  struct stat info;
  if (stat(path, &info) != 0) return Place::kMissing;
  if (!S_ISREG(info.st_mode)) return Place::kRefused;
  const int opened = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return Place::kMissing;
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return Place::kRefused;
  }
  const int flags = fcntl(opened, F_GETFL);
  if (flags >= 0) fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  *fd = opened;
  return Place::kOpened;
}

}  // namespace

FILE* vorlath::asset_open(const char* path, AssetLookup* lookup) {
  AssetLookup found = AssetLookup::kMissing;
  FILE* file = nullptr;
  int fd = -1;
  if (path && *path) {
    Place place = open_place(path, &fd);
    if (place == Place::kRefused) say_refused(path);
    if (place == Place::kMissing) {  // a relative path missing here may lie beside the program
      if (char* beside = engine_path_beside_program(path)) {
        place = open_place(beside, &fd);
        if (place == Place::kRefused) say_refused(beside);
        free(beside);
      }
    }
    if (place == Place::kOpened) {
      file = fdopen(fd, "rb");
      if (!file) close(fd);
    }
    found = file ? AssetLookup::kOpened
                 : (place == Place::kRefused ? AssetLookup::kRefused : AssetLookup::kMissing);
  }
  if (lookup) *lookup = found;
  return file;
}

SDL_RWops* vorlath::asset_open_rw(const char* path, AssetLookup* lookup) {
  FILE* file = asset_open(path, lookup);
  if (!file) return nullptr;
  SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    if (lookup) *lookup = AssetLookup::kMissing;
  }
  return stream;
}

SDL_Surface* vorlath::asset_load_image(const char* path) {
  SDL_RWops* stream = asset_open_rw(path);
  if (!stream) return nullptr;
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  const char* type = dot && (!slash || dot > slash) ? dot + 1 : "";
  return IMG_LoadTyped_RW(stream, 1, type);
}
