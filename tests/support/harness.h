// Test harness: a headless engine brought up in a temporary run directory, with a
// controlled clock, injected input and pixel read-back; helpers for files and folders.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// A pixel read back from the renderer.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// A new temporary directory holding the game's font and pictures.
std::string make_run_dir();
// A new empty temporary directory.
std::string make_temp_dir();
// Removes a directory tree.
void remove_tree(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

// A run directory (make_run_dir) for one test, removed again when the object goes.
struct RunDir {
  std::string path = make_run_dir();
  RunDir() = default;
  ~RunDir() { remove_tree(path); }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  // The path of a file in the directory.
  std::string file(const char* name) const { return path + "/" + name; }
  // Names of the files in the directory that start with `prefix`.
  std::vector<std::string> files_starting(const std::string& prefix) const;
};

// The engine up in a fresh run directory for each test, with the frame clock and the
// window focus under the test's control. Files written with write_file(dir() + ...)
// in before_init() are there when engine_init reads them.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs in the run directory just before engine_init.
  virtual void before_init() {}

  const std::string& dir() const { return dir_; }
  // Advances the clock by `seconds`, then runs one engine_frame.
  void frame(double seconds = 1.0 / 60);
  // Advances the clock without running a frame.
  void advance_clock(double seconds);
  // Window focus as the frame step will read it (default: focused, so no pacing sleeps).
  void set_focus(bool focused);
  // Sleeps the frame step asked for, in milliseconds (they are not really slept).
  const std::vector<uint32_t>& sleeps() const;
  void set_window_size(int w, int h);
  int window_w() const;
  int window_h() const;

  // The pointer position the frame step reads, in window fractions.
  void move_mouse(double fx, double fy);
  // Queues a button press (and, with release, the release) at a window fraction.
  void mouse_down(double fx, double fy, int button = 1);
  void mouse_up(double fx, double fy, int button = 1);
  void click(double fx, double fy, int button = 1);
  void key_down(SDL_Keycode key, bool repeat = false);
  void key_up(SDL_Keycode key);
  void wheel(int amount, int horizontal = 0);
  void text_input(const char* text);
  void quit_event();

  // Pixels of the last presented frame.
  Rgba pixel(int x, int y) const;
  std::vector<Rgba> pixels() const;

 private:
  std::string dir_;
  std::string old_cwd_;
};

}  // namespace vt
