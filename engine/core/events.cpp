// Event dispatch (phases 5 and 6 of the frame step). Placeholder until the input
// dispatch lands: only the quit request is handled.
#include <SDL.h>

#include "engine/core/engine_internal.h"

void engine_dispatch_events(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) engine.quit_requested = true;
  }
}

void engine_read_pointer(void) {}

void engine_mouse_position(double* x, double* y) {
  if (x) *x = engine.mouse_x;
  if (y) *y = engine.mouse_y;
}

void engine_set_key_capture(Binding* binding) { engine.key_capture = binding; }
Binding* engine_key_capture(void) { return engine.key_capture; }
