// One iteration of the game's loop, the same for the game, its benchmark and its tests:
// the countdown, the fragments and the title flash, then the engine's frame step and the
// frame counter.
#include "engine/core/engine.h"
#include "engine/core/fps.h"
#include "game/game.h"

void game_update(void) {
  game_update_countdown();
  game_update_fragments();
  game_update_flash();
}

void game_frame(void) {
  game_update();
  engine_frame();
  fps_update();
}
