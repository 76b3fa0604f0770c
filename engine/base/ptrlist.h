// Pointer lists: the one container every engine-wide collection is made of.
// Capacity is never stored: it is the count rounded up to a multiple of 64 slots.
#pragma once
#include <cstdint>

// An owned array of element pointers in insertion order; the elements are not owned.
struct PtrList {
  void** items = nullptr;  // none exactly while count is 0
  uint64_t count = 0;      // elements in use
};

// Number of slots in one growth step.
inline constexpr uint64_t PTRLIST_STEP = 64;

// Adds the element at the end; a missing list is ignored.
void ptrlist_append(PtrList* list, void* element);
// Removes the first slot equal to the element, keeping the order of the rest.
void ptrlist_remove(PtrList* list, void* element);
// Calls fn (if any) on every element in index order, then frees the array.
void ptrlist_clear(PtrList* list, void (*fn)(void*));
// ptrlist_clear, but only when the list is not empty.
void ptrlist_clear_if_any(PtrList* list, void (*fn)(void*));
// Calls destroy on slot 0 until the list is empty; destroy must remove its argument.
void ptrlist_drain(PtrList* list, void (*destroy)(void*));

// Typed view of slot i (no bounds check).
template <typename T>
inline T* ptrlist_at(const PtrList& list, uint64_t i) {
  return static_cast<T*>(list.items[i]);
}

// Tells whether two elements (earlier, later) are in order.
typedef bool (*PtrListOrder)(const void* earlier, const void* later);
// Insertion sort in place: an element moves in front of every earlier one with which
// `in_order` is false, so elements that compare equal end up in reverse order.
void ptrlist_sort(void** items, uint64_t count, PtrListOrder in_order);
