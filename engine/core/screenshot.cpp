// The screenshot: the frame step reads the pixels of the frame in which it was asked
// for as the driver gives them, and a worker thread puts them in order (flipped, in the
// picture's format), encodes and writes them, so that the frame rate does not dip.
// The pixel buffers come back from the worker and are used again: a fresh one costs the
// frame the faults of several megabytes of new memory.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/picture_file.h"

namespace {

constexpr const char* kFolder = "screenshots";
// Pictures waiting to be written at once; a held key beyond this loses shots, not memory.
constexpr size_t kMaxWaiting = 8;
// Buffers kept for the next shots.
constexpr size_t kMaxSpare = 2;
constexpr int kWorkerNice = 10;

struct Shot {
  Picture picture;
  RawLayout layout;  // how the read-back left its pixels
  std::string path;  // without the number a taken name gets
};

// Shared by the main thread and the worker, under `lock`.
struct Writer {
  std::mutex lock;
  std::condition_variable wake;  // a shot is queued, or the worker is to end
  std::condition_variable idle;  // the queue is empty and nothing is being written
  std::deque<Shot> queue;
  std::vector<std::vector<uint32_t>> spare;
  bool busy = false;
  bool stopping = false;
};

// Neither is ever destroyed: a process that ends through exit() while the worker waits
// must not tear down the lock it waits on, nor a thread still joinable.
Writer& writer = *new Writer;
std::thread& worker = *new std::thread;  // main thread only
bool requested = false;

void report_failure(const std::string& why) {
  fprintf(stderr, "screenshot not saved: %s\n", why.c_str());
  fflush(stderr);
}

void write_shot(Shot& shot) {
  picture_settle(&shot.picture, shot.layout);
  if (mkdir(kFolder, 0777) != 0 && errno != EEXIST) {
    report_failure(std::string(kFolder) + ": " + strerror(errno));
    return;
  }
  std::string error;
  const std::string written = picture_write_png(shot.picture, shot.path, false, true, &error);
  if (written.empty()) {
    report_failure(kFolder + std::string(": ") + error);
    return;
  }
  printf("screenshot: %s\n", written.c_str());
  fflush(stdout);
}

void work() {
#ifdef __linux__
  // Encoding yields to the game's own threads where they compete for a core.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
#endif
  std::unique_lock<std::mutex> hold(writer.lock);
  for (;;) {
    writer.wake.wait(hold, [] { return writer.stopping || !writer.queue.empty(); });
    if (writer.queue.empty()) return;  // stopping, with everything written
    Shot shot = std::move(writer.queue.front());
    writer.queue.pop_front();
    writer.busy = true;
    hold.unlock();
    write_shot(shot);
    hold.lock();
    writer.busy = false;
    if (writer.spare.size() < kMaxSpare) writer.spare.push_back(std::move(shot.picture.pixels));
    if (writer.queue.empty()) writer.idle.notify_all();
  }
}

// "screenshots/2026-12-17_07-43-29.png" in local time.
std::string name_for_now() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(kFolder) + "/" + stamp + ".png";
}

// Whether a name has the shape name_for_now gives a picture: "2026-12-17_07-43-29.png".
bool screenshot_name(const char* name, size_t length) {
  static constexpr char kShape[] = "dddd-dd-dd_dd-dd-dd.png";
  if (length != sizeof kShape - 1) return false;
  for (size_t i = 0; i < length; ++i) {
    const bool digit = isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  return true;
}

void take_screenshot() {
  requested = false;
  Shot shot;
  {
    std::lock_guard<std::mutex> hold(writer.lock);
    if (writer.queue.size() >= kMaxWaiting) {
      report_failure("the earlier screenshots are still being written");
      return;
    }
    if (!writer.spare.empty()) {
      shot.picture.pixels = std::move(writer.spare.back());
      writer.spare.pop_back();
    }
  }
  if (!picture_read_back_raw(engine.renderer, &shot.picture, &shot.layout)) {
    report_failure(std::string("cannot read the window's pixels: ") + SDL_GetError());
    return;
  }
  shot.path = name_for_now();
  if (!worker.joinable()) worker = std::thread(work);
  std::lock_guard<std::mutex> hold(writer.lock);
  writer.queue.push_back(std::move(shot));
  writer.wake.notify_one();
}

}  // namespace

void engine_screenshot(void) {
  // A replay writes none of the player's files: the recorded key does nothing.
  if (!engine_is_replaying()) requested = true;
}

void vorlath::screenshots_remove_stale(void) {
  picture_remove_stale_temporaries(kFolder, screenshot_name);
}

void vorlath::engine_capture_frame(void) {
  if (requested) take_screenshot();
  if (render_active()) render_capture();
}

void vorlath::screenshots_wait(void) {
  std::unique_lock<std::mutex> hold(writer.lock);
  writer.idle.wait(hold, [] { return writer.queue.empty() && !writer.busy; });
}

void vorlath::screenshots_release(void) {
  if (worker.joinable()) {
    {
      std::lock_guard<std::mutex> hold(writer.lock);
      writer.stopping = true;
      writer.wake.notify_one();
    }
    worker.join();
  }
  writer.stopping = false;
  writer.spare.clear();
  writer.spare.shrink_to_fit();
  requested = false;
}
