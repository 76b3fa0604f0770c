// Game controllers: opened when connected and let go when removed, their buttons and
// axis directions pressed and released through the bindings, the key bind editor's
// capture of a controller input, and an on-screen pointer steered by a stick that the
// engine treats as the mouse.
#pragma once
#include <cstdint>

struct Binding;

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
// the real mouse hands the position back to the mouse.
void controller_pointer_enable(void);
// Whether the controller steers the mouse position now (the marker is shown).
bool controller_pointer_active(void);
