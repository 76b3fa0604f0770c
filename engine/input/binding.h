// Named input bindings: a key, a mouse button or a wheel direction bound to press and
// release callbacks. Found by name, so "keybinds.txt" can change the codes between runs.
#pragma once
#include <cstdint>

struct Binding;

// Press or release callback of a binding.
typedef void (*BindingCallback)(Binding* binding);

// Fields in this order.
struct Binding {
  char* name;                // owned; the binding's identity
  uint32_t key;              // SDL keycode; 0: no key
  int16_t button;            // SDL mouse button; 0: none; -n: see binding_press_mouse
  int8_t wheel;              // >0 wheel up, <0 wheel down, 0 none
  BindingCallback on_press;  // may be none
  BindingCallback on_release;
  bool held;                 // set by a matching key or button press, cleared by release
};

// The first binding named `name`, untouched; otherwise a new one with these codes and no
// callbacks, appended to the registry. Valid until engine shutdown.
Binding* binding_register(const char* name, uint32_t key, int16_t button, int8_t wheel);
// Key non-zero: key press; zero: binding_press_mouse(button, wheel).
void binding_press(uint32_t key, int16_t button, int8_t wheel);
// Key non-zero: key release; zero: binding_release_mouse(button as unsigned 8-bit).
void binding_release(uint32_t key, int16_t button);
// Button code non-zero: one button press (-1: a left click a sprite took);
// zero: one wheel step in the direction's sign (0 counts as up).
void binding_press_mouse(int16_t button, int8_t wheel);
// One release of mouse button b.
void binding_release_mouse(uint8_t button);
// Whether b is bound to a's input (key, else button, else wheel direction).
bool binding_same_input(const Binding* a, const Binding* b);
// The registry's items and count (registry order); valid until the next registration.
void binding_list(Binding*** items, uint64_t* count);

// Reads bindings from a key-binds file (before anything registers); a missing or corrupt
// file never ends the program.
void bindings_read_file(const char* path);
// Writes every binding to a key-binds file, atomically; skipped silently on failure.
void bindings_write_file(const char* path);
// Frees every binding (shutdown).
void bindings_free_all(void);
