// The engine under a file-size limit (ulimit -f), in a child process of its own: a write
// past the limit fails as any failed write does (a screenshot is not saved and leaves
// nothing behind), and the player's files are still saved at the end, instead of the
// process ending by SIGXFSZ at the first write past the limit. Kept out of the threaded
// tests: the child starts the engine's threads after a fork.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/capture_internal.h"
#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "tests/support/harness.h"

namespace {

// A write past the file-size limit (ulimit -f) fails as any failed write does: the
// screenshot is not saved and leaves nothing, and the game goes on to save the player's
// files, instead of ending at once by SIGXFSZ.
TEST(FileSizeLimit, AScreenshotFailsAndTheSettingsAreStillSaved) {
  vt::RunDir dir;
  vt::write_file(dir.file("settings.txt"), "0 640 360 0 1 0.5\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A PNG of the window is larger than this; the settings are not.
    const rlimit limit{512, RLIM_INFINITY};
    if (chdir(dir.path.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    engine_init("Vorlath test");
    engine_frame();
    engine_screenshot();
    engine_frame();
    screenshots_wait();
    engine_release_all();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "0 640 360 0 1 0.500000")
      << "written back as the engine writes it";
  std::error_code none;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("screenshots"), none)) << "no temporary stays";
}

}  // namespace
