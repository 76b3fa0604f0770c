// Worker threads for bulk jobs, calls deferred to the main thread, and the texture
// collector that frees textures nothing refers to any more.
#pragma once
#include <cstdint>

struct PtrList;
struct Texture;

// Function run on each element of a bulk job.
typedef void (*BulkFunction)(void* element);
// Function of a deferred call.
typedef void (*DeferredFunction)(void* argument);

// One worker's share of a bulk job.
struct BulkJob {
  void** items;          // first slot of this worker's range
  uint64_t count;        // elements in the range
  BulkFunction function;
};

// A call queued for the main thread.
struct DeferredCall {
  DeferredFunction function;
  void* argument;
};

// Calls fn on every element of the list on worker threads; returns when all are done.
void bulk_run(const PtrList* list, BulkFunction fn);
// The worker thread's function (data is a BulkJob).
int bulk_worker(void* job);
// Queues fn(argument) for the main thread; callable from any thread.
void defer_call(DeferredFunction fn, void* argument);
// Runs and releases every queued call, oldest first (main thread, end of frame).
void run_deferred_calls(void);
// True when no body's texture and no sprite's texture or hover_texture is this one.
bool texture_is_unreferenced(const Texture* texture);
// Queues the texture's destruction when it is unreferenced.
void texture_collect_if_unreferenced(Texture* texture);
// The full collection pass, on worker threads.
void textures_collect(void);
// The per-frame pass over pixel textures, on the calling thread.
void pixel_textures_collect(void);
