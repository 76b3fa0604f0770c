// The virtual stand-in controller of the headless tests.
#include "tests/support/virtual_pad.h"

#include <gtest/gtest.h>

namespace vt {

namespace {

// Three raw buttons and one raw axis; the masks tell SDL which controller buttons and axis they
// stand for, so raw buttons 0 to 2 read as A, Start and D-pad left and raw axis 0 as the right
// trigger.
int attach_sparse() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 1;
  desc.nbuttons = 3;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_A) | (1u << SDL_CONTROLLER_BUTTON_START) |
                     (1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  desc.axis_mask = 1u << SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  desc.name = "Sparse Pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

// Shared by every kPlayStation pad: record_rumble appends to it and rumbles() empties it.
std::vector<VirtualPad::Rumble> rumble_log;

// Returning 0 tells SDL the rumble request succeeded.
int SDLCALL record_rumble(void*, Uint16 low, Uint16 high) {
  rumble_log.push_back(VirtualPad::Rumble{low, high});
  return 0;
}

// A full controller with a DualShock 4's vendor and product ids and rumble motors.
int attach_playstation() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.vendor_id = 0x054C;
  desc.product_id = 0x09CC;
  desc.name = "Virtual PlayStation Pad";
  desc.Rumble = record_rumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace

// Swapping leaves the log empty, so each request is returned by exactly one call.
std::vector<VirtualPad::Rumble> VirtualPad::rumbles() {
  std::vector<Rumble> taken;
  taken.swap(rumble_log);
  return taken;
}

VirtualPad::VirtualPad(Kind kind) {
  // Any kind not named here, kNoMapping, gets an unknown-type joystick with 2 axes, 2 buttons and
  // 1 hat.
  const int index =
      kind == kController  ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0)
      : kind == kSparse    ? attach_sparse()
      : kind == kPlayStation ? attach_playstation()
                           : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 1);
  // On failure the test is marked failed and joystick_ stays null, so button, axis and detach do
  // nothing and attached() is false.
  EXPECT_GE(index, 0) << SDL_GetError();
  if (index < 0) return;
  joystick_ = SDL_JoystickOpen(index);
  EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  if (!joystick_) return;
  // Kept because detach must find the device after the handle is closed.
  id_ = SDL_JoystickInstanceID(joystick_);
  // A trigger's raw middle value reads as half pulled; all the way back is released.
  if (kind == kController || kind == kPlayStation) {
    // -32768 is the lowest axis value, the released end of a trigger.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  } else if (kind == kSparse) {
    axis(0, -32768);
  }
}

VirtualPad::~VirtualPad() { detach(); }

void VirtualPad::button(int which, bool down) {
  if (joystick_) SDL_JoystickSetVirtualButton(joystick_, which, down ? 1 : 0);
}

void VirtualPad::axis(int which, int value) {
  if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, which, static_cast<Sint16>(value));
}

void VirtualPad::detach() {
  if (!joystick_) return;
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  // Device indices shift as joysticks come and go, so the index is searched for by instance id
  // rather than remembered.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
}

}  // namespace vt
