// Game rules. Placeholder.
#include "game/game.h"

Game game;

void game_register_fps_toggle(void) {}
void game_create_texts(void) {}
void game_load_best(void) {}
void game_save_best(void) {}
void game_start_level(void) {}
void game_update_countdown(void) {}
void game_update_fragments(void) {}
void game_update_flash(void) {}
