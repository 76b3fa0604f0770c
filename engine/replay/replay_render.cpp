// A replay rendered to pictures: frames taken by the recorded clock at a fixed rate,
// scaled, and written as an animated GIF or as numbered PNG files. Whatever stops the
// render before its end (a differing recording, a failed write) leaves no partial file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/gif_writer.h"
#include "engine/core/picture_file.h"
#include "engine/replay/replay_internal.h"

namespace {

constexpr int kRefusedStatus = 2;
constexpr double kDefaultRate = 30;
// GIF counts delays in hundredths of a second, and viewers slow down frames shorter
// than two of them.
constexpr double kMaxGifRate = 50;
constexpr double kMaxPngRate = 1000;
constexpr double kMaxScale = 16;
// A picture every ten seconds: a GIF frame's delay (at most 655.35 s) and the pictures'
// times stay exact far beyond any session.
constexpr double kMinRate = 0.1;
constexpr int kMaxSide = 65535;  // a GIF's limit
constexpr int64_t kMaxPixels = int64_t{1} << 26;
constexpr double kProgressAfter = 1.0;   // seconds: short renders print no progress
constexpr double kProgressEvery = 0.5;   // seconds

struct Render {
  bool active = false;
  bool gif = false;
  std::string path;       // as given
  std::string temp;       // the GIF being written, under a temporary name
  FILE* stream = nullptr;
  GifWriter* writer = nullptr;
  bool made_folder = false;
  std::vector<std::string> written;  // the PNG files written so far
  uint64_t written_bytes = 0;
  double rate = kDefaultRate;
  double scale = 1;
  // the recorded clock
  bool started = false;
  double time = 0;        // seconds since the first frame
  uint64_t next = 0;      // the next picture's number; it shows time next / rate
  // the pictures
  int w = 0, h = 0;       // the canvas
  Picture drawn;
  std::vector<uint32_t> canvas;
  // progress
  uint64_t started_at = 0;
  uint64_t last_progress = 0;
};

Render render;

double real_seconds(uint64_t since) {
  return static_cast<double>(SDL_GetPerformanceCounter() - since) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

// Removes whatever the render has written: a partial file is worse than none.
void discard() {
  if (!render.active) return;
  if (render.writer) {
    std::string ignored;
    gif_writer_destroy(render.writer, false, &ignored);
    render.writer = nullptr;
  }
  if (render.stream) fclose(render.stream);
  render.stream = nullptr;
  if (!render.temp.empty()) unlink(render.temp.c_str());
  for (const std::string& name : render.written) unlink(name.c_str());
  if (render.made_folder) rmdir(render.path.c_str());
  render = Render{};
}

[[noreturn]] void refuse(const char* format, const std::string& detail) {
  fprintf(stderr, "vorlath: cannot render to %s: ", render.path.c_str());
  fprintf(stderr, format, detail.c_str());
  fputc('\n', stderr);
  discard();
  fflush(stdout);
  exit(kRefusedStatus);
}

bool ends_with_gif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return end == ".gif";
}

// A plain decimal number: digits, then at most one point with digits after it ("30",
// "12.5"). No sign, space, exponent, other base or word, all of which strtod would take.
bool plain_decimal(const char* text) {
  const char* c = text;
  if (!isdigit(static_cast<unsigned char>(*c))) return false;
  while (isdigit(static_cast<unsigned char>(*c))) ++c;
  if (*c == '.') {
    ++c;
    if (!isdigit(static_cast<unsigned char>(*c))) return false;
    while (isdigit(static_cast<unsigned char>(*c))) ++c;
  }
  return *c == 0;
}

// A plain decimal number from the environment, from `low` (or above it, when `low` is not
// allowed) up to `high`; `fallback` when the variable is unset.
double setting(const char* variable, double fallback, double low, bool low_allowed, double high) {
  const char* text = getenv(variable);
  if (!text || !*text) return fallback;
  const double value = plain_decimal(text) ? strtod(text, nullptr) : -1;
  if (value < low || (value == low && !low_allowed) || value > high) {
    char range[64];
    snprintf(range, sizeof range, low_allowed ? "from %g to %g" : "above %g and up to %g", low,
             high);
    refuse("%s", std::string(variable) + "=" + text + " is not a decimal number " + range);
  }
  return value;
}

// ---- signals ----------------------------------------------------------------------
// Ctrl+C, SIGTERM or a closed terminal during a render leave nothing partial: the handler
// only notes the signal, and the render removes what it has written at its next picture
// (or before its file is put in place), then ends by that signal as the default action
// would. A kill -9 cannot be caught: it leaves the GIF's temporary file, or the PNG files
// written so far.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t stop_signal = 0;
struct sigaction previous_actions[std::size(kStopSignals)];
bool handlers_installed = false;

void note_stop_signal(int signal_number) { stop_signal = signal_number; }

void catch_stop_signals() {
  if (handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &previous_actions[i]);
  handlers_installed = true;
}

// The signals act as they did before the render again; one that came meanwhile acts now.
void release_stop_signals() {
  if (!handlers_installed) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &previous_actions[i], nullptr);
  handlers_installed = false;
  if (stop_signal != 0) raise(stop_signal);
}

