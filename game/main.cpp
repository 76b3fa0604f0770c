// Vorlath's entry point: the engine comes up first and goes down last; the pause menu,
// the sounds, the game's binding, the splash, the controller's pointer and the first level
// lie in between, and each loop iteration is game_frame: the engine's frame step, which
// ends with the game's per-frame work and the frame counter (its frame hook).
#include "engine/core/engine.h"
#include "engine/input/controller.h"
#include "engine/text/language.h"
#include "game/game.h"
#include "game/sounds.h"
#include "menus/menu.h"

int main(int, char**) {
  game_register_replay();
  // The game's texts: locale/<language>/LC_MESSAGES/vorlath.mo beside the program, or the
  // installed locale folder.
  language_set_text_domain("vorlath", "locale");
  engine_init("Vorlath");
  menu_build();
  // The audio device opens once the first picture is on the screen.
  game_sounds_queue_start();
  game_register_fps_toggle();
  game_register_screenshot();
  game_splash();
  controller_pointer_enable();
  game_create_texts();
  game_load_best();
  game_start_level();
  game_start_frames();

  while (!engine_quit_requested()) game_frame();

  game_save_best();
  fps_set_shown(false);
  menu_destroy();
  engine_shutdown();
}
