// Named input bindings: a key, a mouse button, a wheel direction, a game-controller button
// or a controller axis pushed past a threshold, bound to press and release callbacks.
// Found by name, so "keybinds.txt" can change the codes between runs.
//
// The key-binds file ("keybinds.txt"): a header with the number of bindings, then one line
// per binding "\n<name length> <name> <key> <mouse button> <wheel>", no final line break.
// Only when some binding has a controller input, a controller part follows:
// "\ncontroller <count>" and per controller input one line "\n<name length> <name> <input>",
// where the input is SDL's name of a controller button ("a", "start", "dpleft", ...) or an
// axis direction, "+" or "-" before SDL's axis name ("-leftx": left stick pushed left,
// "+lefttrigger": trigger pulled). A reader that knows no controller part stops after the
// counted lines and never sees it; a file without one reads exactly as before. An input
// this build does not know is kept with its binding and written back as it was.
// The menu's navigation bindings ("Menu Up", ...), and others added since (the game's
// "Screenshot"), come last, in a part of their own that no earlier reader reaches:
// "\nmenu <count>" and per binding one line
// "\n<name length> <name> <key> <mouse button> <wheel> <n> <input> ..." with its n
// controller inputs. They are neither in the counted lines nor in the controller part.
#pragma once
#include <cstdint>

struct Binding;

// Press or release callback of a binding.
typedef void (*BindingCallback)(Binding* binding);

// Fields in this order.
struct Binding {
  char* name;                // owned; the binding's identity
  uint32_t key;              // SDL keycode; 0: no key
  int16_t button;            // SDL mouse button; 0: none; -1: a left click a sprite took
  int8_t wheel;              // >0 wheel up, <0 wheel down, 0 none
  BindingCallback on_press;  // may be none
  BindingCallback on_release;  // may be none
  bool held;                 // set by a matching key or button press, cleared by release
  uint8_t pad_button;        // SDL game-controller button + 1 (1 is A); 0: none
  int8_t pad_axis;           // SDL game-controller axis + 1, negated for the axis's negative
                             // direction (-1: left stick left, 2: left stick down); 0: none
  char* pad_unknown;         // owned; controller inputs from the file this build does not
                             // know, space-separated, written back as they were; may be none
  bool navigation;           // saved in the file's menu part (see above), not among the
                             // counted lines
  void* user = nullptr;      // the program's own (none at registration); the engine never
                             // reads or changes it
};

// Whose names a controller's buttons get in the key bind list: the maker's print.
enum ControllerNames {
  CONTROLLER_NAMES_GENERIC,      // SDL's position names ("A", "Back", "Start")
  CONTROLLER_NAMES_XBOX_360,     // A, B, X, Y, Back, Start
  CONTROLLER_NAMES_XBOX,         // A, B, X, Y, View, Menu
  CONTROLLER_NAMES_PLAYSTATION,  // Cross, Circle, Square, Triangle, Share, Options
  CONTROLLER_NAMES_PS3,          // Cross, Circle, Square, Triangle, Select, Start
  CONTROLLER_NAMES_PS5,          // Cross, Circle, Square, Triangle, Create, Options
  CONTROLLER_NAMES_NINTENDO,     // B, A, Y, X by position, Minus, Plus
};

// Controller buttons and axes a binding can name (SDL 2.26's game-controller enums).
inline constexpr uint8_t BINDING_PAD_BUTTONS = 21;
inline constexpr uint8_t BINDING_PAD_AXES = 6;  // the axes: two sticks, two triggers

// The first binding named `name`, untouched; otherwise a new one with these codes and no
// callbacks, appended to the registry. Valid until engine shutdown.
Binding* binding_register(const char* name, uint32_t key, int16_t button, int8_t wheel);
// As binding_register, with a controller input as well: a binding that has no controller
// input yet (new, or read from a file written before controllers) gets this one.
Binding* binding_register_pad(const char* name, uint32_t key, int16_t button, int8_t wheel,
                              uint8_t pad_button, int8_t pad_axis);
// What a player reads for a controller input: "A", "Start", "Left stick left", ...;
// null for none or a code no controller has. Static strings.
const char* binding_pad_button_name(uint8_t pad_button);
// The same as printed on a controller of that kind ("Cross" for A on a PlayStation one);
// the buttons a maker names as SDL does keep today's names. Static strings.
const char* binding_pad_button_name_for(uint8_t pad_button, ControllerNames names);
// The name shown for a controller axis direction (pad_axis as in Binding); a static
// string.
const char* binding_pad_axis_name(int8_t pad_axis);
// The key-binds file's name of a controller input ("a", "-leftx"); null for none or an
// unknown code. A pad_button wins over a pad_axis. Static strings.
const char* binding_pad_token(uint8_t pad_button, int8_t pad_axis);
// Reads a file name of a controller input into one of the two codes (the other becomes
// 0); false, with both 0, for a name this build does not know or none.
bool binding_pad_from_token(const char* token, uint8_t* pad_button, int8_t* pad_axis);
// The label of a binding's inputs: the key, mouse button or wheel step, then its
// controller inputs, joined by ", " ("Escape, Start"); "(Empty)" for none; "" for a key
// SDL has no name for and nothing else. Controller buttons are named as on the
// controller used last (controller_names). A new string, owned by the caller.
char* binding_input_label(const Binding* binding);
// As binding_input_label, with the controller buttons named for `names`.
char* binding_input_label_for(const Binding* binding, ControllerNames names);
// Counts every press handed to the bindings (key, button, wheel step, controller input);
// two press callbacks run for one press see the same number.
uint64_t binding_press_serial(void);
// Whether b is bound to a's input (key, else button, else wheel direction).
bool binding_same_input(const Binding* a, const Binding* b);
// The registry's items and count (registry order); valid until the next registration.
void binding_list(Binding*** items, uint64_t* count);

// Makes the next key, mouse button, wheel step, controller button or controller axis
// direction bind to `binding` (none: cancel); Escape and the controller's Back cancel it.
void engine_set_key_capture(Binding* binding);
Binding* engine_key_capture(void);  // the binding waiting for its input; none
