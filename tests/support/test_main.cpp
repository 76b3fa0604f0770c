// The main of every test program: headless SDL defaults for the test and for the games
// it starts, sanitizer options, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

// Tests of the out-of-memory stop ask for impossible sizes: the allocator must return
// null for them as the C library's does, rather than stop the program itself.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:allocator_may_return_null=1";
}

int main(int argc, char** argv) {
  // Children (the game under test) inherit these; an outer setting wins.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  // The tests, and the games they start, show the texts in English whatever the machine's
  // language; a test of another language asks for it.
  setenv("LANGUAGE", "en", 1);
  setenv("LSAN_OPTIONS", "suppressions=" VORLATH_LSAN_SUPPRESSIONS, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
