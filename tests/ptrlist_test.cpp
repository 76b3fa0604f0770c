// Pointer lists: the 64-slot growth rule, order-keeping removal, clearing and draining.
#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

#include "engine/base/ptrlist.h"

namespace {

// Backing storage so that each at(i) is a distinct, stable pointer to append and compare. The
// drain test uses indices up to 69, well within 200.
int slots[200];
void* at(int i) { return &slots[i]; }

// The capacity is not stored; the allocator tells how large the array is.
size_t capacity(const PtrList& list) {
  // The allocator may report more than was asked for, so the tests bound the capacity with ranges
  // (at least 64, under 128) instead of exact counts. An empty list has no array and gives 0.
  return list.items ? malloc_usable_size(list.items) / sizeof(void*) : 0;
}

std::vector<void*> contents(const PtrList& list) {
  // Copies the first count pointers in index order, so equality checks order as well as
  // membership.
  return std::vector<void*>(list.items, list.items + list.count);
}

TEST(PtrList, GrowsAndShrinksInStepsOf64Slots) {
  PtrList list;
  ptrlist_append(&list, at(0));
  EXPECT_GE(capacity(list), 64u);
  EXPECT_LT(capacity(list), 128u);
  void** first_array = nullptr;
  for (int i = 1; i < 64; ++i) {
    // Records the array after the first append; the appends up to the 64th element must leave it
    // where it is.
    if (i == 1) first_array = list.items;
    ptrlist_append(&list, at(i));
    EXPECT_EQ(list.items, first_array) << "the 64th element still fits the first array";
  }
  ptrlist_append(&list, at(64));
  EXPECT_EQ(list.count, 65u);
  EXPECT_GE(capacity(list), 128u);

  // Removing one of 65 elements must drop back to a single 64-slot block, so the capacity falls
  // below 128.
  ptrlist_remove(&list, at(3));  // 65 -> 64 shrinks to 64 slots
  EXPECT_EQ(list.count, 64u);
  EXPECT_LT(capacity(list), 128u);
  void** shrunk = list.items;
  ptrlist_remove(&list, at(4));  // 64 -> 63 keeps the array
  EXPECT_EQ(list.items, shrunk);
  ptrlist_clear(&list, nullptr);
}

TEST(PtrList, RemovingTheOnlyElementFreesTheArray) {
  PtrList list;
  ptrlist_append(&list, at(0));
  ptrlist_remove(&list, at(0));
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.items, nullptr);
  ptrlist_append(&list, at(1));
  EXPECT_NE(list.items, nullptr);
  ptrlist_clear(&list, nullptr);
}

TEST(PtrList, RemoveKeepsOrderAndTakesOnlyTheFirstOccurrence) {
  PtrList list;
  // at(1) sits at indices 1 and 4. Removing at(1) later turns {0,1,3,1} into {0,3,1}, which shows
  // that only the earlier copy goes.
  for (int i : {0, 1, 2, 3, 1}) ptrlist_append(&list, at(i));
  ptrlist_remove(&list, at(2));
  EXPECT_EQ(contents(list), (std::vector<void*>{at(0), at(1), at(3), at(1)}));
  ptrlist_remove(&list, at(1));
  EXPECT_EQ(contents(list), (std::vector<void*>{at(0), at(3), at(1)}));
  ptrlist_remove(&list, at(9));  // absent: untouched
  EXPECT_EQ(contents(list), (std::vector<void*>{at(0), at(3), at(1)}));
  // The test only needs these calls on a null list to return.
  ptrlist_remove(nullptr, at(0));
  ptrlist_append(nullptr, at(0));
  ptrlist_clear(&list, nullptr);
}

std::vector<void*> visited;
void visit(void* e) { visited.push_back(e); }

TEST(PtrList, ClearCallsTheFunctionInIndexOrderThenFrees) {
  PtrList list;
  for (int i = 0; i < 3; ++i) ptrlist_append(&list, at(i));
  visited.clear();
  ptrlist_clear(&list, visit);
  EXPECT_EQ(visited, (std::vector<void*>{at(0), at(1), at(2)}));
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(list.count, 0u);
  visited.clear();
  // The list is already empty, so visit must not run.
  ptrlist_clear_if_any(&list, visit);
  EXPECT_TRUE(visited.empty());
}

// Gives remove_self the list being drained, since the callback receives only the element.
PtrList* drained;
void remove_self(void* e) {
  visited.push_back(e);
  // Removing the element inside the callback shifts the rest down. The drain must still visit all
  // 70, front to back, across the 64-slot shrink.
  ptrlist_remove(drained, e);
}

TEST(PtrList, DrainDestroysFrontToBack) {
  PtrList list;
  for (int i = 0; i < 70; ++i) ptrlist_append(&list, at(i));
  drained = &list;
  visited.clear();
  ptrlist_drain(&list, remove_self);
  ASSERT_EQ(visited.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(visited[i], at(i));
  EXPECT_EQ(list.items, nullptr);
}

}  // namespace
