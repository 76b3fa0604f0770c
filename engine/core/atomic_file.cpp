// Temporary file plus rename: the old file stays whole until the new one is complete.
#include "engine/core/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

bool write_file_atomically(const char* path, void (*write)(FILE* stream, void* context),
                           void* context) {
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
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
  // mkstemp creates the file 0600; give it the permissions a plain fopen would.
  mode_t mask = umask(0);
  umask(mask);
  if (ok) chmod(temp.c_str(), 0666 & ~mask);
  if (ok && rename(temp.c_str(), path) == 0) return true;
  unlink(temp.c_str());
  return false;
}
