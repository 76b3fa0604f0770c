// Game controllers through named bindings: the left stick (or the arrow keys) moves a
// square, as far as the stick is tilted; "Jump", bound by the controller button's name
// "a" (and Space), makes it jump; Y (or 'r') re-binds "Jump" to whatever key, button,
// controller button or stick direction comes next (Escape or Back cancels). Each
// binding's inputs and the number of controllers are shown on screen; controllers may
// be plugged in and pulled out at any time. Run it from the run directory (it reads the
// font there).
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cstdlib>

namespace {

constexpr int kLines = 7;

Sprite* square = nullptr;
Sprite* lines[kLines] = {};
Binding* left = nullptr;
Binding* right = nullptr;
Binding* up = nullptr;
Binding* down = nullptr;
Binding* jump = nullptr;
Binding* rebind = nullptr;
double hop = 0;  // seconds left of the current jump

void jumped(Binding*) { hop = 0.3; }
void rebind_jump(Binding*) { engine_set_key_capture(jump); }

// Sets a text line of the status block; the string is freed.
void show_line(int i, char* text) {
  lines[i]->texture = texture_from_text(text, colour_rgba(255, 255, 255, 255));
  free(text);
}

// One line per binding: its name and its inputs.
void show_binding(int i, const Binding* b) {
  char* inputs = binding_input_label(b);
  show_line(i, vorlath::string_format("%s: %s", b->name, inputs));
  free(inputs);
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine (which reads "keybinds.txt" first), the bindings, the sprites.
  engine_init("Controller");
  const int8_t left_x = SDL_CONTROLLER_AXIS_LEFTX + 1, left_y = SDL_CONTROLLER_AXIS_LEFTY + 1;
  left = binding_register_pad("Move Left", SDLK_LEFT, 0, 0, 0, -left_x);
  right = binding_register_pad("Move Right", SDLK_RIGHT, 0, 0, 0, left_x);
  up = binding_register_pad("Move Up", SDLK_UP, 0, 0, 0, -left_y);
  down = binding_register_pad("Move Down", SDLK_DOWN, 0, 0, 0, left_y);

  // A controller input by the name the key-binds file uses for it.
  uint8_t button = 0;
  int8_t axis = 0;
  binding_pad_from_token("a", &button, &axis);
  jump = binding_register_pad("Jump", SDLK_SPACE, 0, 0, button, axis);
  jump->on_press = jumped;
  binding_pad_from_token("y", &button, &axis);
  rebind = binding_register_pad("Rebind Jump", 'r', 0, 0, button, axis);
  rebind->on_press = rebind_jump;

  square = sprite_create(nullptr, nullptr);
  sprite_set_rect(square, 0.45, 0.55, 0.1, 0.1);
  square->fill = Colour{60, 140, 220, 255};
  for (int i = 0; i < kLines; ++i) {
    lines[i] = sprite_create(nullptr, nullptr);
    sprite_set_rect(lines[i], 0.02, 0.02 + 0.05 * i, 0.6, 0.045);
    lines[i]->keep_aspect = true;
  }

  // Loop: the square follows the stick, then one frame.
  while (!engine_quit_requested()) {
    const double dt = engine_frame_delta();
    const double dx = controller_binding_amount(right) - controller_binding_amount(left);
    const double dy = controller_binding_amount(down) - controller_binding_amount(up);
    square->x += dx * 0.5 * dt;
    square->y += dy * 0.5 * dt;
    hop = hop > dt ? hop - dt : 0;
    square->fill = hop > 0 ? Colour{240, 200, 40, 255} : Colour{60, 140, 220, 255};

    show_line(0, engine_key_capture()
                     ? vorlath::string_format("Jump: press a key, a button or push a stick...")
                     : vorlath::string_format("controllers: %lu",
                                     static_cast<unsigned long>(controller_count())));
    const Binding* shown[] = {left, right, up, down, jump, rebind};
    for (int i = 0; i < 6; ++i) show_binding(i + 1, shown[i]);
    engine_frame();
  }

  // Tear-down: "keybinds.txt" is written by the shutdown.
  for (Sprite* line : lines) sprite_destroy(line);
  sprite_destroy(square);
  engine_shutdown();
}
