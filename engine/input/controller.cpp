// Game controllers. Every joystick SDL can map as a game controller is opened when it is
// connected (SDL reports the ones present at start-up the same way) and closed when it
// is removed; whatever it held down then is released through the bindings, so nothing
// stays pressed. Buttons press and release like keys; an axis presses one of its two
// directions once pushed past a threshold and releases it when let back. Any controller
// triggers a binding. While the key bind editor captures, the next controller button or
// axis direction becomes the binding's controller input; Back cancels the capture.
//
// The pointer: a stick moves a marker over the window and the engine takes its position
// as the mouse's; the real mouse takes the position back as soon as it moves. Its click
// button belongs to the pointer only while the marker is shown.
//
// Rumble goes to every open controller with motors; the button names follow the
// controller used last.
#include "engine/input/controller_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "engine/input/key_capture.h"
#include "engine/input/navigation.h"
#include "engine/platform/platform.h"
#include "engine/base/ptrlist.h"
#include "engine/scene/scene.h"
#include "engine/base/strings.h"

namespace {

void pointer_frame(const PointerFrame& frame);

// One open controller and what it holds down now. A replay's stand-in for a recorded
// controller has no handle.
struct Controller {
  SDL_GameController* handle;
  SDL_JoystickID id;
  SDL_GameControllerType type;
  bool held[BINDING_PAD_BUTTONS];
  int8_t direction[BINDING_PAD_AXES];  // -1, 0 or +1: the direction pressed now
  int16_t value[BINDING_PAD_AXES];     // the last value reported
};

// The pointer steered by a stick.
struct Pointer {
  bool enabled = false;
  bool suspended = false;  // the pause menu is open
  bool click_down = false;  // the click button was pressed for the pointer
  bool active = false;  // the stick moved it since the mouse last did
  bool mouse_seen = false;
  int mouse_px = 0, mouse_py = 0;  // the real mouse where the last frame read it
  double x = 0.5, y = 0.5;
  Binding* left = nullptr;
  Binding* right = nullptr;
  Binding* up = nullptr;
  Binding* down = nullptr;
  Binding* click = nullptr;
  Sprite* marker = nullptr;
};

PtrList controllers;
Pointer pointer;
PointerClicks clicks{};
bool vibration = true;
ControllerNames last_names = CONTROLLER_NAMES_GENERIC;

// The marker's side in pixels, and the longest frame the pointer moves for at once.
constexpr int kMarkerPixels = 14;
constexpr double kLongestStep = 0.1;

Controller* find(SDL_JoystickID id) {
  for (uint64_t i = 0; i < controllers.count; ++i) {
    Controller* c = ptrlist_at<Controller>(controllers, i);
    if (c->id == id) return c;
  }
  return nullptr;
}

// Whether a controller other than `self` holds a button, or an axis direction, down now:
// a binding stays held while any controller holds its input.
bool others_hold_button(const Controller* self, int which) {
  for (uint64_t i = 0; i < controllers.count; ++i) {
    const Controller* c = ptrlist_at<Controller>(controllers, i);
    if (c != self && c->held[which]) return true;
  }
  return false;
}

bool others_hold_direction(const Controller* self, int which, int8_t direction) {
  for (uint64_t i = 0; i < controllers.count; ++i) {
    const Controller* c = ptrlist_at<Controller>(controllers, i);
    if (c != self && c->direction[which] == direction) return true;
  }
  return false;
}

void click_press() {
  if (clicks.press) clicks.press(SDL_BUTTON_LEFT);
}
void click_release() {
  if (clicks.release) clicks.release(SDL_BUTTON_LEFT);
}

// The names of the controller's maker become the ones the key bind list shows.
void note_used(const Controller* c) {
  last_names = controller_names_for_type(c->type);
}

// When the pointer is in use, its click button is the pointer's alone: true when the
// press or release was taken, so no other binding hears it.
bool pointer_takes_button(uint8_t code, bool down) {
  if (!down) {
    if (!pointer.click_down || !pointer.click || pointer.click->pad_button != code) return false;
    pointer.click_down = false;
    pointer.click->held = false;
    click_release();
    return true;
  }
  if (!pointer.active || !pointer.click || pointer.click->pad_button != code) return false;
  if (engine_key_capture()) return false;  // the capture has the next press
  pointer.click_down = true;
  pointer.click->held = true;
  click_press();
  return true;
}

bool is_open(int32_t id) { return find(id) != nullptr; }

// A connected device: opened when it is a controller. The platform opens it (a recording
// notes what it found; a replay gives the recorded controller instead of the machine's).
void added(int device_index) {
  FoundController found;
  SDL_GameController* handle = platform().open_controller(device_index, is_open, &found);
  if (!found.opened || (!handle && find(found.id))) return;
  Controller* c = static_cast<Controller*>(mem_alloc(sizeof(Controller)));
  *c = Controller{};
  c->handle = handle;
  c->id = found.id;
  c->type = static_cast<SDL_GameControllerType>(found.type);
  ptrlist_append(&controllers, c);
  note_used(c);
}

// Lets go of everything the controller alone holds, then closes it. The callbacks may
// open or close other controllers: the record is out of the list before the first one
// runs, and each input is looked up among the others just before its release.
void removed(SDL_JoystickID id) {
  Controller* c = find(id);
  if (!c) return;
  ptrlist_remove(&controllers, c);
  for (int b = 0; b < BINDING_PAD_BUTTONS; ++b) {
    if (c->held[b] && !others_hold_button(c, b))
      binding_release_pad_button(pad_button_code(b));
  }
  for (int a = 0; a < BINDING_PAD_AXES; ++a) {
    const int8_t d = c->direction[a];
    if (d != 0 && !others_hold_direction(c, a, d)) binding_release_pad_axis(pad_axis_code(a, d));
  }
  if (c->handle) SDL_GameControllerClose(c->handle);
  free(c);
  if (controllers.count == 0) last_names = CONTROLLER_NAMES_GENERIC;
}

void button(SDL_JoystickID id, int which, bool down) {
  Controller* c = find(id);
  if (!c || which < 0 || which >= BINDING_PAD_BUTTONS) return;
  const uint8_t code = pad_button_code(which);
  if (c->held[which] == down) return;  // nothing changes
  c->held[which] = down;
  if (down) note_used(c);
  if (pointer_takes_button(code, down)) return;
  // Only the first controller to hold an input presses its bindings, and only the last
  // to let go releases them. A capture takes any controller's press.
  const bool shared = others_hold_button(c, which);
  if (!down) {
    if (!shared) binding_release_pad_button(code);
  } else if (!key_capture_take_pad(code, 0) && !shared) {
    binding_press_pad_button(code);
  }
}

// The direction an axis value presses, given the one pressed before.
int8_t direction_for(int value, int8_t before) {
  if (value >= CONTROLLER_PRESS_THRESHOLD) return 1;
  if (value <= -CONTROLLER_PRESS_THRESHOLD) return -1;
  if (before > 0 && value >= CONTROLLER_RELEASE_THRESHOLD) return 1;
  if (before < 0 && value <= -CONTROLLER_RELEASE_THRESHOLD) return -1;
  return 0;
}

void axis(SDL_JoystickID id, int which, int16_t value) {
  Controller* c = find(id);
  if (!c || which < 0 || which >= BINDING_PAD_AXES) return;
  c->value[which] = value;
  const int8_t before = c->direction[which];
  const int8_t now = direction_for(value, before);
  if (now == before) return;
  c->direction[which] = now;
  // A flick from one side to the other releases the first direction before pressing
  // the second. The callbacks may close this controller: nothing of it is read after.
  // Another controller holding a direction keeps its bindings as they are.
  const bool before_shared = before != 0 && others_hold_direction(c, which, before);
  const bool now_shared = now != 0 && others_hold_direction(c, which, now);
  if (before != 0 && !before_shared) binding_release_pad_axis(pad_axis_code(which, before));
  if (now != 0 && !key_capture_take_pad(0, pad_axis_code(which, now)) && !now_shared)
    binding_press_pad_axis(pad_axis_code(which, now));
}

// How far an axis direction is pushed past the dead zone on any controller, 0 to 1.
double axis_amount(int8_t pad_axis) {
  const int which = pad_axis_of(pad_axis);
  if (which < 0 || which >= BINDING_PAD_AXES) return 0;
  double best = 0;
  for (uint64_t i = 0; i < controllers.count; ++i) {
    const int value = ptrlist_at<Controller>(controllers, i)->value[which];
    const int along = pad_axis > 0 ? value : -value;  // -32768 turns into 32768
    if (along <= CONTROLLER_DEAD_ZONE) continue;
    best = std::max(best, static_cast<double>(along - CONTROLLER_DEAD_ZONE) /
                              (32767 - CONTROLLER_DEAD_ZONE));
  }
  return std::min(best, 1.0);
}

void show_marker(bool shown, const PointerFrame& frame) {
  if (!pointer.marker) return;
  pointer.marker->visible = shown;
  if (shown) {
    const double w = static_cast<double>(kMarkerPixels) / frame.window_w;
    const double h = static_cast<double>(kMarkerPixels) / frame.window_h;
    sprite_set_rect(pointer.marker, pointer.x - w / 2, pointer.y - h / 2, w, h);
  }
}

void set_active(bool active) {
  if (active == pointer.active) return;
  pointer.active = active;
  // The system's cursor would be a second pointer on the screen.
  SDL_ShowCursor(active ? SDL_DISABLE : SDL_ENABLE);
}

// The click's own callbacks, for a key or mouse button bound to it: they act only while
// the pointer is in use.
void pointer_press(Binding*) {
  if (pointer.active) click_press();
}
void pointer_release(Binding*) {
  if (pointer.active) click_release();
}

// Out of use: the mouse has the position again and the marker goes.
void pointer_out_of_use() {
  if (pointer.click_down) {
    pointer.click_down = false;
    click_release();
  }
  set_active(false);
  if (pointer.marker) pointer.marker->visible = false;
}

}  // namespace

