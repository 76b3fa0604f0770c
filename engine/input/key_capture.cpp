// The capture of the next input for a binding, whichever device it comes from: keys,
// mouse buttons and wheel steps through event dispatch, controller buttons and axis
// directions through the controllers.
#include "engine/input/key_capture.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"

namespace {

Binding* capturing = nullptr;

// The captured binding, no longer captured; its keyboard and mouse inputs are cleared
// for the one taken.
Binding* end_capture() {
  Binding* binding = capturing;
  capturing = nullptr;
  binding->key = 0;
  binding->button = 0;
  binding->wheel = 0;
  return binding;
}

}  // namespace

bool vorlath::key_capture_take(const InputEvent& event) {
  if (!capturing) return false;
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key() == SDLK_ESCAPE) {  // cancels: the binding keeps its inputs
        capturing = nullptr;
        return true;
      }
      end_capture()->key = event.key();
      return true;
    case SDL_MOUSEBUTTONDOWN: {
      // The same button captured again becomes its negative: it fires on every press.
      const int16_t button = event.button();
      const bool again = capturing->button == button;
      end_capture()->button = again ? static_cast<int16_t>(-button) : button;
      return true;
    }
    case SDL_MOUSEWHEEL:
      end_capture()->wheel = event.wheel_y() < 0 ? -1 : 1;
      return true;
    default:
      return false;
  }
}

bool vorlath::key_capture_take_pad(uint8_t pad_button, int8_t pad_axis) {
  Binding* binding = capturing;
  if (!binding) return false;
  capturing = nullptr;
  if (pad_button == pad_button_code(SDL_CONTROLLER_BUTTON_BACK)) return true;  // cancelled
  binding->pad_button = pad_button;
  binding->pad_axis = pad_axis;
  free(binding->pad_unknown);
  binding->pad_unknown = nullptr;
  return true;
}

void engine_set_key_capture(Binding* binding) { capturing = binding; }
Binding* engine_key_capture(void) { return capturing; }
