// The logo splash. Placeholder.
#include "game/game.h"

void game_splash(void) {}