uint64_t controller_count(void) { return controllers.count; }

double controller_binding_amount(const Binding* binding) {
  if (!binding) return 0;
  const double tilt = axis_amount(binding->pad_axis);
  if (tilt > 0) return tilt;
  return binding->held ? 1.0 : 0.0;
}

void vorlath::controller_set_pointer_clicks(PointerClicks installed) { clicks = installed; }

bool vorlath::controller_handle_event(const InputEvent& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      added(event.device());
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      removed(event.device());
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      button(event.device(), event.pad_input(), event.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      axis(event.device(), event.pad_input(), event.axis_value());
      return true;
    default:
      return false;
  }
}

void controller_pointer_enable(void) { controller_pointer_set_enabled(true); }

bool controller_pointer_enabled(void) { return pointer.enabled; }

void controller_pointer_set_enabled(bool enabled) {
  if (!enabled) {
    if (pointer.enabled) pointer_out_of_use();
    pointer.enabled = false;
    return;
  }
  if (pointer.enabled) return;
  pointer.enabled = true;
  pointer.mouse_seen = false;
  if (pointer.marker) return;  // on before: the bindings and the marker are still there
  pointer.left = binding_register_pad("Pointer Left", 0, 0, 0, 0,
                                      pad_axis_code(SDL_CONTROLLER_AXIS_LEFTX, -1));
  pointer.right = binding_register_pad("Pointer Right", 0, 0, 0, 0,
                                       pad_axis_code(SDL_CONTROLLER_AXIS_LEFTX, 1));
  pointer.up = binding_register_pad("Pointer Up", 0, 0, 0, 0,
                                    pad_axis_code(SDL_CONTROLLER_AXIS_LEFTY, -1));
  pointer.down = binding_register_pad("Pointer Down", 0, 0, 0, 0,
                                      pad_axis_code(SDL_CONTROLLER_AXIS_LEFTY, 1));
  Binding* click = binding_register_pad("Pointer Click", 0, 0, 0,
                                        pad_button_code(SDL_CONTROLLER_BUTTON_A), 0);
  click->on_press = pointer_press;
  click->on_release = pointer_release;
  pointer.click = click;

  pointer.marker = sprite_create(nullptr, nullptr);
  pointer.marker->layer = 0;
  pointer.marker->fill = Colour{255, 200, 0, 255};
  pointer.marker->outline = Colour{0, 0, 0, 255};
  pointer.marker->visible = false;
}

