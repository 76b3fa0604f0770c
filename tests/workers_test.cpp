// Bulk jobs split over worker threads, calls deferred to the end of the frame, and the
// texture collector: what it frees, what it spares, and when.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/core/texture_collector.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"
#include "tests/support/physics_fixture.h"

namespace {

// ---- bulk jobs ------------------------------------------------------------------

int pinned_cpus = 1;
int pinned_cpu_count() { return pinned_cpus; }

// Which thread ran which element of the job.
std::mutex seen_mutex;
std::vector<std::pair<int, SDL_threadID>> seen;

void note_element(void* element) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  seen.emplace_back(*static_cast<int*>(element), SDL_ThreadID());
}

// Runs a job over `count` numbered elements with the processor count pinned, and
// returns the elements each thread took, ordered by their first element.
std::vector<std::vector<int>> ranges_of_job(int count, int cpus) {
  std::vector<int> numbers(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = i;
  PtrList list;
  for (int& n : numbers) ptrlist_append(&list, &n);

  seen.clear();
  pinned_cpus = cpus;
  bulk_set_cpu_count_source(pinned_cpu_count);
  bulk_run(&list, note_element);
  bulk_set_cpu_count_source(nullptr);
  ptrlist_clear(&list, nullptr);

  std::map<SDL_threadID, std::vector<int>> by_thread;
  for (auto& [element, thread] : seen) {
    EXPECT_NE(thread, SDL_ThreadID()) << "the calling thread only waits";
    by_thread[thread].push_back(element);
  }
  std::vector<std::vector<int>> ranges;
  for (auto& [thread, elements] : by_thread) {
    std::sort(elements.begin(), elements.end());
    ranges.push_back(elements);
  }
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

struct RangeCase {
  const char* name;
  int count;
  int cpus;
  std::vector<std::vector<int>> ranges;  // one per thread that ran
};

// The range length is count / workers + 1, so the last workers may get less or nothing
// (and a worker with nothing gets no thread); never more workers than elements.
TEST(BulkRun, SplitsTheListIntoOneRangePerThread) {
  const RangeCase cases[] = {
      {"10 on 4", 10, 4, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}},
      {"8 on 4: the fourth gets none", 8, 4, {{0, 1, 2}, {3, 4, 5}, {6, 7}}},
      {"3 on 8: three workers, two ranges", 3, 8, {{0, 1}, {2}}},
      {"1 element", 1, 4, {{0}}},
      {"empty list", 0, 4, {}},
      {"no processors reported", 5, 0, {{0, 1, 2, 3, 4}}},
      {"a negative processor count", 5, -1, {{0, 1, 2, 3, 4}}},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(ranges_of_job(c.count, c.cpus), c.ranges) << c.name;
  }
}

// ---- deferred calls ----------------------------------------------------------------

class DeferredCallTest : public vt::EngineTest {};

std::vector<std::string> call_log;

void log_b(void*) { call_log.push_back("b"); }
void log_c(void*) { call_log.push_back("c"); }
void log_a_and_queue_c(void*) {
  call_log.push_back("a");
  defer_call(log_c, nullptr);
}

TEST_F(DeferredCallTest, ACallThatQueuesAnotherSeesItRunInTheSamePassAfterEarlierOnes) {
  call_log.clear();
  defer_call(log_a_and_queue_c, nullptr);
  defer_call(log_b, nullptr);
  EXPECT_TRUE(call_log.empty()) << "nothing runs before the end of the frame";

  frame();
  EXPECT_EQ(call_log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(engine.deferred_calls.count, 0u);

  frame();
  EXPECT_EQ(call_log.size(), 3u) << "each call runs once";
}

// A call that runs a pass of its own (as one that runs frames does) sees the calls after
// it run there, oldest first, with the one it queued last; nothing runs twice.
void log_d(void*) { call_log.push_back("d"); }
void log_a_queue_d_and_run_a_pass(void*) {
  call_log.push_back("a");
  defer_call(log_d, nullptr);
  run_deferred_calls();
  call_log.push_back("a done");
}

TEST_F(DeferredCallTest, ACallRunningAPassOfItsOwnKeepsTheOrderAndRunsNothingTwice) {
  call_log.clear();
  defer_call(log_a_queue_d_and_run_a_pass, nullptr);
  defer_call(log_b, nullptr);
  defer_call(log_c, nullptr);
  frame();
  EXPECT_EQ(call_log, (std::vector<std::string>{"a", "b", "c", "d", "a done"}));
  EXPECT_EQ(engine.deferred_calls.count, 0u);
  frame();
  EXPECT_EQ(call_log.size(), 5u);
}

std::mutex tally_mutex;
std::map<int, int> tally;
void count_call(void* number) {
  std::lock_guard<std::mutex> lock(tally_mutex);
  ++tally[*static_cast<int*>(number)];
}
void queue_count_call(void* number) { defer_call(count_call, number); }

TEST_F(DeferredCallTest, WorkersQueueingAtOnceLoseNoCall) {
  std::vector<int> numbers(1000);
  PtrList list;
  for (int i = 0; i < 1000; ++i) {
    numbers[static_cast<size_t>(i)] = i;
    ptrlist_append(&list, &numbers[static_cast<size_t>(i)]);
  }
  pinned_cpus = 4;
  bulk_set_cpu_count_source(pinned_cpu_count);
  bulk_run(&list, queue_count_call);
  bulk_set_cpu_count_source(nullptr);
  ptrlist_clear(&list, nullptr);

  tally.clear();
  run_deferred_calls();
  ASSERT_EQ(tally.size(), 1000u);
  for (auto& [number, times] : tally) EXPECT_EQ(times, 1) << number;
}

// Threads of their own (as sound loaders are) queue calls while the main thread runs
// frames, each of which runs the queue: every call runs once, and on the main thread.
SDL_threadID main_thread = 0;
std::atomic<int> calls_off_main{0};
void count_call_on_main(void* number) {
  if (SDL_ThreadID() != main_thread) ++calls_off_main;
  count_call(number);
}

TEST_F(DeferredCallTest, ThreadsQueueingWhileFramesRunLoseNoCall) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 500;
  std::vector<int> numbers(kThreads * kCallsEach);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int>(i);
  main_thread = SDL_ThreadID();
  calls_off_main = 0;
  tally.clear();

  // The threads start queueing once the first frame has run, and the main thread runs
  // frames until every thread is done: the queueing always overlaps running frames, however
  // the threads are scheduled.
  std::atomic<int> finished{0}, frames{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&numbers, &finished, &frames, t] {
      while (frames == 0) std::this_thread::yield();
      for (int i = 0; i < kCallsEach; ++i) {
        defer_call(count_call_on_main, &numbers[static_cast<size_t>(t * kCallsEach + i)]);
        if (i % 50 == 0) std::this_thread::yield();
      }
      ++finished;
    });
  }
  do {
    frame();
    ++frames;
  } while (finished < kThreads);
  for (std::thread& thread : threads) thread.join();
  frame();

  EXPECT_EQ(calls_off_main, 0);
  EXPECT_EQ(engine.deferred_calls.count, 0u);
  ASSERT_EQ(tally.size(), numbers.size());
  for (auto& [number, times] : tally) EXPECT_EQ(times, 1) << number;
}

