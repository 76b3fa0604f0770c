// Worker threads for bulk jobs, and calls deferred to the main thread, which the engine
// runs at the end of every frame. (The engine's texture collector is built on both.)
#pragma once

struct PtrList;

// Function run on each element of a bulk job.
typedef void (*BulkFunction)(void* element);
// Function of a deferred call.
typedef void (*DeferredFunction)(void* argument);

// Calls fn on every element of the list on worker threads; returns when all are done.
void bulk_run(const PtrList* list, BulkFunction fn);
// Queues fn(argument) for the main thread; callable from any thread.
void defer_call(DeferredFunction fn, void* argument);
