// Busy loops in child processes, ended with the object (or with the test process, should
// it die first).
#include "tests/support/load.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/harness.h"

namespace vt {

CpuLoad::CpuLoad(int loops) {
  if (loops <= 0) loops = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  for (int i = 0; i < loops; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls in the child of a threaded test process.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) pids_.push_back(pid);
  }
}

CpuLoad::~CpuLoad() {
  for (pid_t pid : pids_) kill(pid, SIGKILL);
  for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

std::string load_averages() {
  std::string text = read_file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (sscanf(text.c_str(), "%lf %lf %lf", &one, &five, &fifteen) != 3) return "unknown";
  char out[64];
  snprintf(out, sizeof out, "%.2f %.2f %.2f", one, five, fifteen);
  return out;
}

}  // namespace vt
