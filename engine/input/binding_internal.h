// The engine's side of the bindings: the event dispatch and the controllers hand every
// press and release here, and start-up and shutdown read, write and free the key-binds
// file's bindings.
// Engine and test code only: games use engine/input/binding.h.
#pragma once
#include <cstdint>

#include "engine/input/binding.h"
#include "engine/base/ptrlist.h"

namespace vorlath {

// ---- the codes of inputs --------------------------------------------------------------
// The mouse button code of a left click that a sprite took (binding_press_mouse): it
// presses only the bindings that fire on every left click (button -SDL_BUTTON_LEFT), not
// those of a plain left click.
constexpr int16_t kClickTakenBySprite = -1;
// A controller button's code in a Binding: SDL's button + 1, so that 0 means none.
constexpr uint8_t pad_button_code(int sdl_button) { return static_cast<uint8_t>(sdl_button + 1); }
// The SDL button of a code that names one.
constexpr int pad_button_of(uint8_t code) { return code - 1; }
// An axis direction's code: SDL's axis + 1, negated for the negative direction (-1..+1).
constexpr int8_t pad_axis_code(int sdl_axis, int direction) {
  return static_cast<int8_t>(direction * (sdl_axis + 1));
}
// The SDL axis of a code that names one.
constexpr int pad_axis_of(int8_t code) { return (code < 0 ? -code : code) - 1; }

// Every registered binding, in registration order.
extern PtrList binding_registry;
// A new binding at the end of the registry, without looking for one of the same name
// first (binding_register does; the key-binds reader keeps an index of its own).
Binding* binding_append(const char* name, uint32_t key, int16_t button, int8_t wheel);
// Names compared so far while looking bindings and their kept controller inputs up by
// name: the work that grows with the registry. Tests read it; nothing else does.
extern uint64_t binding_name_compares;

// ---- presses and releases -----------------------------------------------------------
// Key non-zero: key press; zero: binding_press_mouse(button, wheel).
void binding_press(uint32_t key, int16_t button, int8_t wheel);
// Key non-zero: key release; zero: binding_release_mouse(button as unsigned 8-bit).
void binding_release(uint32_t key, int16_t button);
// Button code non-zero: one button press (kClickTakenBySprite: a left click a sprite took);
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
// The most entries a key-binds file may hold, in all its parts together (a game has a
// few dozen bindings); the reading stops there.
constexpr unsigned long kMaxKeybindsEntries = 10000;
// The most controller inputs one binding keeps; more in the file are passed over.
constexpr size_t kMaxBindingInputs = 16;
// Reads bindings from a key-binds file (before anything registers), in time linear in
// its length; a missing or corrupt file never ends the program.
void bindings_read_file(const char* path);
// Writes every binding to a key-binds file, atomically; skipped silently on failure.
void bindings_write_file(const char* path);
// Frees every binding (shutdown).
void bindings_free_all(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
