// The game's per-frame work, run by the engine at the end of every frame step (its frame
// hook), the frames the key bind editor runs while it waits for an input included: the
// frame counter, then the countdown, the fragments and the title flash. The same for the
// game, its benchmark and its tests.
#include "engine/core/engine.h"
#include "engine/core/fps.h"
#include "game/game.h"

void game_update(void) {
  game_update_countdown();
  game_update_fragments();
  game_update_flash();
}

void game_after_frame(void) {
  fps_update();
  game_update();
}

// The loop used to run the game's work before each frame step and count the frame after
// it; ending every frame with both, after one game_update for the frame before the loop,
// keeps that order exactly, so recorded sessions play back the same.
void game_start_frames(void) {
  game_update();
  engine_set_frame_hook(game_after_frame);
}

void game_frame(void) { engine_frame(); }
