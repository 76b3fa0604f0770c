// The end-to-end layer: an Xvfb server with a small window manager, the real game in a
// window on it, input through xdotool, and window lookup, close requests and pixel
// reads through the xwin helper.
#include "tests/support/xsession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/process.h"

namespace vt {
namespace {

using Clock = std::chrono::steady_clock;

// The clock the xwin helper reports in (steady_clock is the same clock on Linux, but the
// helper's numbers are compared with this one, so both read it directly).
double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts argv in dir (empty: here) with env; its stdin is /dev/null, its stdout and
// stderr go to `out_fd` when that is not -1 and are otherwise inherited.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& dir,
            int out_fd = -1, int keep_fd = -1) {
  std::vector<char*> c_argv = c_array(argv);
  std::vector<char*> c_env = c_array(env);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int null_in = open("/dev/null", O_RDWR);
  if (null_in >= 0) dup2(null_in, STDIN_FILENO);
  if (out_fd >= 0) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(out_fd, STDERR_FILENO);
  }
  // Only the standard streams and keep_fd go on to the program.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) close(fd);
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  execvpe(c_argv[0], c_argv.data(), c_env.data());
  _exit(127);
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after `grace` seconds.
void stop(pid_t pid, double grace) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto start = Clock::now();
  int status;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (seconds_since(start) > grace) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    usleep(10'000);
  }
}

// Reads one line from fd within timeout seconds.
std::string read_line(int fd, double timeout) {
  std::string line;
  auto start = Clock::now();
  while (seconds_since(start) < timeout) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

Rgba parse_rgb(const std::string& text) {
  int r = 0, g = 0, b = 0;
  Rgba out;
  if (sscanf(text.c_str(), "%d %d %d", &r, &g, &b) == 3)
    out = Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255};
  return out;
}

}  // namespace

// ---- XSession ------------------------------------------------------------------

XSession::XSession(int width, int height, bool window_manager, bool resets) {
  int fds[2];
  if (pipe(fds) != 0) return;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   screen, "-nolisten", "tcp"};
  if (!resets) argv.push_back("-noreset");
  pid_t server = spawn(argv, child_environment({}, {}), "", quiet, fds[1]);
  close(fds[1]);
  if (quiet >= 0) close(quiet);
  if (server < 0) {
    close(fds[0]);
    return;
  }
  std::string number = read_line(fds[0], 20);
  close(fds[0]);
  if (number.empty()) {
    stop(server, 2);
    return;
  }
  pid_ = server;
  display_ = ":" + number;
  if (!window_manager) return;

  // A window manager answers the window's fullscreen requests (_NET_WM_STATE) and
  // focus activation, as a desktop would. evilwm is small and keeps windows undecorated
  // (no border here). Xvfb has no font files, so it is told to use the built-in one.
  // The manager is ready once it has announced itself on the root window.
  // Without it fullscreen and focus would behave unlike a desktop's, so a session
  // without one is not ok(). On a server that resets, the manager's connection can be
  // dropped by the reset that a checking xprop's leaving sets off: it is started again.
  bool ready = false;
  for (int attempt = 0; attempt < 3 && !ready && wm_pid_ <= 0; ++attempt) {
    int wm_quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    wm_pid_ = spawn({"evilwm", "-fn", "fixed", "-bw", "0"},
                    child_environment({"DISPLAY"}, {"DISPLAY=" + display_}), "", wm_quiet);
    if (wm_quiet >= 0) close(wm_quiet);
    auto start = Clock::now();
    while (!ready && seconds_since(start) < 10 && wm_pid_ > 0) {
      if (waitpid(wm_pid_, nullptr, WNOHANG) != 0) {
        wm_pid_ = -1;  // it ended (or never started)
        break;
      }
      std::string check = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      ready = check.find("window id") != std::string::npos;
      if (!ready) usleep(50'000);
    }
  }
  if (!ready) {
    fprintf(stderr, "the window manager (evilwm) did not start on %s\n", display_.c_str());
    stop(wm_pid_, 1);
    wm_pid_ = -1;
    stop(pid_, 5);
    pid_ = -1;
  }
}