bool controller_pointer_active(void) { return pointer.active; }

void controller_pointer_suspend(bool suspended) {
  if (suspended == pointer.suspended) return;
  pointer.suspended = suspended;
  if (suspended) pointer_out_of_use();
  pointer.mouse_seen = false;
}

void controller_rumble(double low, double high, double seconds) {
  if (!vibration || seconds <= 0) return;
  auto strength = [](double share) {
    return static_cast<Uint16>(std::clamp(share, 0.0, 1.0) * 65535.0 + 0.5);
  };
  const Uint32 ms = static_cast<Uint32>(std::min(seconds, 60.0) * 1000.0 + 0.5);
  for (uint64_t i = 0; i < controllers.count; ++i) {
    SDL_GameController* handle = ptrlist_at<Controller>(controllers, i)->handle;
    if (handle && SDL_GameControllerHasRumble(handle)) {
      SDL_GameControllerRumble(handle, strength(low), strength(high), ms);
    }
  }
}

void controller_set_vibration(bool enabled) { vibration = enabled; }
bool controller_vibration(void) { return vibration; }

ControllerNames controller_names(void) { return last_names; }

ControllerNames controller_names_for_type(int sdl_controller_type) {
  switch (sdl_controller_type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return CONTROLLER_NAMES_XBOX_360;
    case SDL_CONTROLLER_TYPE_XBOXONE: return CONTROLLER_NAMES_XBOX;
    case SDL_CONTROLLER_TYPE_PS3: return CONTROLLER_NAMES_PS3;
    case SDL_CONTROLLER_TYPE_PS4: return CONTROLLER_NAMES_PLAYSTATION;
    case SDL_CONTROLLER_TYPE_PS5: return CONTROLLER_NAMES_PS5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
      return CONTROLLER_NAMES_NINTENDO;
    default: return CONTROLLER_NAMES_GENERIC;
  }
}

