// The binding registry and the press and release dispatch for keys, mouse buttons
// and wheel steps.
//
// Callbacks may register new bindings while a dispatch walks the registry, which can
// move the registry's array; every walk therefore reads the slot afresh by index and
// only visits the bindings that existed when the input arrived.
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/strings.h"

namespace {

// Calls visit on every binding registered when the walk began, in registry order.
template <typename Visit>
void for_each_binding(Visit visit) {
  const uint64_t count = engine.bindings.count;
  for (uint64_t i = 0; i < count && i < engine.bindings.count; ++i) {
    visit(ptrlist_at<Binding>(engine.bindings, i));
  }
}

void fire_press(Binding* binding) {
  if (binding->on_press) binding->on_press(binding);
}

void fire_release(Binding* binding) {
  if (binding->on_release) binding->on_release(binding);
}

void key_press(uint32_t key) {
  for_each_binding([key](Binding* b) {
    if (b->key != key) return;
    b->held = true;
    fire_press(b);
  });
}

void key_release(uint32_t key) {
  for_each_binding([key](Binding* b) {
    if (b->key != key) return;
    b->held = false;
    fire_release(b);
  });
}

// Code -1 is a left click that a sprite took; a negative binding n fires on every press
// of button -n, a positive one only on presses with exactly its code.
void button_press(int16_t code) {
  const int pressed = code;
  for_each_binding([pressed](Binding* b) {
    const int bound = b->button;
    if (bound != pressed && !(bound < 0 && bound == -pressed)) return;
    b->held = true;
    fire_press(b);
  });
}

// Releases carry the plain button number; a negative binding only hears the release of
// a press it saw. Number 0 is no button at all (a key-up with the unknown keycode 0 is
// routed here): it must not count as the release of every binding without a button.
void button_release(uint8_t number) {
  if (number == 0) return;
  const int released = number;
  for_each_binding([released](Binding* b) {
    const int bound = b->button;
    if (bound != released && !(b->held && bound < 0 && bound == -released)) return;
    b->held = false;
    fire_release(b);
  });
}

// Directions are compared by sign bit, so a direction of 0 counts as up.
void wheel_step(int8_t direction) {
  const bool down = direction < 0;
  for_each_binding([down](Binding* b) {
    if (b->wheel == 0 || (b->wheel < 0) != down) return;
    fire_press(b);
  });
}

void free_binding(void* element) {
  Binding* binding = static_cast<Binding*>(element);
  free(binding->name);
  free(binding);
}

}  // namespace

Binding* binding_register(const char* name, uint32_t key, int16_t button, int8_t wheel) {
  for (uint64_t i = 0; i < engine.bindings.count; ++i) {
    Binding* existing = ptrlist_at<Binding>(engine.bindings, i);
    if (string_equal(existing->name, name)) return existing;
  }
  Binding* binding = static_cast<Binding*>(mem_alloc(sizeof(Binding)));
  *binding = Binding{string_dup(name), key, button, wheel, nullptr, nullptr, false};
  ptrlist_append(&engine.bindings, binding);
  return binding;
}

void binding_press(uint32_t key, int16_t button, int8_t wheel) {
  if (key != 0) {
    key_press(key);
  } else {
    binding_press_mouse(button, wheel);
  }
}

void binding_release(uint32_t key, int16_t button) {
  if (key != 0) {
    key_release(key);
  } else {
    binding_release_mouse(static_cast<uint8_t>(button));
  }
}

void binding_press_mouse(int16_t button, int8_t wheel) {
  if (button != 0) {
    button_press(button);
  } else {
    wheel_step(wheel);
  }
}

void binding_release_mouse(uint8_t button) { button_release(button); }

bool binding_same_input(const Binding* a, const Binding* b) {
  if (!a || !b) return false;
  if (a->key != 0) return a->key == b->key;
  if (a->button != 0) return a->button == b->button;
  return (a->wheel > 0) == (b->wheel > 0);
}

void binding_list(Binding*** items, uint64_t* count) {
  if (items) *items = reinterpret_cast<Binding**>(engine.bindings.items);
  if (count) *count = engine.bindings.count;
}

void bindings_free_all(void) {
  if (engine.key_capture) engine.key_capture = nullptr;
  ptrlist_clear(&engine.bindings, free_binding);
}