// A stop signal came: the partial files go, then the process ends by that signal.
void stop_if_signalled() {
  if (stop_signal == 0) return;
  const int signal_number = stop_signal;
  discard();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);  // reached only while the signal is blocked
}

bool folder_is_empty(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

void open_gif() {
  if (!gif_writer_available()) refuse("%s", "this build writes no GIF files (it was built without giflib)");
  render.temp = render.path + ".XXXXXX";
  const int fd = mkstemp(render.temp.data());
  if (fd < 0) {
    render.temp.clear();
    refuse("%s", strerror(errno));
  }
  render.stream = fdopen(fd, "wb");
  if (!render.stream) {
    close(fd);
    refuse("%s", strerror(errno));
  }
}

void open_folder() {
  struct stat info {};
  if (stat(render.path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) refuse("%s", "it is a file (an animated picture's name ends in .gif)");
    if (!folder_is_empty(render.path.c_str())) refuse("%s", "the folder is not empty");
    if (access(render.path.c_str(), W_OK | X_OK) != 0) refuse("%s", strerror(errno));
    return;
  }
  if (mkdir(render.path.c_str(), 0777) != 0) refuse("%s", strerror(errno));
  render.made_folder = true;
}

// The canvas from the first picture's size and the scale.
void size_canvas(int w, int h) {
  const double cw = std::round(w * render.scale), ch = std::round(h * render.scale);
  if (cw < 1 || ch < 1 || cw > kMaxSide || ch > kMaxSide || cw * ch > static_cast<double>(kMaxPixels)) {
    char what[128];
    snprintf(what, sizeof what, "a scale of %g makes the %dx%d window %.0fx%.0f pixels", render.scale,
             w, h, cw, ch);
    refuse("%s", what);
  }
  render.w = static_cast<int>(cw);
  render.h = static_cast<int>(ch);
  render.canvas.resize(static_cast<size_t>(render.w) * render.h);
  if (render.gif) {
    std::string error;
    render.writer = gif_writer_create(render.stream, render.w, render.h, &error);
    if (!render.writer) refuse("%s", error);
  }
}

// The drawn picture onto the canvas, nearest pixel: every colour stays one drawn.
void scale_onto_canvas() {
  const Picture& p = render.drawn;
  if (p.w == render.w && p.h == render.h) {
    render.canvas = p.pixels;
    return;
  }
  std::vector<int> columns(static_cast<size_t>(render.w));
  for (int x = 0; x < render.w; ++x)
    columns[x] = static_cast<int>((2 * int64_t{x} + 1) * p.w / (2 * int64_t{render.w}));
  for (int y = 0; y < render.h; ++y) {
    const int sy = static_cast<int>((2 * int64_t{y} + 1) * p.h / (2 * int64_t{render.h}));
    const uint32_t* row = p.pixels.data() + static_cast<size_t>(sy) * p.w;
    uint32_t* out = render.canvas.data() + static_cast<size_t>(y) * render.w;
    for (int x = 0; x < render.w; ++x) out[x] = row[columns[x]];
  }
}

// Hundredths of a second that picture n is shown: the rounding of each start, so that
// the delays add up to the recorded time.
int delay_of(uint64_t n) {
  return static_cast<int>(std::lround(100.0 * (n + 1) / render.rate) -
                          std::lround(100.0 * n / render.rate));
}

void emit(uint64_t n) {
  std::string error;
  if (render.gif) {
    if (!gif_writer_add(render.writer, render.canvas.data(), delay_of(n), &error)) refuse("%s", error);
    return;
  }
  Picture picture;
  picture.w = render.w;
  picture.h = render.h;
  picture.pixels = render.canvas;
  char name[32];
  snprintf(name, sizeof name, "/%06" PRIu64 ".png", n);
  const std::string path = render.path + name;
  if (picture_write_png(picture, path, true, false, &error).empty()) refuse("%s", error);
  render.written.push_back(path);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) render.written_bytes += static_cast<uint64_t>(info.st_size);
}

