// Checked allocation: every failure ends in the program's single out-of-memory stop.
#pragma once
#include <cstdint>

namespace vorlath {

// malloc that never returns empty-handed: failure is the out-of-memory stop.
void* mem_alloc(uint32_t size);
// realloc that never returns empty-handed (block may be nullptr).
void* mem_realloc(void* block, uint64_t size);
// Shows the "FATAL ERROR" box and exits with status 0xDEADBEEF; saves nothing. Callable
// from any thread; when several run out of memory at once the first one ends the process.
[[noreturn]] void fatal_out_of_memory(void);
// Makes every failed operator new (the standard containers' included) end in
// fatal_out_of_memory instead of throwing std::bad_alloc; engine_init calls it.
void route_allocation_failures(void);

}  // namespace vorlath
