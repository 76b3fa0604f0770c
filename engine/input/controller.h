// Game controllers: opened when connected and let go when removed, their buttons and
// axis directions pressed and released through the bindings, the key bind editor's
// capture of a controller input, and an on-screen pointer steered by a stick that the
// engine treats as the mouse.
#pragma once
#include <cstdint>

#include "engine/input/binding.h"

// An axis direction counts as pressed from this value on (half way) ...
inline constexpr int CONTROLLER_PRESS_THRESHOLD = 16384;
// ... and as released again below this one, so a stick held near the threshold does
// not flicker between the two.
inline constexpr int CONTROLLER_RELEASE_THRESHOLD = 12288;
// Stick values closer to the middle than this move nothing.
inline constexpr int CONTROLLER_DEAD_ZONE = 4000;
// The pointer's speed at full tilt: this many times the window's shorter side per second.
inline constexpr double CONTROLLER_POINTER_SPEED = 1.0;

// The number of controllers open now.
uint64_t controller_count(void);
// How far a binding's input is pushed, 0 to 1: an axis direction by how far its stick or
// trigger is tilted past the dead zone on any controller, any other input 1 while held.
double controller_binding_amount(const Binding* binding);

// Turns the on-screen pointer on: registers "Pointer Left", "Pointer Right", "Pointer Up",
// "Pointer Down" (the left stick) and "Pointer Click" (A) unless the file gave them
// other inputs. While a stick moves it, the pointer is the mouse position, drawn as a
// small marker, and "Pointer Click" presses the left button where it points; a move of
// the real mouse hands the position back to the mouse. Its click acts only while the
// pointer is in use (the marker shown) and then takes the button for itself: the other
// bindings on it fire only while the pointer is not in use, never together with a click.
void controller_pointer_enable(void);
// Turns the pointer on (as controller_pointer_enable) or off again; off, the stick moves
// nothing and the click button reaches only the other bindings. Off at start-up.
void controller_pointer_set_enabled(bool enabled);
// Whether the game has the pointer turned on.
bool controller_pointer_enabled(void);
// Whether the controller steers the mouse position now (the marker is shown).
bool controller_pointer_active(void);
// While suspended (the pause menu is open: its focus takes the pointer's place) the
// pointer is out of use, as if it were off, but keeps the game's choice for later.
void controller_pointer_suspend(bool suspended);

// Shakes every open controller that has rumble motors: the low-frequency (heavy) and the
// high-frequency (light) motor at strengths 0 to 1, for `seconds`. Nothing on controllers
// without motors, or while vibration is turned off.
void controller_rumble(double low, double high, double seconds);
// The player's vibration switch (on at start-up; kept in "settings.txt").
void controller_set_vibration(bool enabled);
bool controller_vibration(void);  // see controller_set_vibration

// Whose button names fit the controller used last (pressed a button or plugged in):
// its maker's, by SDL's controller type; the generic names when none is open.
ControllerNames controller_names(void);
// The names for one of SDL's controller types (an SDL_GameControllerType value).
ControllerNames controller_names_for_type(int sdl_controller_type);