// ---- the texture collector -----------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFFFF;

bool registered(const Texture* texture) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    if (engine.textures.items[i] == texture) return true;
  }
  return false;
}

// Texts no sprite shows: enough of them make the early pass run on the next frame.
void pile_up_unused_texts(int how_many) {
  for (int i = 0; i < how_many; ++i) {
    char* text = string_format("%d ms", i);
    texture_from_text(text, kWhite);
    free(text);
  }
}

class CollectorTest : public vt::EngineTest {};

TEST_F(CollectorTest, TheFullPassFreesUnusedTexturesAtTheEndOfItsFrameAndSparesHoverTextures) {
  Texture* shown = texture_from_text("shown", kWhite);
  Texture* hover = texture_from_text("hover", kWhite);
  Texture* unused = texture_from_text("unused", kWhite);
  Texture* unused_image = texture_from_image("Morvane.png");
  ASSERT_TRUE(shown && hover && unused && unused_image);
  Sprite* sprite = sprite_create(shown, hover);

  frame(1.0);
  EXPECT_TRUE(registered(unused)) << "a few unused texts wait for the periodic pass";
  EXPECT_TRUE(registered(unused_image));

  frame(20.0);  // the periodic pass is due
  EXPECT_TRUE(registered(shown));
  EXPECT_TRUE(registered(hover));
  EXPECT_FALSE(registered(unused));
  EXPECT_FALSE(registered(unused_image));

  Texture* again = texture_from_text("unused", kWhite);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(registered(again)) << "the same text is simply made again";
  sprite_destroy(sprite);
}

