// End-to-end layer: the real game in a real X window under Xvfb, driven with real
// input through xdotool; closing goes through the WM_DELETE_WINDOW request.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace vt {

// One captured picture of a window, row by row from the top left.
struct Picture {
  int w = 0, h = 0;
  std::vector<Rgba> pixels;
  // The pixel in column x of row y.
  const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

// An Xvfb server on a free display for the lifetime of the object, with a window manager
// unless `window_manager` is false (a bare X server, as a kiosk or a test box has). The
// server is started with -noreset unless `resets` is true: then, as a desktop's server
// without that option, it resets whenever its last client leaves, dropping connections
// that arrive at that moment.
class XSession {
 public:
  explicit XSession(int width = 1280, int height = 800, bool window_manager = true,
                    bool resets = false);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  // False when Xvfb could not be started (the test should fail, not skip).
  bool ok() const { return pid_ > 0; }
  // The DISPLAY value, for example ":97".
  const std::string& display() const { return display_; }
  // Runs a command with DISPLAY set (xdotool and friends); returns its stdout.
  std::string run(const std::vector<std::string>& argv, int* status = nullptr) const;
  // Forces the moment a resetting server resets: a client connects, the server is paused
  // (SIGSTOP) and the client leaves, so that the server meets its last client's leaving and
  // any new connection together once resume() lets it go on. False when the client could
  // not connect within 20 seconds (the server is then not paused).
  bool pause_as_last_client_leaves();
  void resume();

 private:
  pid_t pid_ = -1;
  pid_t wm_pid_ = -1;  // the window manager
  std::string display_;
};

// The real game running on an XSession, in a run directory.
class GameWindow {
 public:
  // Starts the game in `dir`; what it prints goes to the file `output` when that is
  // given (read it with read_file), and to the test's own streams otherwise.
  // `command_prefix` is a program that runs the game (player_command_prefix).
  GameWindow(const XSession& x, const std::string& dir,
             const std::vector<std::string>& extra_env = {}, const std::string& output = "",
             const std::vector<std::string>& command_prefix = {});
  ~GameWindow();  // kills the game if it still runs
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Waits until the window titled `title` is mapped, then (unless `activate` is false)
  // gives it the keyboard focus; false when it is not mapped within `timeout` seconds.
  bool wait_for_window(double timeout = 30, bool activate = true,
                       const std::string& title = "Vorlath");
  // Seconds from the start of the game until its window was mapped (viewable) and until
  // its first picture (the splash) showed in it; each negative when it did not come
  // within `timeout` seconds of this call. Measured by polling every 2 ms.
  struct FirstPicture {
    double mapped = -1;
    double drawn = -1;
  };
  FirstPicture wait_for_first_picture(double timeout);
  unsigned long id() const { return window_; }
  // The window's current size in pixels.
  int width() const;
  int height() const;

  // Real input through xdotool, in window pixel coordinates.
  void move(int x, int y) const;
  void click(int x, int y, int button = 1) const;
  void mouse_down(int x, int y, int button = 1) const;
  void mouse_up(int button = 1) const;
  // A key by its X keysym name ("Escape", "p", "f").
  void key(const std::string& keysym) const;
  // Wheel steps: positive up (button 4), negative down (button 5).
  void wheel(int steps) const;

  // Pixels read from the window.
  Rgba pixel(int x, int y) const;
  std::vector<Rgba> capture(int* w, int* h) const;
  // The whole window as a Picture (0 by 0 when it could not be read).
  Picture snapshot() const;
  // Saves a PNG-free snapshot (PPM) of the window, for looking at a failure.
  void save_ppm(const std::string& path) const;

  // Waits until the game has handled all input sent so far and drawn a frame after it:
  // two window-manager pings answered from its event loop, one frame apart at least.
  // False when it does not answer within `timeout` seconds.
  bool settle(double timeout = 30) const;

  // Asks the window to close as the window manager's close button does.
  void request_close() const;
  // Waits for the game to end; its exit status, or -1 on timeout or a signal.
  int wait_exit(double timeout = 30);
  bool running() const;
  pid_t pid() const { return pid_; }

 private:
  const XSession& x_;
  double started_ = 0;  // the monotonic clock just before the game was started, seconds
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  int exit_status_ = -1;
  bool exited_ = false;
};

}  // namespace vt