XSession::~XSession() {
  stop(wm_pid_, 2);
  if (pid_ > 0) kill(pid_, SIGCONT);  // a paused server could not end
  stop(pid_, 5);
}

std::string XSession::run(const std::vector<std::string>& argv, int* status) const {
  GameRun result = run_program(argv, "", 60, {"DISPLAY=" + display_});
  if (status) *status = result.timed_out || result.signal ? -1 : result.exit_code;
  return result.output;
}

bool XSession::pause_as_last_client_leaves() {
  if (pid_ <= 0) return false;
  auto start = Clock::now();
  // xprop in spy mode prints the property once connected, then stays until killed; it
  // is started again when a reset (the last game leaving) dropped its connection.
  while (seconds_since(start) < 20) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_t client = spawn({"xprop", "-root", "-spy", "_NET_SUPPORTING_WM_CHECK"},
                         child_environment({"DISPLAY"}, {"DISPLAY=" + display_}), "", fds[1]);
    close(fds[1]);
    const std::string said = read_line(fds[0], 20 - seconds_since(start));
    close(fds[0]);
    const bool connected = said.find("_NET_SUPPORTING_WM_CHECK") != std::string::npos;
    if (connected) {
      kill(pid_, SIGSTOP);
      int status = 0;
      waitpid(pid_, &status, WUNTRACED);  // the server is stopped once this returns
    }
    // Once reaped, the client's connection is closed; a paused server has not seen it yet.
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    if (connected) return true;
    usleep(50'000);
  }
  return false;
}

void XSession::resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

// ---- GameWindow ----------------------------------------------------------------

GameWindow::GameWindow(const XSession& x, const std::string& dir,
                       const std::vector<std::string>& extra_env, const std::string& output,
                       const std::vector<std::string>& command_prefix)
    : x_(x) {
  // All drawing in software, straight to the X window: without the two SDL settings it
  // would show its window surface through Mesa's OpenGL emulation, slower on a test
  // machine and with leaks of its own that would drown any of ours.
  std::vector<std::string> add = {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy",
                                  "SDL_RENDER_DRIVER=software",
                                  "SDL_FRAMEBUFFER_ACCELERATION=0"};
  add.insert(add.end(), extra_env.begin(), extra_env.end());
  // Later entries win, so a test's extra_env can replace any of the above.
  int out_fd = -1;
  if (!output.empty()) out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  started_ = monotonic_seconds();
  // VORLATH_GAME_BINARY runs another build of the game (an older one, to compare).
  const char* binary = getenv("VORLATH_GAME_BINARY");
  std::vector<std::string> argv = command_prefix;
  argv.push_back(binary && *binary ? binary : VORLATH_BINARY);
  pid_ = spawn(argv,
               child_environment({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "VORLATH_GAME_BINARY"}, add),
               dir, out_fd);
  if (out_fd >= 0) close(out_fd);
}

GameWindow::~GameWindow() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

bool GameWindow::wait_for_window(double timeout, bool activate, const std::string& title) {
  auto start = Clock::now();
  while (seconds_since(start) < timeout && running()) {
    int status = -1;
    std::string id = x_.run({VORLATH_XWIN, "find", title, "0.5"}, &status);
    if (status == 0) {
      window_ = strtoul(id.c_str(), nullptr, 10);
      if (!activate) return window_ != 0;
      // Keyboard input goes to the focused window.
      x_.run({"xdotool", "windowactivate", "--sync", std::to_string(window_)});
      x_.run({"xdotool", "windowfocus", "--sync", std::to_string(window_)});
      return window_ != 0;
    }
  }
  return false;
}

GameWindow::FirstPicture GameWindow::wait_for_first_picture(double timeout) {
  FirstPicture result;
  std::string times = x_.run({VORLATH_XWIN, "first", "Vorlath", std::to_string(timeout)});
  double mapped = -1, drawn = -1;
  if (sscanf(times.c_str(), "%lf %lf", &mapped, &drawn) != 2) return result;
  if (mapped >= 0) result.mapped = mapped - started_;
  if (drawn >= 0) result.drawn = drawn - started_;
  return result;
}