TEST_F(CollectorTest, ManyUnusedTextsAreFreedWithoutWaitingForThePeriodicPass) {
  Texture* shown = texture_from_text("shown", kWhite);
  Texture* hover = texture_from_text("hover", kWhite);
  Texture* image = texture_from_image("Morvane.png");
  Sprite* sprite = sprite_create(shown, hover);
  pile_up_unused_texts(200);
  Texture* one_unused = texture_from_text("7 ms", kWhite);
  ASSERT_TRUE(registered(one_unused));

  frame();
  EXPECT_FALSE(registered(one_unused));
  EXPECT_TRUE(registered(shown));
  EXPECT_TRUE(registered(hover));
  EXPECT_TRUE(registered(image)) << "images are left to the periodic pass";
  EXPECT_LE(engine.textures.count, 3u);
  sprite_destroy(sprite);
}

TEST_F(CollectorTest, TheEarlyPassCanBeSwitchedOff) {
  textures_set_early_collection(false);
  pile_up_unused_texts(200);
  frame();
  EXPECT_EQ(engine.textures.count, 200u);
  textures_set_early_collection(true);
  frame();
  EXPECT_EQ(engine.textures.count, 0u);
}

// Frames run from inside a click callback (the key bind editor waits that way) can
// queue a texture that the outer frame already queued; it is destroyed once.
TEST_F(CollectorTest, ATextureQueuedTwiceIsDestroyedOnce) {
  Texture* unused = texture_from_text("unused", kWhite);
  Texture* kept = texture_from_text("kept", kWhite);
  texture_collect_if_unreferenced(unused);
  texture_collect_if_unreferenced(unused);
  run_deferred_calls();
  EXPECT_FALSE(registered(unused));
  EXPECT_TRUE(registered(kept)) << "only the queued texture goes";
}

// A pass finds "again" unused in phase 2; a drawing hook later in the same frame asks
// the cache for that text and shows it, as the level title does when a click starts a
// level. The destruction queued for the end of the frame must let it live.
Sprite* late_sprite = nullptr;
void show_again(SDL_Window*, SDL_Renderer*) {
  late_sprite->texture = texture_from_text("again", kWhite);
}

TEST_F(CollectorTest, ATextureHandedOutAgainAfterThePassSurvivesTheFrame) {
  struct PassCase {
    const char* name;
    int piled;       // unused texts made before the frame
    double seconds;  // length of the frame
  };
  const PassCase cases[] = {{"periodic pass", 0, 20.0}, {"early pass", 200, 1.0 / 60}};
  for (const PassCase& c : cases) {
    Texture* again = texture_from_text("again", kWhite);
    pile_up_unused_texts(c.piled);
    late_sprite = sprite_create(nullptr, nullptr);
    engine_set_hook_before_sprites(show_again);

    frame(c.seconds);
    engine_set_hook_before_sprites(nullptr);
    EXPECT_EQ(late_sprite->texture, again) << c.name << ": the cache handed out the old record";
    EXPECT_TRUE(registered(again)) << c.name;
    frame(c.seconds);  // drawn once more: the record must still be alive
    EXPECT_TRUE(registered(again)) << c.name;

    sprite_destroy(late_sprite);
    frame(20.0);
    EXPECT_FALSE(registered(again)) << c.name << ": collected once nothing shows it";
  }
}

