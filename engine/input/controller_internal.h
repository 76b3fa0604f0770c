// The engine's side of the game controllers: the event dispatch hands their events
// here, the frame's mouse reading lets the pointer take over, and shutdown closes them.
// The pointer clicks through the calls event dispatch installs.
// Engine and test code only: games use engine/input/controller.h.
#pragma once
#include "engine/input/controller.h"

#include "engine/platform/input_event.h"

namespace vorlath {

// Handles a controller event (added, removed, button, axis); false for any other event.
bool controller_handle_event(const InputEvent& event);

// What the pointer's click does: a press and a release of a mouse button where the mouse
// is now, as event dispatch handles them (sprite click, bindings, text box, slider).
struct PointerClicks {
  void (*press)(uint8_t button);
  void (*release)(uint8_t button);
};
// Installs the clicks (start-up); until then the pointer's click does nothing.
void controller_set_pointer_clicks(PointerClicks clicks);

// The frame's mouse, as phase 6 read it.
struct PointerFrame {
  int mouse_x, mouse_y;        // the real mouse in window pixels
  int window_w, window_h;      // the window in pixels (at least 1)
  double delta;                // seconds since the last frame
  double* x;                   // the engine's mouse position in window fractions:
  double* y;                   // the pointer's while it steers
};
// Phase 6, after the mouse was read: moves the pointer by the stick and, while it
// steers, makes it the mouse position; then the menus' navigation step.
void controller_pointer_frame(const PointerFrame& frame);
// Closes every controller and forgets the pointer (engine shutdown).
void controllers_release(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
