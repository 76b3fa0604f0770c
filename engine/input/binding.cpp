// The binding registry and the press and release dispatch for keys, mouse buttons,
// wheel steps, controller buttons and controller axis directions; the names of the
// controller inputs, for players and for the key-binds file.
//
// Callbacks may register new bindings while a dispatch walks the registry, which can
// move the registry's array; every walk therefore reads the slot afresh by index and
// only visits the bindings that existed when the input arrived.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "engine/input/controller.h"
#include "engine/text/language_internal.h"

PtrList vorlath::binding_registry;
uint64_t vorlath::binding_name_compares = 0;

namespace {

uint64_t press_serial = 0;

// Calls visit on every binding registered when the walk began, in registry order.
template <typename Visit>
void for_each_binding(Visit visit) {
  const uint64_t count = binding_registry.count;
  for (uint64_t i = 0; i < count && i < binding_registry.count; ++i) {
    visit(ptrlist_at<Binding>(binding_registry, i));
  }
}

void fire_press(Binding* binding) {
  if (binding->on_press) binding->on_press(binding);
}

void fire_release(Binding* binding) {
  if (binding->on_release) binding->on_release(binding);
}

void key_press(uint32_t key) {
  ++press_serial;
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

// Code kClickTakenBySprite is a left click that a sprite took; a negative binding n fires on every press
// of button -n, a positive one only on presses with exactly its code.
void button_press(int16_t code) {
  const int pressed = code;
  ++press_serial;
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
  ++press_serial;
  for_each_binding([down](Binding* b) {
    if (b->wheel == 0 || (b->wheel < 0) != down) return;
    fire_press(b);
  });
}

// A controller press or release: every binding whose field holds the code.
template <typename Code>
void pad_dispatch(Code Binding::*field, Code code, bool press) {
  if (code == 0) return;
  if (press) ++press_serial;
  for_each_binding([field, code, press](Binding* b) {
    if (b->*field != code) return;
    b->held = press;
    if (press) {
      fire_press(b);
    } else {
      fire_release(b);
    }
  });
}

// Player names and file names of the controller buttons, in SDL's order.
struct PadName {
  const char* label;
  const char* token;
};
constexpr PadName kButtonNames[BINDING_PAD_BUTTONS] = {
    {"A", "a"},
    {"B", "b"},
    {"X", "x"},
    {"Y", "y"},
    {NC_("controller", "Back"), "back"},
    {NC_("controller", "Guide"), "guide"},
    {NC_("controller", "Start"), "start"},
    {NC_("controller", "Left stick press"), "leftstick"},
    {NC_("controller", "Right stick press"), "rightstick"},
    {NC_("controller", "Left shoulder"), "leftshoulder"},
    {NC_("controller", "Right shoulder"), "rightshoulder"},
    {NC_("controller", "D-pad up"), "dpup"},
    {NC_("controller", "D-pad down"), "dpdown"},
    {NC_("controller", "D-pad left"), "dpleft"},
    {NC_("controller", "D-pad right"), "dpright"},
    {NC_("controller", "Misc"), "misc1"},
    {NC_("controller", "Paddle 1"), "paddle1"},
    {NC_("controller", "Paddle 2"), "paddle2"},
    {NC_("controller", "Paddle 3"), "paddle3"},
    {NC_("controller", "Paddle 4"), "paddle4"},
    {NC_("controller", "Touchpad"), "touchpad"},
};
static_assert(BINDING_PAD_BUTTONS == SDL_CONTROLLER_BUTTON_MAX);
static_assert(BINDING_PAD_AXES == SDL_CONTROLLER_AXIS_MAX);

// Per axis: the negative direction, then the positive one.
constexpr PadName kAxisNames[BINDING_PAD_AXES][2] = {
    {{NC_("controller", "Left stick left"), "-leftx"},
     {NC_("controller", "Left stick right"), "+leftx"}},
    {{NC_("controller", "Left stick up"), "-lefty"},
     {NC_("controller", "Left stick down"), "+lefty"}},
    {{NC_("controller", "Right stick left"), "-rightx"},
     {NC_("controller", "Right stick right"), "+rightx"}},
    {{NC_("controller", "Right stick up"), "-righty"},
     {NC_("controller", "Right stick down"), "+righty"}},
    {{NC_("controller", "Left trigger back"), "-lefttrigger"},
     {NC_("controller", "Left trigger"), "+lefttrigger"}},
    {{NC_("controller", "Right trigger back"), "-righttrigger"},
     {NC_("controller", "Right trigger"), "+righttrigger"}},
};

// What the makers print where they differ from SDL's names: per kind, the face buttons
// A, B, X, Y (by position: A is the lowest), then Back and Start.
struct PrintedNames {
  ControllerNames names;
  const char* label[6];
};
constexpr PrintedNames kPrinted[] = {
    {CONTROLLER_NAMES_XBOX_360,
     {"A", "B", "X", "Y", NC_("controller", "Back"), NC_("controller", "Start")}},
    {CONTROLLER_NAMES_XBOX,
     {"A", "B", "X", "Y", NC_("controller", "View"), NC_("controller", "Menu")}},
    {CONTROLLER_NAMES_PLAYSTATION,
     {NC_("controller", "Cross"), NC_("controller", "Circle"), NC_("controller", "Square"),
      NC_("controller", "Triangle"), NC_("controller", "Share"), NC_("controller", "Options")}},
    {CONTROLLER_NAMES_PS3,
     {NC_("controller", "Cross"), NC_("controller", "Circle"), NC_("controller", "Square"),
      NC_("controller", "Triangle"), NC_("controller", "Select"), NC_("controller", "Start")}},
    {CONTROLLER_NAMES_PS5,
     {NC_("controller", "Cross"), NC_("controller", "Circle"), NC_("controller", "Square"),
      NC_("controller", "Triangle"), NC_("controller", "Create"), NC_("controller", "Options")}},
    {CONTROLLER_NAMES_NINTENDO,
     {"B", "A", "Y", "X", NC_("controller", "Minus"), NC_("controller", "Plus")}},
};

// The slot of a button in PrintedNames::label; -1 for the buttons every maker names alike.
int printed_slot(uint8_t pad_button) {
  switch (pad_button) {
    case pad_button_code(SDL_CONTROLLER_BUTTON_A): return 0;
    case pad_button_code(SDL_CONTROLLER_BUTTON_B): return 1;
    case pad_button_code(SDL_CONTROLLER_BUTTON_X): return 2;
    case pad_button_code(SDL_CONTROLLER_BUTTON_Y): return 3;
    case pad_button_code(SDL_CONTROLLER_BUTTON_BACK): return 4;
    case pad_button_code(SDL_CONTROLLER_BUTTON_START): return 5;
    default: return -1;
  }
}

const PadName* button_name(uint8_t pad_button) {
  if (pad_button == 0 || pad_button > BINDING_PAD_BUTTONS) return nullptr;
  return &kButtonNames[pad_button_of(pad_button)];
}

const PadName* axis_name(int8_t pad_axis) {
  const int axis = pad_axis_of(pad_axis);
  if (axis < 0 || axis >= BINDING_PAD_AXES) return nullptr;
  return &kAxisNames[axis][pad_axis > 0 ? 1 : 0];
}

// A controller input's name in the player's language; none stays none.
const char* controller_word(const char* name) {
  return name ? engine_text_in("controller", name) : nullptr;
}

// Appends a part to a label being built, with ", " between parts.
void add_part(char** label, const char* part) {
  if (!part || !*part) return;
  char* longer = *label ? string_format("%s, %s", *label, part) : string_dup(part);
  free(*label);
  *label = longer;
}

void free_binding(void* element) {
  Binding* binding = static_cast<Binding*>(element);
  free(binding->name);
  free(binding->pad_unknown);
  free(binding);
}

}  // namespace

Binding* binding_register(const char* name, uint32_t key, int16_t button, int8_t wheel) {
  for (uint64_t i = 0; i < binding_registry.count; ++i) {
    Binding* existing = ptrlist_at<Binding>(binding_registry, i);
    ++binding_name_compares;
    if (string_equal(existing->name, name)) return existing;
  }
  return binding_append(name, key, button, wheel);
}

Binding* vorlath::binding_append(const char* name, uint32_t key, int16_t button, int8_t wheel) {
  Binding* binding = static_cast<Binding*>(mem_alloc(sizeof(Binding)));
  *binding =
      Binding{string_dup(name), key, button, wheel, nullptr, nullptr, false, 0, 0, nullptr, false,
              nullptr};
  ptrlist_append(&binding_registry, binding);
  return binding;
}

Binding* binding_register_pad(const char* name, uint32_t key, int16_t button, int8_t wheel,
                              uint8_t pad_button, int8_t pad_axis) {
  Binding* binding = binding_register(name, key, button, wheel);
  if (binding->pad_button == 0 && binding->pad_axis == 0 && !binding->pad_unknown) {
    binding->pad_button = pad_button;
    binding->pad_axis = pad_axis;
  }
  return binding;
}

void vorlath::binding_press(uint32_t key, int16_t button, int8_t wheel) {
  if (key != 0) {
    key_press(key);
  } else {
    binding_press_mouse(button, wheel);
  }
}

void vorlath::binding_release(uint32_t key, int16_t button) {
  if (key != 0) {
    key_release(key);
  } else {
    binding_release_mouse(static_cast<uint8_t>(button));
  }
}

void vorlath::binding_press_mouse(int16_t button, int8_t wheel) {
  if (button != 0) {
    button_press(button);
  } else {
    wheel_step(wheel);
  }
}

void vorlath::binding_release_mouse(uint8_t button) { button_release(button); }

void vorlath::binding_press_pad_button(uint8_t pad_button) {
  pad_dispatch(&Binding::pad_button, pad_button, true);
}
void vorlath::binding_release_pad_button(uint8_t pad_button) {
  pad_dispatch(&Binding::pad_button, pad_button, false);
}
void vorlath::binding_press_pad_axis(int8_t pad_axis) { pad_dispatch(&Binding::pad_axis, pad_axis, true); }
void vorlath::binding_release_pad_axis(int8_t pad_axis) {
  pad_dispatch(&Binding::pad_axis, pad_axis, false);
}

const char* binding_pad_button_name(uint8_t pad_button) {
  const PadName* name = button_name(pad_button);
  return name ? name->label : nullptr;
}

const char* binding_pad_button_name_for(uint8_t pad_button, ControllerNames names) {
  const int slot = printed_slot(pad_button);
  if (slot >= 0) {
    for (const PrintedNames& printed : kPrinted) {
      if (printed.names == names) return printed.label[slot];
    }
  }
  return binding_pad_button_name(pad_button);
}

const char* binding_pad_axis_name(int8_t pad_axis) {
  const PadName* name = axis_name(pad_axis);
  return name ? name->label : nullptr;
}

const char* binding_pad_token(uint8_t pad_button, int8_t pad_axis) {
  const PadName* name = pad_button != 0 ? button_name(pad_button) : axis_name(pad_axis);
  return name ? name->token : nullptr;
}

bool binding_pad_from_token(const char* token, uint8_t* pad_button, int8_t* pad_axis) {
  *pad_button = 0;
  *pad_axis = 0;
  if (!token) return false;
  for (uint8_t b = 0; b < BINDING_PAD_BUTTONS; ++b) {
    if (strcmp(token, kButtonNames[b].token) == 0) {
      *pad_button = pad_button_code(b);
      return true;
    }
  }
  for (int8_t a = 0; a < BINDING_PAD_AXES; ++a) {
    for (int side = 0; side < 2; ++side) {
      if (strcmp(token, kAxisNames[a][side].token) != 0) continue;
      *pad_axis = pad_axis_code(a, side == 1 ? 1 : -1);
      return true;
    }
  }
  return false;
}

char* binding_input_label(const Binding* binding) {
  return binding_input_label_for(binding, controller_names());
}

char* binding_input_label_for(const Binding* binding, ControllerNames names) {
  char* label = nullptr;
  bool nameless_key = false;
  if (binding->key != 0) {
    const char* key_name = SDL_GetKeyName(static_cast<SDL_Keycode>(binding->key));
    nameless_key = !*key_name;
    add_part(&label, key_name);
  } else if (binding->button != 0) {
    // TRANSLATORS: a mouse button by its number
    char* text = string_format(engine_text("Mouse %d"), static_cast<int>(binding->button));
    add_part(&label, text);
    free(text);
  } else if (binding->wheel > 0) {
    add_part(&label, engine_text("Scroll Up"));
  } else if (binding->wheel < 0) {
    add_part(&label, engine_text("Scroll Down"));
  }
  // The names that are words in the player's language; the letters stay as printed.
  add_part(&label, controller_word(binding_pad_button_name_for(binding->pad_button, names)));
  add_part(&label, controller_word(binding_pad_axis_name(binding->pad_axis)));
  if (!label) label = string_dup(nameless_key ? "" : engine_text("(Empty)"));
  return label;
}

uint64_t binding_press_serial(void) { return press_serial; }

bool binding_same_input(const Binding* a, const Binding* b) {
  if (!a || !b) return false;
  if (a->key != 0) return a->key == b->key;
  if (a->button != 0) return a->button == b->button;
  return (a->wheel > 0) == (b->wheel > 0);
}

void binding_list(Binding*** items, uint64_t* count) {
  if (items) *items = reinterpret_cast<Binding**>(binding_registry.items);
  if (count) *count = binding_registry.count;
}

void vorlath::bindings_free_all(void) {
  if (engine_key_capture()) engine_set_key_capture(nullptr);
  ptrlist_clear(&binding_registry, free_binding);
}
