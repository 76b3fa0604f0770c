// Temporary file plus rename: the old file stays whole until the new one is complete.
#include "engine/core/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Where the text really goes: a link is followed, so the file it points at is the one
// replaced and the link itself stays.
std::string target_of(const char* path) {
  char resolved[PATH_MAX];
  struct stat link;
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && realpath(path, resolved)) return resolved;
  return path;
}

// The plain way, for a directory that cannot hold a temporary file.
bool write_in_place(const char* path, void (*write)(FILE*, void*), void* context) {
  FILE* stream = fopen(path, "w");
  if (!stream) return false;
  write(stream, context);
  bool ok = fflush(stream) == 0 && !ferror(stream);
  return (fclose(stream) == 0) && ok;
}

}  // namespace

bool write_file_atomically(const char* path, void (*write)(FILE* stream, void* context),
                           void* context) {
  const std::string target = target_of(path);
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return write_in_place(target.c_str(), write, context);
  FILE* stream = fdopen(fd, "w");
  if (!stream) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  write(stream, context);
  bool ok = fflush(stream) == 0 && !ferror(stream);
  ok = ok && fsync(fileno(stream)) == 0;
  ok = (fclose(stream) == 0) && ok;
  // The new file gets the old one's permissions, or those a plain fopen would give.
  struct stat old;
  mode_t mode;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (ok) chmod(temp.c_str(), mode);
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}
