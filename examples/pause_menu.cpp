// The engine's pause menu on an empty scene: Escape opens and closes it and backs out
// of its pages; the key bind editor lists the menu's own bindings and a "Say Hello"
// binding on 'h'; every button the menu activates is reported by its click hook (where a
// game plays its click sound). Exit ends the program. Run it from the run directory.
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "menus/menu.h"

namespace {

void say_hello(Binding* binding) {
  printf("hello from \"%s\"\n", binding->name);
  fflush(stdout);
}

// Called by the menu just before any of its buttons acts.
void on_menu_click(Sprite*) {
  printf("menu button clicked\n");
  fflush(stdout);
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, then the menu (which registers "Pause Menu" and the two
  // scroll bindings), then a binding of our own to re-bind in the editor.
  engine_init("Pause menu");
  menu_build();
  menu_set_click_hook(on_menu_click);
  Binding* hello = binding_register("Say Hello", 'h', 0, 0);
  hello->on_press = say_hello;

  Sprite* backdrop = sprite_create(texture_from_text("Press Escape", 0xFFFFFFFF), nullptr);
  sprite_set_rect(backdrop, 0.3, 0.05, 0.4, 0.1);
  backdrop->layer = 20;

  // The frame counter is the program's per-frame work: as the frame hook it also counts
  // the frames the key bind editor runs while it waits for a key.
  engine_set_frame_hook(fps_update);

  // Loop: the menu lives entirely in the frame step's click and key dispatch.
  while (!engine_quit_requested()) engine_frame();

  // Tear-down: the menu before the engine; bindings and settings are saved by shutdown.
  sprite_destroy(backdrop);
  menu_destroy();
  engine_shutdown();
}
