// Named input bindings, input capture and a text box: the arrow keys move a square, the
// wheel resizes it, left clicks are counted (on the square or not), 'r' re-binds
// "Nudge Right" to whatever key, button or wheel step comes next, and the box at the
// bottom takes a line of text. "keybinds.txt" keeps the bindings between runs.
// Run it from the run directory (it reads the font there).
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

Sprite* square = nullptr;
Sprite* status = nullptr;
TextBox* entry = nullptr;
int clicks_anywhere = 0;
int clicks_on_square = 0;

void nudge_left(Binding*) { square->x -= 0.02; }
void nudge_right(Binding*) { square->x += 0.02; }
void grow(Binding*) { square->w = square->h = square->w * 1.1; }
void shrink(Binding*) { square->w = square->h = square->w / 1.1; }
void count_click(Binding*) { ++clicks_anywhere; }
void square_clicked(Sprite*) { ++clicks_on_square; }

void rebind(Binding*) {
  engine_set_key_capture(binding_register("Nudge Right", 0, 0, 0));
}

void entered() {
  printf("entered: %s\n", entry->text ? entry->text : "");
  textbox_set_text(entry, nullptr);
}

// The status line: click counts and what "Nudge Right" is bound to.
void show_status() {
  const Binding* right = binding_register("Nudge Right", 0, 0, 0);
  char* text = engine_key_capture()
                   ? vorlath::string_format("press a key, a button or turn the wheel...")
                   : vorlath::string_format("clicks %d (on the square %d)   Nudge Right: key %s, "
                                   "button %d, wheel %d",
                                   clicks_anywhere, clicks_on_square,
                                   right->key ? SDL_GetKeyName(right->key) : "-",
                                   right->button, right->wheel);
  status->texture = texture_from_text(text, colour_rgba(255, 255, 255, 255));
  free(text);
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine (which reads "keybinds.txt" first), the bindings, the sprites.
  engine_init("Bindings");
  binding_register("Nudge Left", SDLK_LEFT, 0, 0)->on_press = nudge_left;
  binding_register("Nudge Right", SDLK_RIGHT, 0, 0)->on_press = nudge_right;
  binding_register("Grow", 0, 0, 1)->on_press = grow;
  binding_register("Shrink", 0, 0, -1)->on_press = shrink;
  binding_register("Count Left Clicks", 0, -1, 0)->on_press = count_click;
  binding_register("Rebind Nudge Right", 'r', 0, 0)->on_press = rebind;

  square = sprite_create(nullptr, nullptr);
  sprite_set_rect(square, 0.45, 0.4, 0.1, 0.1);
  square->fill = Colour{95, 95, 95, 255};
  square->on_click = square_clicked;

  status = sprite_create(nullptr, nullptr);
  sprite_set_rect(status, 0.02, 0.02, 0.96, 0.06);

  Sprite* box_sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(box_sprite, 0.2, 0.85, 0.6, 0.08);
  box_sprite->outline = Colour{127, 127, 127, 255};
  entry = textbox_create(box_sprite, false);
  entry->on_enter = entered;

  // Loop: one frame per iteration.
  while (!engine_quit_requested()) {
    show_status();
    engine_frame();
  }

  // Tear-down: "keybinds.txt" is written by the shutdown.
  textbox_destroy(entry);
  sprite_destroy(status);
  sprite_destroy(square);
  engine_shutdown();
}
