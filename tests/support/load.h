// A busy machine for the tests that must hold on one: busy loops on every core, as a
// compile running beside the game (or CI's own work) would keep them busy.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace vt {

// Busy-loop child processes for the lifetime of the object.
class CpuLoad {
 public:
  // `loops` busy loops; 0 means one per online core.
  explicit CpuLoad(int loops = 0);
  ~CpuLoad();  // ends the loops
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  // How many loops are running.
  int loops() const { return static_cast<int>(pids_.size()); }

 private:
  std::vector<pid_t> pids_;
};

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them
// ("3.02 2.41 1.10"), for reports.
std::string load_averages();

}  // namespace vt