int GameWindow::width() const {
  int w = 0, h = 0;
  sscanf(x_.run({VORLATH_XWIN, "size", std::to_string(window_)}).c_str(), "%d %d", &w, &h);
  return w;
}

int GameWindow::height() const {
  int w = 0, h = 0;
  sscanf(x_.run({VORLATH_XWIN, "size", std::to_string(window_)}).c_str(), "%d %d", &w, &h);
  return h;
}

void GameWindow::move(int x, int y) const {
  x_.run({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x),
          std::to_string(y)});
}

void GameWindow::click(int x, int y, int button) const {
  x_.run({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x),
          std::to_string(y), "click", std::to_string(button)});
}

void GameWindow::mouse_down(int x, int y, int button) const {
  x_.run({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x),
          std::to_string(y), "mousedown", std::to_string(button)});
}

void GameWindow::mouse_up(int button) const {
  x_.run({"xdotool", "mouseup", std::to_string(button)});
}

void GameWindow::key(const std::string& keysym) const {
  x_.run({"xdotool", "windowfocus", "--sync", std::to_string(window_), "key", keysym});
}

void GameWindow::wheel(int steps) const {
  if (steps == 0) return;
  // Wheel steps go to the window under the pointer: bring the pointer in if it is not.
  std::string where = x_.run({"xdotool", "getmouselocation", "--shell"});
  if (where.find("WINDOW=" + std::to_string(window_) + "\n") == std::string::npos)
    move(width() / 2, height() / 2);
  x_.run({"xdotool", "click", "--repeat", std::to_string(steps > 0 ? steps : -steps),
          "--delay", "20", steps > 0 ? "4" : "5"});
}

Rgba GameWindow::pixel(int x, int y) const {
  return parse_rgb(
      x_.run({VORLATH_XWIN, "pixel", std::to_string(window_), std::to_string(x),
              std::to_string(y)}));
}

std::vector<Rgba> GameWindow::capture(int* w, int* h) const {
  std::string ppm = x_.run({VORLATH_XWIN, "capture", std::to_string(window_)});
  int width = 0, height = 0, max = 0, header = 0;
  std::vector<Rgba> out;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header) == 3 &&
      ppm.size() >= static_cast<size_t>(header) + 1 + size_t(width) * height * 3) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data()) + header + 1;
    out.resize(size_t(width) * height);
    for (Rgba& c : out) {
      c = Rgba{p[0], p[1], p[2], 255};
      p += 3;
    }
  } else {
    width = height = 0;
  }
  if (w) *w = width;
  if (h) *h = height;
  return out;
}

Picture GameWindow::snapshot() const {
  Picture p;
  p.pixels = capture(&p.w, &p.h);
  return p;
}

void GameWindow::save_ppm(const std::string& path) const {
  std::ofstream(path, std::ios::binary)
      << x_.run({VORLATH_XWIN, "capture", std::to_string(window_)});
}

bool GameWindow::settle(double timeout) const {
  // The first answer comes from the frame that read the input (events are read in
  // order), the second from a later frame, by which the first one has been presented.
  for (int i = 0; i < 2; ++i) {
    int status = -1;
    x_.run({VORLATH_XWIN, "ping", std::to_string(window_), std::to_string(timeout)}, &status);
    if (status != 0) return false;
  }
  return true;
}

void GameWindow::request_close() const {
  x_.run({VORLATH_XWIN, "close", std::to_string(window_)});
}

int GameWindow::wait_exit(double timeout) {
  auto start = Clock::now();
  while (!exited_) {
    int status = 0;
    pid_t done = pid_ > 0 ? waitpid(pid_, &status, WNOHANG) : -1;
    if (done == pid_) {
      exited_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (done < 0 || seconds_since(start) >= timeout) return -1;
    usleep(20'000);
  }
  return exit_status_;
}

bool GameWindow::running() const {
  if (exited_ || pid_ <= 0) return false;
  // Looks without reaping, so that wait_exit still gets the status.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid == 0;
}

}  // namespace vt
