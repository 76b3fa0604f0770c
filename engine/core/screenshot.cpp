// The screenshot: the frame step reads the pixels of the frame in which it was asked
// for, and a worker thread encodes and writes them, so that the frame rate does not dip.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/picture_file.h"

namespace {

constexpr const char* kFolder = "screenshots";
// Pictures waiting to be written at once; a held key beyond this loses shots, not memory.
constexpr size_t kMaxWriting = 8;

struct Shot {
  Picture picture;
  std::string path;  // without the number a taken name gets
  std::thread thread;
  std::atomic<bool> done{false};
};

bool requested = false;
std::vector<std::unique_ptr<Shot>> writing;  // main thread only

void report_failure(const std::string& why) {
  fprintf(stderr, "screenshot not saved: %s\n", why.c_str());
  fflush(stderr);
}

void write_shot(Shot* shot) {
  if (mkdir(kFolder, 0777) != 0 && errno != EEXIST) {
    report_failure(std::string(kFolder) + ": " + strerror(errno));
  } else {
    std::string error;
    const std::string written = picture_write_png(shot->picture, shot->path, false, true, &error);
    if (written.empty()) {
      report_failure(kFolder + std::string(": ") + error);
    } else {
      printf("screenshot: %s\n", written.c_str());
      fflush(stdout);
    }
  }
  shot->picture = Picture{};
  shot->done.store(true, std::memory_order_release);
}

void reap_written() {
  for (size_t i = 0; i < writing.size();) {
    if (writing[i]->done.load(std::memory_order_acquire)) {
      writing[i]->thread.join();
      writing.erase(writing.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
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

void take_screenshot() {
  requested = false;
  reap_written();
  if (writing.size() >= kMaxWriting) {
    report_failure("the earlier screenshots are still being written");
    return;
  }
  auto shot = std::make_unique<Shot>();
  if (!picture_read_back(engine.renderer, &shot->picture)) {
    report_failure(std::string("cannot read the window's pixels: ") + SDL_GetError());
    return;
  }
  shot->path = name_for_now();
  shot->thread = std::thread(write_shot, shot.get());
  writing.push_back(std::move(shot));
}

}  // namespace

void engine_screenshot(void) {
  // A replay writes none of the player's files: the recorded key does nothing.
  if (!engine_is_replaying()) requested = true;
}

void engine_capture_frame(void) {
  if (requested) take_screenshot();
  if (render_active()) render_capture();
}

void screenshots_wait(void) {
  for (auto& shot : writing) shot->thread.join();
  writing.clear();
  requested = false;
}
