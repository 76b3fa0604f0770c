// Checked allocation and the program's single out-of-memory stop.
#include "engine/base/memory.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

// Any thread may run out of memory: a sound's loader, the audio callback, the main
// thread. The first to get here shows the box and ends the process; one that comes
// later waits for that end. The process ends without running exit handlers and static
// destructors, which other threads may still be using, and saves nothing.
void vorlath::fatal_out_of_memory(void) {
  static std::atomic_flag stopping = ATOMIC_FLAG_INIT;
  if (stopping.test_and_set()) {
    for (;;) SDL_Delay(1000);
  }
  // stderr first: it needs no memory, and the box cannot show without a screen.
  fputs("FATAL ERROR: Memory allocation failed! The application must now crash.\n", stderr);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "FATAL ERROR",
                           "Memory allocation failed! The application must now crash.", nullptr);
  fflush(nullptr);
  _Exit(static_cast<int>(0xDEADBEEF));
}

void vorlath::route_allocation_failures(void) { std::set_new_handler(fatal_out_of_memory); }

void* vorlath::mem_alloc(uint32_t size) {
  void* block = malloc(size);
  if (!block) fatal_out_of_memory();
  return block;
}

void* vorlath::mem_realloc(void* block, uint64_t size) {
  void* grown = realloc(block, size);
  if (!grown) fatal_out_of_memory();
  return grown;
}
