// The engine's own record of one input event: every SDL event the engine handles is
// converted into it once, as it arrives; event dispatch, the recorder and the player all
// use this record. Engine code only.
#pragma once
#include <cstdint>

union SDL_Event;

namespace vorlath {

// An event: its SDL type and up to four numbers, by type:
//   key down/up:                key code, scan code, modifiers, repeat (0 or 1)
//   text input:                 the text (below), no numbers
//   mouse button down/up:       button, clicks, x, y (window pixels)
//   mouse wheel:                x, y (steps), flipped direction (0 or 1)
//   window:                     window event, data1, data2
//   controller axis:            device, axis, value
//   controller button down/up:  device, button
//   controller added/removed/remapped: device
//   quit:                       nothing
struct InputEvent {
  uint32_t type = 0;
  int64_t v[4] = {0, 0, 0, 0};
  uint8_t text_length = 0;
  char text[32] = {};  // NUL-terminated UTF-8

  uint32_t key() const { return static_cast<uint32_t>(v[0]); }
  uint8_t button() const { return static_cast<uint8_t>(v[0]); }
  int x() const { return static_cast<int>(v[2]); }
  int y() const { return static_cast<int>(v[3]); }
  int wheel_y() const { return static_cast<int>(v[1]); }
  int32_t device() const { return static_cast<int32_t>(v[0]); }
  uint8_t pad_input() const { return static_cast<uint8_t>(v[1]); }  // button or axis
  int16_t axis_value() const { return static_cast<int16_t>(v[2]); }
};

// Pixel positions and window data beyond this are nonsense, and are cut to it.
constexpr int64_t kInputFarPixels = 1 << 24;
// The most wheel steps one event moves.
constexpr int64_t kInputMaxWheel = 4096;
// The largest window side an event may report (SDL's own limit).
constexpr int64_t kInputMaxWindowSide = 16384;

// Whether the engine handles events of this SDL type (the others are dropped unread).
bool input_event_handled(uint32_t type);
// Converts an SDL event of a handled type into the engine's record; false for any other.
bool input_event_from_sdl(const SDL_Event& sdl, InputEvent* event);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
