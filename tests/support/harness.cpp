// The headless engine fixture and the file helpers.
#include "tests/support/harness.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine_internal.h"

namespace vt {
namespace {

// One tick per nanosecond, so a time in seconds times kFrequency gives ticks.
constexpr uint64_t kFrequency = 1'000'000'000;
// Shared state of the fake seams below; SetUp resets all of it for each test.
uint64_t fake_now = 1;
bool fake_focus = true;
std::vector<uint32_t> fake_sleeps;
int mouse_px = 0, mouse_py = 0;

uint64_t fake_counter() { return fake_now; }
uint64_t fake_frequency() { return kFrequency; }
// The window's real flags with only the input-focus bit replaced by fake_focus; without a window
// only that bit can be set.
uint32_t fake_flags(SDL_Window* window) {
  uint32_t flags = window ? SDL_GetWindowFlags(window) : 0;
  flags &= ~uint32_t(SDL_WINDOW_INPUT_FOCUS);
  return fake_focus ? flags | SDL_WINDOW_INPUT_FOCUS : flags;
}
// Delays are recorded for sleeps() instead of being slept, so frame pacing costs the test no time.
void fake_delay(uint32_t ms) { fake_sleeps.push_back(ms); }
uint32_t fake_mouse(int* x, int* y) {
  if (x) *x = mouse_px;
  if (y) *y = mouse_py;
  // No button is reported as held; presses reach the engine only as queued events.
  return 0;
}

void push(SDL_Event& event) { SDL_PushEvent(&event); }

// Truncates toward zero: 0.5 of 801 pixels gives 400.
int to_px(double fraction, int size) { return static_cast<int>(fraction * size); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
             << ")";
}

std::string make_temp_dir() {
  const char* base = getenv("TMPDIR");
  // TMPDIR is used only when set and not empty; mkdtemp replaces the XXXXXX in place.
  std::string path = std::string(base && *base ? base : "/tmp") + "/vorlath-test-XXXXXX";
  if (!mkdtemp(path.data())) ADD_FAILURE() << "mkdtemp failed";
  return path;
}

std::string make_run_dir() {
  std::string dir = make_temp_dir();
  // A missing asset is a test failure, but the remaining ones are still copied.
  for (const char* name : {"seguisym.ttf", "quern_logo-vell.png", "Morvane.png", "arrow_up.png",
                           "arrow_down.png"}) {
    std::error_code error;
    std::filesystem::copy_file(std::string(VORLATH_RUN_DIR) + "/" + name, dir + "/" + name,
                               error);
    if (error) ADD_FAILURE() << "cannot copy asset " << name << ": " << error.message();
  }
  return dir;
}

void remove_tree(const std::string& path) {
  std::error_code error;
  // The error_code overload reports failure there instead of throwing, and the error is ignored.
  std::filesystem::remove_all(path, error);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> RunDir::files_starting(const std::string& prefix) const {
  std::vector<std::string> found;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      // Prefix test; an empty prefix matches every entry, "." and ".." included.
      if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
    closedir(d);
  }
  return found;
}

// ---- EngineTest ----------------------------------------------------------------

void EngineTest::SetUp() {
  // The last argument 0 keeps any driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  char cwd[4096];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  dir_ = make_run_dir();
  // A failed ASSERT returns from SetUp, so the engine is not started outside the run directory.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  fake_now = 1;
  fake_focus = true;
  fake_sleeps.clear();
  mouse_px = mouse_py = 0;
  // The seams go in before engine_init, so initialisation and every frame read the fake clock,
  // focus, delay and pointer.
  engine_set_seams(EngineSeams{fake_counter, fake_frequency, fake_flags, fake_delay, fake_mouse});
  before_init();
  engine_init("Vorlath test");
}

void EngineTest::TearDown() {
  // The engine goes first while the seams are still in place; the run directory is removed only
  // after leaving it.
  engine_release_all();
  engine_set_seams(EngineSeams{});
  if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
  remove_tree(dir_);
}

void EngineTest::advance_clock(double seconds) {
  // Rounds to the nearest tick: 1/60 s is 16,666,666.67 ns and becomes 16,666,667.
  fake_now += static_cast<uint64_t>(seconds * kFrequency + 0.5);
}

void EngineTest::frame(double seconds) {
  advance_clock(seconds);
  engine_frame();
}

void EngineTest::set_focus(bool focused) { fake_focus = focused; }
const std::vector<uint32_t>& EngineTest::sleeps() const { return fake_sleeps; }

void EngineTest::set_window_size(int w, int h) { SDL_SetWindowSize(engine.window, w, h); }
int EngineTest::window_w() const {
  int w = 0;
  SDL_GetWindowSize(engine.window, &w, nullptr);
  return w;
}
int EngineTest::window_h() const {
  int h = 0;
  SDL_GetWindowSize(engine.window, nullptr, &h);
  return h;
}

void EngineTest::move_mouse(double fx, double fy) {
  // Uses the window's current size, so the same fraction gives other pixels after set_window_size.
  mouse_px = to_px(fx, window_w());
  mouse_py = to_px(fy, window_h());
}

void EngineTest::mouse_down(double fx, double fy, int button) {
  move_mouse(fx, fy);
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = static_cast<Uint8>(button);
  event.button.state = SDL_PRESSED;
  event.button.clicks = 1;
  // The event's position matches what fake_mouse reports, so both views of the pointer agree.
  event.button.x = mouse_px;
  event.button.y = mouse_py;
  push(event);
}

void EngineTest::mouse_up(double fx, double fy, int button) {
  move_mouse(fx, fy);
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONUP;
  event.button.button = static_cast<Uint8>(button);
  event.button.state = SDL_RELEASED;
  event.button.x = mouse_px;
  event.button.y = mouse_py;
  push(event);
}

void EngineTest::click(double fx, double fy, int button) {
  // Both events are only queued; the next engine_frame handles them.
  mouse_down(fx, fy, button);
  mouse_up(fx, fy, button);
}

void EngineTest::key_down(SDL_Keycode key, bool repeat) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = key;
  // The scancode is derived from the keycode, so code reading either one sees the same key.
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  push(event);
}

void EngineTest::key_up(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  push(event);
}

void EngineTest::wheel(int amount, int horizontal) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = amount;
  event.wheel.x = horizontal;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  push(event);
}

void EngineTest::text_input(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // At most size - 1 bytes are copied; the zeroed event keeps the terminator, and longer text is
  // cut short.
  strncpy(event.text.text, text, sizeof event.text.text - 1);
  push(event);
}

void EngineTest::quit_event() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  push(event);
}

std::vector<Rgba> EngineTest::pixels() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(engine.renderer, &w, &h);
  std::vector<Rgba> out(static_cast<size_t>(w) * h);
  // RGBA32 is 4 bytes per pixel, so a row is w * 4 bytes.
  SDL_RenderReadPixels(engine.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4);
  return out;
}

Rgba EngineTest::pixel(int x, int y) const {
  Rgba out;
  SDL_Rect one{x, y, 1, 1};
  SDL_RenderReadPixels(engine.renderer, &one, SDL_PIXELFORMAT_RGBA32, &out, 4);
  return out;
}

}  // namespace vt
