// Bulk jobs, deferred calls and the texture collector. Placeholder.
#include "engine/core/engine_internal.h"
#include "engine/core/workers.h"

void bulk_run(const PtrList*, BulkFunction) {}
int bulk_worker(void*) { return 0; }
void defer_call(DeferredFunction, void*) {}
void run_deferred_calls(void) {}
bool texture_is_unreferenced(const Texture*) { return false; }
void texture_collect_if_unreferenced(Texture*) {}
void textures_collect(void) {}
void pixel_textures_collect(void) {}
void textures_collect_if_piling(void) {}
