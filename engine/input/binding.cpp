// Bindings and the key-binds file. Placeholder.
#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"

Binding* binding_register(const char*, uint32_t, int16_t, int8_t) { return nullptr; }
void binding_press(uint32_t, int16_t, int8_t) {}
void binding_release(uint32_t, int16_t) {}
void binding_press_mouse(int16_t, int8_t) {}
void binding_release_mouse(uint8_t) {}
bool binding_same_input(const Binding*, const Binding*) { return false; }
void binding_list(Binding*** items, uint64_t* count) {
  *items = reinterpret_cast<Binding**>(engine.bindings.items);
  *count = engine.bindings.count;
}
void bindings_read_file(const char*) {}
void bindings_write_file(const char*) {}
void bindings_free_all(void) {}
