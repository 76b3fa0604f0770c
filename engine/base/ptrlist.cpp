// Pointer lists grown and shrunk in steps of 64 slots.
#include "engine/base/ptrlist.h"

#include <cstdlib>

#include "engine/base/memory.h"

namespace {
// mem_realloc never returns null, so items is always valid afterwards. With items null it simply
// allocates.
void resize_slots(PtrList* list, uint64_t slots) {
  list->items = static_cast<void**>(vorlath::mem_realloc(list->items, slots * sizeof(void*)));
}
}  // namespace

void ptrlist_append(PtrList* list, void* element) {
  if (!list) return;
  // Growth happens when count is a multiple of 64, including 0. The first append allocates 64
  // slots, and the 65th grows the array to 128.
  if (list->count % PTRLIST_STEP == 0) resize_slots(list, list->count + PTRLIST_STEP);
  list->items[list->count++] = element;
}

void ptrlist_remove(PtrList* list, void* element) {
  if (!list || list->count == 0) return;
  uint64_t found = 0;
  while (found < list->count && list->items[found] != element) ++found;
  // An element that is not in the list leaves it unchanged.
  if (found == list->count) return;
  --list->count;
  // Freeing the array at count 0 keeps the rule that items is null exactly when the list is empty.
  if (list->count == 0) {
    free(list->items);
    list->items = nullptr;
    return;
  }
  for (uint64_t i = found; i < list->count; ++i) list->items[i] = list->items[i + 1];
  // Shrinking when count lands on a multiple of 64 keeps capacity at count rounded up. Removing
  // from 129 elements reallocates to 128 slots.
  if (list->count % PTRLIST_STEP == 0) resize_slots(list, list->count);
}

void ptrlist_clear(PtrList* list, void (*fn)(void*)) {
  if (!list) return;
  if (fn) {
    for (uint64_t i = 0; i < list->count; ++i) fn(list->items[i]);
  }
  free(list->items);
  list->items = nullptr;
  list->count = 0;
}

void ptrlist_clear_if_any(PtrList* list, void (*fn)(void*)) {
  if (list && list->count != 0) ptrlist_clear(list, fn);
}

void ptrlist_drain(PtrList* list, void (*destroy)(void*)) {
  if (!list) return;
  while (list->count != 0) destroy(list->items[0]);
}

void ptrlist_sort(void** items, uint64_t count, PtrListOrder in_order) {
  if (count <= 1) return;
  for (uint64_t k = 1; k < count; ++k) {
    // Each element moves left while in_order(previous, it) is false. With a ≤ test, 3, 1, 2
    // becomes 1, 2, 3.
    for (uint64_t j = k; j > 0 && !in_order(items[j - 1], items[j]); --j) {
      void* swap = items[j - 1];
      items[j - 1] = items[j];
      items[j] = swap;
    }
  }
}
