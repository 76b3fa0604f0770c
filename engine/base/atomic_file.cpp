// Temporary file plus rename: the old file stays whole until the new one is complete.
#include "engine/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// As many links in a row as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

// Where the text really goes: links are followed, also to a file that does not exist yet,
// so the file they point at is the one replaced or created and the links stay. Nothing
// when the links run in a circle.
std::optional<std::string> target_of(const char* path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char link[PATH_MAX];
    ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
    if (length < 0) return current;  // not a link, or nothing there yet
    std::string next(link, static_cast<size_t>(length));
    // A relative link is relative to the folder that holds it.
    std::string::size_type slash = current.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    current = next;
  }
  return std::nullopt;
}

// A file that is there but may not be written, as a plain fopen for writing would find.
// The write then skips it rather than renaming a new file over it.
bool exists_read_only(const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) != 0) return false;
  return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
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

bool vorlath::write_file_atomically(const char* path, void (*write)(FILE* stream, void* context),
                           void* context) {
  const std::optional<std::string> resolved = target_of(path);
  if (!resolved || exists_read_only(*resolved)) return false;
  const std::string& target = *resolved;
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
