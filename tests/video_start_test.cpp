// Video start-up and SIGPIPE: while the engine starts, a connection that the window
// system closes must make a call fail instead of ending the process, so SIGPIPE is
// ignored then (seen here from inside the first show); the program's own handling of it
// is back once engine_init returns. (A display that cannot be reached, or that resets as
// the game connects, is tried in tests/e2e/startup_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include "engine/core/engine_internal.h"
#include "tests/support/harness.h"

namespace {

void (*handler_while_showing)(int) = nullptr;

void note_sigpipe_handling(SDL_Window* window) {
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  handler_while_showing = now.sa_handler;
  SDL_ShowWindow(window);
}

void programs_own_handler(int) {}

// The program has a SIGPIPE handler of its own before the engine starts.
class VideoStartTest : public vt::EngineTest {
 protected:
  void before_init() override {
    struct sigaction own {};
    own.sa_handler = programs_own_handler;
    sigemptyset(&own.sa_mask);
    sigaction(SIGPIPE, &own, &saved_);
    handler_while_showing = nullptr;
    engine_set_show_window_seam(note_sigpipe_handling);
  }
  void TearDown() override {
    engine_set_show_window_seam(nullptr);
    sigaction(SIGPIPE, &saved_, nullptr);
    vt::EngineTest::TearDown();
  }

 private:
  struct sigaction saved_ {};
};

TEST_F(VideoStartTest, SigpipeIsIgnoredWhileVideoStartsAndTheProgramsHandlerIsBackAfter) {
  EXPECT_EQ(handler_while_showing, SIG_IGN) << "ignored while the window is first shown";
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, programs_own_handler);
}

}  // namespace
