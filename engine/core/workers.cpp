// Bulk jobs on worker threads, and calls deferred to the end of the frame on the main
// thread (the texture collector, in texture_collector.cpp, is built on both).
#include "engine/core/workers.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "engine/base/memory.h"
#include "engine/base/ptrlist.h"
#include "engine/core/engine_internal.h"

namespace {


int cpu_count() { return platform().cpu_count(); }

void run_range(void** items, uint64_t count, BulkFunction fn) {
  for (uint64_t i = 0; i < count; ++i) fn(items[i]);
}

}  // namespace


void bulk_run(const PtrList* list, BulkFunction fn) {
  if (!list || list->count == 0) return;
  uint64_t count = list->count;
  // A machine that reports no processors still has the one this code runs on.
  int cpus = cpu_count();
  uint64_t workers = cpus < 1 ? 1 : static_cast<uint64_t>(cpus);
  if (count < workers) workers = count;
  uint64_t range = count / workers + 1;

  BulkJob* jobs = static_cast<BulkJob*>(mem_alloc(static_cast<uint32_t>(sizeof(BulkJob) * workers)));
  SDL_Thread** threads =
      static_cast<SDL_Thread**>(mem_alloc(static_cast<uint32_t>(sizeof(SDL_Thread*) * workers)));
  for (uint64_t i = 0; i < workers; ++i) {
    threads[i] = nullptr;
    uint64_t start = i * range;
    if (start >= count) continue;
    jobs[i] = BulkJob{list->items + start, std::min(range, count - start), fn};
    threads[i] = SDL_CreateThread(bulk_worker, "quernBulk", &jobs[i]);
    if (!threads[i]) run_range(jobs[i].items, jobs[i].count, fn);
  }
  for (uint64_t i = 0; i < workers; ++i) {
    if (threads[i]) SDL_WaitThread(threads[i], nullptr);
  }
  free(threads);
  free(jobs);
}

int vorlath::bulk_worker(void* data) {
  const BulkJob* job = static_cast<const BulkJob*>(data);
  run_range(job->items, job->count, job->function);
  return 0;
}

void defer_call(DeferredFunction fn, void* argument) {
  DeferredCall* call = static_cast<DeferredCall*>(mem_alloc(sizeof(DeferredCall)));
  call->function = fn;
  call->argument = argument;
  SDL_LockMutex(engine.engine_mutex);
  ptrlist_append(&engine.deferred_calls, call);
  SDL_UnlockMutex(engine.engine_mutex);
}

namespace {

// Takes the oldest queued call off the queue, or none when it is empty. Taken slots are
// cleared and skipped by keeping the index of the first untaken one, so a long queue is
// never shifted down; the list is emptied once everything in it has been taken.
DeferredCall* take_oldest_call() {
  SDL_LockMutex(engine.engine_mutex);
  PtrList& queue = engine.deferred_calls;
  DeferredCall* call = nullptr;
  if (engine.deferred_taken < queue.count) {
    call = ptrlist_at<DeferredCall>(queue, engine.deferred_taken);
    queue.items[engine.deferred_taken++] = nullptr;
  }
  if (engine.deferred_taken == queue.count && queue.count != 0) {
    ptrlist_clear(&queue, nullptr);
    engine.deferred_taken = 0;
  }
  SDL_UnlockMutex(engine.engine_mutex);
  return call;
}

}  // namespace

// Each call is taken off the queue before it runs and runs without the lock held. A
// call may run frames of its own (a modal message from a collision callback): the
// inner passes go on with the calls after it and never meet it again, and worker
// threads of the collector queueing in those frames never wait on this thread. Calls
// queued meanwhile join the end of the same queue, so the order stays oldest first.
void vorlath::run_deferred_calls(void) {
  while (DeferredCall* call = take_oldest_call()) {
    call->function(call->argument);
    free(call);
  }
}
