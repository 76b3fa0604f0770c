// The engine's side of the bindings: the event dispatch and the controllers hand every
// press and release here, and start-up and shutdown read, write and free the key-binds
// file's bindings.
// Engine and test code only: games use engine/input/binding.h.
#pragma once
#include <cstdint>

#include "engine/input/binding.h"

namespace vorlath {

// ---- presses and releases -----------------------------------------------------------
// Key non-zero: key press; zero: binding_press_mouse(button, wheel).
void binding_press(uint32_t key, int16_t button, int8_t wheel);
// Key non-zero: key release; zero: binding_release_mouse(button as unsigned 8-bit).
void binding_release(uint32_t key, int16_t button);
// Button code non-zero: one button press (-1: a left click a sprite took);
// zero: one wheel step in the direction's sign (0 counts as up).
void binding_press_mouse(int16_t button, int8_t wheel);
// One release of mouse button b.
void binding_release_mouse(uint8_t button);
// A press and a release of a controller button (its pad_button code), on any controller.
void binding_press_pad_button(uint8_t pad_button);
void binding_release_pad_button(uint8_t pad_button);
// An axis direction (its pad_axis code) pushed past the threshold, and let back.
void binding_press_pad_axis(int8_t pad_axis);
void binding_release_pad_axis(int8_t pad_axis);

// ---- the key-binds file -------------------------------------------------------------
// Reads bindings from a key-binds file (before anything registers); a missing or corrupt
// file never ends the program.
void bindings_read_file(const char* path);
// Writes every binding to a key-binds file, atomically; skipped silently on failure.
void bindings_write_file(const char* path);
// Frees every binding (shutdown).
void bindings_free_all(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
