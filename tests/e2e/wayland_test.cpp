// The real game on a scaled desktop: Weston, a Wayland compositor, shows its output at
// 200 % (and, to compare with, at 100 %), and the game runs on SDL's Wayland driver. The
// game must draw at the output's full resolution, so its text is as sharp as at 100 %
// rather than enlarged from half as many pixels, and a click must land where the picture
// shows its target.
//
// Weston runs in an Xvfb window of its own (its X11 back end, kiosk shell): its headless
// back end offers no seat, and SDL 2.26's Wayland driver crashes in its start-up without
// one. The X window shows the compositor's output pixel for pixel, so captures read the
// game's picture, and xdotool's clicks reach the game through Weston as Wayland pointer
// events. Without weston installed (tools/setup.sh installs it) the test skips itself.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/boxes.h"
#include "tests/support/child_process.h"
#include "tests/support/process.h"
#include "tests/support/xsession.h"

namespace {

using vt::Picture;
using vt::Rgba;
using Clock = std::chrono::steady_clock;

constexpr double kPatience = 30;
// The compositor's output in its own (logical) units; at scale 2 it has twice the pixels.
constexpr int kOutputW = 640, kOutputH = 360;
constexpr const char* kSocket = "vorlath-scaled";

bool weston_installed() {
  return vt::run_program({"weston", "--version"}, "/", 20).exit_code == 0;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts a program in `dir` with `env`, its output into `log`; its pid, or -1.
pid_t start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& dir,
            const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> c_argv = vt::c_array(argv);
  std::vector<char*> c_env = vt::c_array(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_env.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for a child to end within `timeout` seconds; its exit status, or -1.
int wait_for(pid_t pid, double timeout) {
  const auto begun = Clock::now();
  while (seconds_since(begun) < timeout) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (wait_for(pid, 10) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Weston at `scale` in a bare X server, and the game on it through SDL's Wayland driver.
class ScaledDesktop {
 public:
  explicit ScaledDesktop(int scale) : x_(kOutputW * 2 + 64, kOutputH * 2 + 64, false) {
    if (!x_.ok()) return;
    runtime_ = vt::make_temp_dir();
    chmod(runtime_.c_str(), 0700);  // Wayland wants its runtime folder private
    weston_ = start({"weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
                     "--width=" + std::to_string(kOutputW), "--height=" + std::to_string(kOutputH),
                     "--scale=" + std::to_string(scale), "--use-pixman", "--idle-time=0",
                     "--no-config", std::string("--socket=") + kSocket},
                    vt::child_environment({"WAYLAND_DISPLAY"}, {"DISPLAY=" + x_.display(),
                                                                "XDG_RUNTIME_DIR=" + runtime_}),
                    runtime_, runtime_ + "/weston.log");
    const auto begun = Clock::now();
    while (weston_ > 0 && seconds_since(begun) < kPatience) {
      const std::string id = x_.run({"xdotool", "search", "--class", "Weston"});
      if (!id.empty() && access((runtime_ + "/" + kSocket).c_str(), F_OK) == 0) {
        window_ = std::stoul(id);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ScaledDesktop() {
    end(game_);
    end(weston_);
    if (!runtime_.empty()) vt::remove_tree(runtime_);
  }
  ScaledDesktop(const ScaledDesktop&) = delete;
  ScaledDesktop& operator=(const ScaledDesktop&) = delete;

  bool ok() const { return window_ != 0; }
  std::string weston_log() const { return vt::read_file(runtime_ + "/weston.log"); }

  // Starts the game in `dir`, on Wayland only (no DISPLAY to fall back on). Built with
  // the address sanitizer, the game does not check for leaks here: the Wayland client
  // libraries and the GL driver (unloaded by then, so unnamed) leave blocks at exit.
  void start_game(const std::string& dir) {
    game_ = start({VORLATH_BINARY},
                  vt::child_environment({"DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER",
                                         "ASAN_OPTIONS"},
                                        {"SDL_VIDEODRIVER=wayland", "SDL_AUDIODRIVER=dummy",
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         std::string("WAYLAND_DISPLAY=") + kSocket,
                                         "XDG_RUNTIME_DIR=" + runtime_}),
                  dir, dir + "/game.log");
  }
  // Asks the game to quit as a closed window would; its exit status, or -1.
  int quit_game() {
    kill(game_, SIGTERM);
    const int status = wait_for(game_, kPatience);
    game_ = -1;
    return status;
  }

  // The compositor's output as the X window shows it.
  Picture capture() const {
    Picture p;
    const std::string ppm = x_.run({VORLATH_XWIN, "capture", std::to_string(window_)});
    int w = 0, h = 0, max = 0, header = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3 ||
        ppm.size() < static_cast<size_t>(header) + 1 + size_t(w) * h * 3)
      return p;
    const auto* bytes = reinterpret_cast<const unsigned char*>(ppm.data()) + header + 1;
    p.w = w;
    p.h = h;
    p.pixels.resize(size_t(w) * h);
    for (Rgba& c : p.pixels) {
      c = Rgba{bytes[0], bytes[1], bytes[2], 255};
      bytes += 3;
    }
    return p;
  }
  // Captures until `test` holds or the patience runs out; the last capture in `last`.
  bool eventually(const std::function<bool(const Picture&)>& test, Picture* last) const {
    const auto begun = Clock::now();
    do {
      *last = capture();
      if (last->w > 0 && test(*last)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (seconds_since(begun) < kPatience);
    return false;
  }
  void click(int x, int y) const {
    const std::string id = std::to_string(window_);
    x_.run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // Weston's pointer focus
    x_.run({"xdotool", "click", "1"});
  }

 private:
  vt::XSession x_;
  std::string runtime_;
  pid_t weston_ = -1;
  pid_t game_ = -1;
  unsigned long window_ = 0;
};

// How soft the edges of the level's title are: of its lit pixels, the share that is only
// partly lit. Text drawn at the output's resolution has edges one pixel wide whatever the
// scale, so at twice the scale (four times the area, twice the edge) the share halves;
// text enlarged from half the pixels keeps the share of the smaller picture. Pixels near
// a box, which may cross the title, are left out.
struct Softness {
  int lit = 0, partial = 0;
  double share() const { return lit > 0 ? static_cast<double>(partial) / lit : 1.0; }
};
Softness title_softness(const Picture& p) {
  int lit = 0, partial = 0;
  const int top = static_cast<int>(p.h * 0.0125), bottom = static_cast<int>(p.h * 0.0625);
  const int reach = p.w / 100 + 3;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const Rgba& c = p.at(x, y);
      const int level = std::max({c.r, c.g, c.b});
      if (level < 48) continue;
      bool near_box = false;
      for (int dy = -reach; dy <= reach && !near_box; dy += 2)
        for (int dx = -reach; dx <= reach && !near_box; dx += 2)
          near_box = vt::inside_box(p, std::clamp(x + dx, 2, p.w - 3),
                                    std::clamp(y + dy, 2, p.h - 3));
      if (near_box) continue;
      ++lit;
      partial += level < 208;
    }
  }
  return Softness{lit, partial};
}

// Plays level 1 at the given scale: the title's softness once the first box shows, and
// whether a click on the box where the picture shows it clears the level.
struct Played {
  double softness = 1;
  int picture_w = 0;
  std::string topscore;
};
Played play_at_scale(int scale) {
  Played played;
  ScaledDesktop desktop(scale);
  if (!desktop.ok()) {
    ADD_FAILURE() << "Weston did not start at scale " << scale << ":\n" << desktop.weston_log();
    return played;
  }
  const std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 360 0 1 1.000000");
  desktop.start_game(dir);
  Picture p;
  // Level 1 shows once the splash has gone: its box, and its title.
  auto level_shown = [](const Picture& q) {
    return vt::box_pixels(q) > 0 && title_softness(q).lit > q.w / 4;
  };
  if (!desktop.eventually(level_shown, &p)) {
    ADD_FAILURE() << "no box on the screen at scale " << scale << "; the game said:\n"
                  << vt::read_file(dir + "/game.log");
    vt::remove_tree(dir);
    return played;
  }
  played.picture_w = p.w;
  played.softness = title_softness(p).share();
  int bx = 0, by = 0;
  if (vt::find_box(p, &bx, &by)) {
    desktop.click(bx, by);
    // Level 2: the box is gone, two others show (their pixels outnumber the first's).
    const int one = vt::box_pixels(p);
    desktop.eventually([&](const Picture& q) { return vt::box_pixels(q) > one * 3 / 2; }, &p);
  }
  EXPECT_EQ(desktop.quit_game(), 0) << vt::read_file(dir + "/game.log");
  played.topscore = vt::read_file(dir + "/topscore.txt");
  vt::remove_tree(dir);
  return played;
}

TEST(ScaledDesktopE2E, TheGameDrawsAtTheOutputsFullResolutionAndClicksLandOnTheirTargets) {
  if (!weston_installed()) {
    GTEST_SKIP() << "weston is not installed (tools/setup.sh installs it): the test of a "
                    "desktop scaled to 200 % needs it";
  }
  const Played single = play_at_scale(1);
  const Played doubled = play_at_scale(2);
  EXPECT_EQ(single.picture_w, kOutputW);
  EXPECT_EQ(doubled.picture_w, kOutputW * 2);
  EXPECT_EQ(single.topscore, "2") << "the click at 100 % cleared level 1";
  EXPECT_EQ(doubled.topscore, "2") << "the click at 200 % cleared level 1";
  // Sharp text halves the share of soft pixels; text enlarged by the compositor keeps it.
  EXPECT_LT(doubled.softness, single.softness * 0.75)
      << "the title's soft share is " << doubled.softness << " at 200 % against "
      << single.softness << " at 100 %";
}

}  // namespace
