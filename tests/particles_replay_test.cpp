// A recorded session with emitters replays with every checksum matching: a smoke stream
// following a sprite, a world emitter, and bursts where the recorded clicks fell. The
// same scene with other particles is caught at the first checksum, by its particles part.
// Each run is a child process of its own, as the game is: a replay that differs ends its
// process.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/core/engine_internal.h"
#include "engine/replay/replay.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

constexpr int kFrames = 96;
Emitter* sparks = nullptr;

// A click anywhere bursts sparks where it fell.
void burst_here(Sprite*) {
  emitter_move(sparks, engine.mouse_x, engine.mouse_y);
  emitter_burst(sparks, 40);
}

void push_click(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// The whole session, recorded or replayed; `gravity` tells the two scenes apart. Ends
// the process through engine_shutdown.
[[noreturn]] void run_scene(double gravity) {
  engine_init("particles replay");
  Sprite* chimney = sprite_create(nullptr, nullptr);
  sprite_set_rect(chimney, 0.2, 0.6, 0.05, 0.2);
  Sprite* backdrop = sprite_create(nullptr, nullptr);
  sprite_set_rect(backdrop, 0, 0, 1, 1);
  backdrop->layer = 9;
  backdrop->on_click = burst_here;
  const EmitterSettings smoke{.rate = 300, .life_min = 0.2, .life_max = 0.6,
                              .shape = EMITTER_CIRCLE, .area_w = 0.02, .speed_min = 0.1,
                              .speed_max = 0.3, .direction = 270, .spread = 40,
                              .gravity = gravity, .damping = 0.5, .spin_min = -45,
                              .spin_max = 45};
  Emitter* stream = emitter_create(&smoke);
  emitter_follow_sprite(stream, chimney, 0, -0.1);
  const EmitterSettings spark{.rate = 0, .life_min = 0.1, .life_max = 0.5, .speed_min = 0.5,
                              .speed_max = 1.0, .gravity = 2};
  sparks = emitter_create(&spark);
  const EmitterSettings world{.space = EMITTER_WORLD, .rate = 150, .life_min = 0.3,
                              .life_max = 0.3, .shape = EMITTER_RECTANGLE, .area_w = 2,
                              .area_h = 1, .radial_acceleration = 3};
  emitter_create(&world);
  for (int frame = 0; frame < kFrames && !engine_quit_requested(); ++frame) {
    if (engine_is_recording()) {
      if (frame % 20 == 5) push_click(100 + frame * 3, 80 + frame);
      SDL_Delay(3);  // the recorded clock moves on by a few milliseconds a frame
    }
    chimney->x = 0.2 + 0.002 * frame;
    engine_frame();
  }
  engine_shutdown();
  _exit(1);  // not reached
}

// Runs the scene in a child process in `dir` with VORLATH_RECORD or VORLATH_REPLAY set;
// returns its exit status, with what it printed in `output`.
int run_child(const std::string& dir, const char* variable, const std::string& recording,
              double gravity, std::string* output) {
  const std::string log = dir + "/output.txt";
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    FILE* out = freopen(log.c_str(), "w", stdout);
    if (!out || dup2(fileno(stdout), 2) < 0) _exit(91);
    setenv(variable, recording.c_str(), 1);
    run_scene(gravity);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *output = vt::read_file(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ParticlesReplay, ARecordedSessionWithEmittersReplaysWithEveryChecksumMatching) {
  vt::RunDir dir;
  const std::string recording = dir.file("particles.vrp");
  std::string output;
  ASSERT_EQ(run_child(dir.path, "VORLATH_RECORD", recording, 0.5, &output), 0) << output;

  ASSERT_EQ(run_child(dir.path, "VORLATH_REPLAY", recording, 0.5, &output), 0) << output;
  const std::string expected = "replay: " + std::to_string(kFrames) + " frames, " +
                               std::to_string(kFrames / 8) + " checksums match";
  EXPECT_NE(output.find(expected), std::string::npos) << output;

  // Other particles (a little more gravity on the smoke) differ at the first checksum.
  EXPECT_EQ(run_child(dir.path, "VORLATH_REPLAY", recording, 0.6, &output), 3) << output;
  EXPECT_NE(output.find("replay differs at frame 8: particles"), std::string::npos) << output;
}

}  // namespace