// A game keeps textures it shows only now and then (the frames of an explosion): kept,
// they live through the periodic pass, the early pass and the per-frame pass of pixel
// textures, and can be drawn afterwards; released, they go at the next pass. A sheet keeps
// its texture the same way, and with it the frames of a running animation.
TEST_F(CollectorTest, KeptTexturesAndSheetTexturesLiveThroughEveryPass) {
  const uint32_t white = 0xFFFFFFFF;
  Texture* kept_pixels = texture_from_pixels(1, 1, &white, 1);
  Texture* kept_text = texture_from_text("boom", kWhite);
  Texture* sheet_pixels = texture_from_pixels(1, 1, &white, 1);
  Sheet* sheet = sheet_create_grid(sheet_pixels, 1, 1, 0, 0);
  ASSERT_TRUE(kept_pixels && kept_text && sheet);
  texture_keep(kept_pixels);
  texture_keep(kept_pixels);  // counted: two keeps need two releases
  texture_keep(kept_text);
  Animation* animation = animation_create(sheet, nullptr, 0, 10, ANIMATION_LOOP);
  Sprite* animated = sprite_create(nullptr, nullptr);
  animation->sprite = animated;
  animated->visible = false;

  engine_set_collect_every_frame(true);
  frame();
  pile_up_unused_texts(200);  // the early pass runs on the next frame
  frame();
  frame(20.0);  // the periodic pass
  engine_set_collect_every_frame(false);
  for (Texture* t : {kept_pixels, kept_text, sheet_pixels}) ASSERT_TRUE(registered(t));

  // Drawn after every pass: under ASan a freed texture would be reported here.
  Sprite* sprite = sprite_create(kept_pixels, nullptr);
  sprite_set_rect(sprite, 0, 0, 0.5, 0.5);
  sprite->keep_aspect = false;
  Sprite* text = sprite_create(kept_text, nullptr);
  sprite_set_rect(text, 0.5, 0.5, 0.5, 0.5);
  animated->visible = true;
  frame();
  EXPECT_EQ(pixel(10, 10), (vt::Rgba{255, 255, 255, 255}));
  sprite_destroy(sprite);
  sprite_destroy(text);
  animation_destroy(animation);
  sprite_destroy(animated);

  texture_release(kept_pixels);
  texture_release(kept_text);
  frame(20.0);
  EXPECT_TRUE(registered(kept_pixels)) << "one keep is left";
  EXPECT_FALSE(registered(kept_text));
  EXPECT_TRUE(registered(sheet_pixels));
  texture_release(kept_pixels);
  texture_release(kept_pixels);  // one release too many changes nothing
  sheet_destroy(sheet);
  frame(20.0);
  EXPECT_FALSE(registered(kept_pixels));
  EXPECT_FALSE(registered(sheet_pixels));
}

// ---- a collision callback that runs frames -----------------------------------------

// Ends the test program when a test does not finish in time: a deadlock would otherwise
// hold the run until the test driver's own timeout.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : thread_([this, what] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
      std::fprintf(stderr, "%s did not finish within 60 s\n", what);
      std::_Exit(1);
    }
  }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

class ModalCallbackTest : public vt::PhysicsTest {
 public:
  static ModalCallbackTest* current;
  void inner_frame() { frame(); }
};
ModalCallbackTest* ModalCallbackTest::current = nullptr;

Body* modal_body = nullptr;
Texture* unused_text = nullptr;
int modal_runs = 0;
int modal_depth = 0;
int inner_frames = 0;

// Waits like a modal message: runs frames until the collector has freed the unused
// text, which takes a collection pass on worker threads and the pass of deferred calls
// of an inner frame.
void run_frames_until_collected(Body*) {
  ++modal_runs;
  ++modal_depth;
  EXPECT_EQ(modal_depth, 1) << "the callback runs again from its own frames";
  for (inner_frames = 0; inner_frames < 100 && registered(unused_text); ++inner_frames) {
    ModalCallbackTest::current->inner_frame();
  }
  --modal_depth;
}

TEST_F(ModalCallbackTest, ACollisionCallbackRunningFramesThroughACollectionFinishes) {
  Watchdog watchdog("the collision callback running frames");
  current = this;
  modal_runs = 0;
  modal_depth = 0;
  pinned_cpus = 4;
  bulk_set_cpu_count_source(pinned_cpu_count);
  engine_set_collect_interval(0.05);
  for (int i = 0; i < 20; ++i) {
    char* text = string_format("unused %d", i);
    unused_text = texture_from_text(text, kWhite);
    free(text);
  }
  ASSERT_NE(unused_text, nullptr);
  modal_body = vt::make_body(0, 0, 1, 1, 1, true);
  vt::make_body(0.5, 0, 1, 1, 1, false);
  modal_body->on_collide = run_frames_until_collected;
  world_step(1.0 / 120);  // finds the pair and queues the one callback

  frame();  // the callback runs at the end of this frame
  bulk_set_cpu_count_source(nullptr);
  EXPECT_EQ(modal_runs, 1);
  EXPECT_FALSE(registered(unused_text)) << "no collection within " << inner_frames << " frames";
  EXPECT_GE(inner_frames, 1) << "the collection came from the inner frames";
  EXPECT_EQ(engine.textures.count, 0u) << "every unused text went, each once";
  EXPECT_EQ(engine.deferred_calls.count, 0u);
  current = nullptr;
}

}  // namespace