void show_progress() {
  const uint64_t now = SDL_GetPerformanceCounter();
  const double elapsed = real_seconds(render.started_at);
  if (elapsed < kProgressAfter) return;
  if (render.last_progress &&
      static_cast<double>(now - render.last_progress) / SDL_GetPerformanceFrequency() < kProgressEvery)
    return;
  render.last_progress = now;
  uint64_t frame = 0, frames = 1;
  replay_position(&frame, &frames);
  fprintf(stderr, "render: %3.0f%%, %.0f frames/s\n", 100.0 * static_cast<double>(frame) / frames,
          static_cast<double>(render.next) / elapsed);
}

std::string describe_size(uint64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  } else {
    snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  }
  return text;
}

}  // namespace

void vorlath::render_begin(const char* replay_path) {
  const char* path = getenv("VORLATH_RENDER");
  if (!path || !*path) return;
  render = Render{};
  render.path = path;
  render.active = true;
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = atexit(discard) == 0;
  if (replay_same_file(path, replay_path)) refuse("%s", "it is the recording");
  if (const char* player_file = replay_player_file_named(path))
    refuse("%s", std::string("it is the player's file ") + player_file);
  render.gif = ends_with_gif(render.path);
  render.rate = setting("VORLATH_RENDER_FPS", kDefaultRate, kMinRate, true,
                        render.gif ? kMaxGifRate : kMaxPngRate);
  render.scale = setting("VORLATH_RENDER_SCALE", 1, 0, false, kMaxScale);
  // From before the first file is made, a stop signal leaves none behind.
  catch_stop_signals();
  if (render.gif) {
    open_gif();
  } else {
    open_folder();
  }
  render.started_at = SDL_GetPerformanceCounter();
}

bool vorlath::render_active(void) { return render.active; }

void vorlath::render_capture(void) {
  stop_if_signalled();
  if (render.started) {
    render.time += engine.frame_delta;
  } else {
    render.started = true;
  }
  // Picture n shows the first frame drawn at or after n / rate seconds of recorded time.
  const double reached = render.time * render.rate + 1e-9;
  if (static_cast<double>(render.next) > reached) return;
  if (!picture_read_back(engine.renderer, &render.drawn))
    refuse("cannot read the window's pixels: %s", SDL_GetError());
  if (render.w == 0) size_canvas(render.drawn.w, render.drawn.h);
  scale_onto_canvas();
  while (static_cast<double>(render.next) <= reached) {
    emit(render.next++);
    stop_if_signalled();
  }
  show_progress();
}

void vorlath::render_finish(void) {
  if (!render.active) return;
  stop_if_signalled();
  if (render.next == 0) refuse("%s", "the recording has no frame to show");
  std::string error;
  uint64_t bytes = render.written_bytes;
  if (render.gif) {
    bool ok = gif_writer_destroy(render.writer, true, &error);
    render.writer = nullptr;
    if (ok && (fflush(render.stream) != 0 || fsync(fileno(render.stream)) != 0)) {
      error = strerror(errno);
      ok = false;
    }
    const long size = ftell(render.stream);
    if (fclose(render.stream) != 0 && ok) {
      error = strerror(errno);
      ok = false;
    }
    render.stream = nullptr;
    if (!ok) refuse("%s", error);
    stop_if_signalled();
    const mode_t mask = umask(0);
    umask(mask);
    chmod(render.temp.c_str(), 0666 & ~mask);
    if (rename(render.temp.c_str(), render.path.c_str()) != 0) refuse("%s", strerror(errno));
    render.temp.clear();
    bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  printf("render: %s: %" PRIu64 " %s at %g frames/s, %dx%d, %s\n", render.path.c_str(), render.next,
         render.gif ? "frames" : "PNG files", render.rate, render.w, render.h,
         describe_size(bytes).c_str());
  fflush(stdout);
  render = Render{};
  release_stop_signals();
}
