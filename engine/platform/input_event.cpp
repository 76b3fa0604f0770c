// The one place an SDL event's fields become the engine's: which events the engine
// handles, and what of each it keeps.
#include "engine/platform/input_event.h"

#include <SDL.h>

#include <cstring>

namespace {

// Cuts v into [low, high]; low is tested first, so a reversed range yields low.
int64_t clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

bool vorlath::input_event_handled(uint32_t type) {
  switch (type) {
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

// Returns false and leaves *event untouched for unhandled types; otherwise the record is reset
// first, so number slots a type doesn't fill read zero and the text is empty.
bool vorlath::input_event_from_sdl(const SDL_Event& e, InputEvent* event) {
  if (!input_event_handled(e.type)) return false;
  constexpr int64_t kFar = kInputFarPixels;
  InputEvent& r = *event;
  r = InputEvent{};
  r.type = e.type;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      r.v[0] = static_cast<uint32_t>(e.key.keysym.sym);
      r.v[1] = static_cast<uint32_t>(e.key.keysym.scancode);
      r.v[2] = e.key.keysym.mod;
      r.v[3] = e.key.repeat;
      break;
    case SDL_TEXTINPUT:
      // The bound of 31 bytes keeps the zeroed last byte as the terminator: a 40-byte text keeps
      // its first 31 bytes.
      r.text_length = static_cast<uint8_t>(strnlen(e.text.text, sizeof r.text - 1));
      memcpy(r.text, e.text.text, r.text_length);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      r.v[0] = e.button.button;
      r.v[1] = e.button.clicks;
      // Positions are kept within ±2^24 pixels, so x() and y() fit an int.
      r.v[2] = clamp(e.button.x, -kFar, kFar);
      r.v[3] = clamp(e.button.y, -kFar, kFar);
      break;
    case SDL_MOUSEWHEEL:
      r.v[0] = clamp(e.wheel.x, -kInputMaxWheel, kInputMaxWheel);
      r.v[1] = clamp(e.wheel.y, -kInputMaxWheel, kInputMaxWheel);
      // Any nonzero direction becomes 1.
      r.v[2] = e.wheel.direction ? 1 : 0;
      break;
    case SDL_WINDOWEVENT: {
      // For resize events data1 and data2 are sizes, kept within 0..16384 (a width of 20000
      // becomes 16384); other window events keep them within ±2^24.
      const bool size = e.window.event == SDL_WINDOWEVENT_RESIZED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      r.v[0] = e.window.event;
      r.v[1] = clamp(e.window.data1, size ? 0 : -kFar, size ? kInputMaxWindowSide : kFar);
      r.v[2] = clamp(e.window.data2, size ? 0 : -kFar, size ? kInputMaxWindowSide : kFar);
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      r.v[0] = e.caxis.which;
      r.v[1] = e.caxis.axis;
      // Stored as given; axis_value() narrows it back to int16_t.
      r.v[2] = e.caxis.value;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      r.v[0] = e.cbutton.which;
      r.v[1] = e.cbutton.button;
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
      r.v[0] = e.cdevice.which;
      break;
    // Quit lands here and keeps only its type.
    default:
      break;
  }
  return true;
}
