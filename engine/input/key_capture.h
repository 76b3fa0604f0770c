// The capture of the next input for a binding (the key bind editor's): a key, a mouse
// button or wheel step from event dispatch, a controller button or axis direction from
// the controllers. Engine code only: games use engine_set_key_capture (binding.h).
#pragma once
#include <cstdint>

#include "engine/platform/input_event.h"

namespace vorlath {

// Event dispatch's one call for every event: while a binding is being captured, a key
// press, mouse button press or wheel step becomes its input (Escape cancels the capture,
// keeping the binding's inputs). True when the capture took the event; any other event,
// or none being captured, is left to dispatch.
bool key_capture_take(const InputEvent& event);
// A controller's button press or axis direction (codes as in Binding) becomes the
// captured binding's controller input; Back cancels. True when a capture took it.
bool key_capture_take_pad(uint8_t pad_button, int8_t pad_axis);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
