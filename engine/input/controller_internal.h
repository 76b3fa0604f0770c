// The engine's side of the game controllers: the event dispatch hands their events
// here, the frame's mouse reading lets the pointer take over, and shutdown closes them.
// Engine and test code only: games use engine/input/controller.h.
#pragma once
#include "engine/input/controller.h"

union SDL_Event;

namespace vorlath {

// Handles a controller event (added, removed, button, axis); false for any other event.
bool controller_handle_event(const SDL_Event& event);
// Phase 6, after the mouse was read at (x, y) window pixels: moves the pointer by the
// stick and, while it steers, makes it the mouse position.
void controller_pointer_frame(int mouse_x, int mouse_y);
// Closes every controller and forgets the pointer (engine shutdown).
void controllers_release(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