void vorlath::controller_pointer_frame(const PointerFrame& frame) {
  pointer_frame(frame);
  navigation_frame(frame.mouse_x, frame.mouse_y);
}

namespace {

void pointer_frame(const PointerFrame& frame) {
  if (!pointer.enabled || pointer.suspended) return;
  const int mouse_x = frame.mouse_x, mouse_y = frame.mouse_y;
  // The real mouse moved: it has the position, and the pointer starts from there.
  if (!pointer.mouse_seen || mouse_x != pointer.mouse_px || mouse_y != pointer.mouse_py) {
    pointer.mouse_seen = true;
    pointer.mouse_px = mouse_x;
    pointer.mouse_py = mouse_y;
    set_active(false);
  }
  if (!pointer.active) {
    pointer.x = *frame.x;
    pointer.y = *frame.y;
  }

  const double dx = controller_binding_amount(pointer.right) - controller_binding_amount(pointer.left);
  const double dy = controller_binding_amount(pointer.down) - controller_binding_amount(pointer.up);
  if (dx != 0 || dy != 0) {
    set_active(true);
    // The same speed in pixels across and down, in proportion to the window.
    const double pixels = CONTROLLER_POINTER_SPEED * std::min(frame.window_w, frame.window_h) *
                          std::min(frame.delta, kLongestStep);
    pointer.x = std::clamp(pointer.x + dx * pixels / frame.window_w, 0.0, 1.0);
    pointer.y = std::clamp(pointer.y + dy * pixels / frame.window_h, 0.0, 1.0);
  }
  if (pointer.active) {
    *frame.x = pointer.x;
    *frame.y = pointer.y;
  }
  show_marker(pointer.active, frame);
}

}  // namespace

void vorlath::controllers_release(void) {
  ptrlist_clear_if_any(&controllers, [](void* element) {
    Controller* c = static_cast<Controller*>(element);
    if (c->handle) SDL_GameControllerClose(c->handle);
    free(c);
  });
  if (pointer.active) SDL_ShowCursor(SDL_ENABLE);
  sprite_destroy(pointer.marker);
  pointer = Pointer{};
  last_names = CONTROLLER_NAMES_GENERIC;
}
