// One scratch file per fuzz run, for the targets whose readers take a path: made on first
// use under /tmp with the given name prefix and removed at exit.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_scratch {

// The run's scratch file; `prefix` names it (e.g. "vorlath-sound-fuzz").
inline const std::string& path(const char* prefix) {
  static std::string made;
  if (made.empty()) {
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) abort();
    close(fd);
    made = name;
    atexit([] { remove(made.c_str()); });
  }
  return made;
}

}  // namespace fuzz_scratch
