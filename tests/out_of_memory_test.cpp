// Running out of memory: wherever an allocation of the engine fails, in its own
// allocations or inside a standard container, on the main thread or on a sound's loader
// thread, the program ends with the one out-of-memory stop and its status 0xDEADBEEF
// (0xEF as the exit code a parent sees), never with an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "tests/support/harness.h"

namespace {

// AddressSanitizer reserves terabytes of address space up front, so a limit on the
// address space cannot be set, and its operator new reports a failure itself instead of
// calling the new handler.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Lets the process grow by `headroom` bytes of address space from here on.
void limit_growth_to(uint64_t headroom) {
  FILE* statm = fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (!statm || fscanf(statm, "%llu", &pages) != 1) _Exit(2);
  fclose(statm);
  const uint64_t now = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{now + headroom, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _Exit(2);
}

// Many dynamic bodies on one spot: every pair of them touches, so the world step's
// pair and correction arrays (standard containers) need far more than is left.
void world_step_out_of_memory() {
  engine_init("out of memory");
  for (int i = 0; i < 3000; ++i) {
    Body* body = body_create(nullptr);
    body->w = body->h = 1;
    body->dynamic = true;
    body->collision_mask = 1;
  }
  limit_growth_to(1u << 20);
  for (;;) world_step(1.0 / 120);
}

// A sound file of 8 million frames: its loader thread needs 32 MB for the samples while
// the main thread goes on running frames.
void sound_loader_out_of_memory() {
  FILE* file = fopen("big.snd", "wb");
  if (!file) _Exit(2);
  constexpr unsigned kFrames = 8u << 20;
  fprintf(file, "%u\n44100\nM", kFrames);
  static char zeros[1 << 16];
  for (unsigned written = 0; written < kFrames * 2; written += sizeof zeros) {
    fwrite(zeros, 1, sizeof zeros, file);
  }
  fclose(file);
  engine_init("out of memory");
  limit_growth_to(24u << 20);  // room for the loader thread's stack, not its samples
  sound_load("big.snd");
  for (;;) engine_frame();
}

class OutOfMemoryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
  }
  vt::RunDir dir_;
};

TEST_F(OutOfMemoryDeathTest, AStandardContainerOfTheWorldStepEndsInTheStop) {
  EXPECT_EXIT(world_step_out_of_memory(), ::testing::ExitedWithCode(0xEF),
              "FATAL ERROR: Memory allocation failed");
}

TEST_F(OutOfMemoryDeathTest, ASoundLoaderThreadEndsInTheStop) {
  EXPECT_EXIT(sound_loader_out_of_memory(), ::testing::ExitedWithCode(0xEF),
              "FATAL ERROR: Memory allocation failed");
}

}  // namespace
