// Starting the real game many times on a busy machine (busy loops on every core): every
// start maps its window and draws its first picture in it, with and without a window
// manager, with SDL's OpenGL and software renderers, on an X server that resets whenever
// its last client leaves (as a desktop's does; connections that arrive then are dropped),
// with the audio driver left to SDL; and the first show is the one that works, not the
// engine's later attempt to show a window that never appeared.
//
// The moment of a reset is also forced (the server paused while its last client leaves
// and the game starts): the engine starts its video again and the window appears. With
// no display server at all the game says so and ends; asked for a driver without a
// screen, or playing a recording, it runs headless.
//
// When a show is lost all the same, or the window is hidden again before the game saw it
// stay, the engine shows its window again, and ends with its fatal-error box when the
// window never comes (tested with shows lost on purpose). A recording played back in a
// real window is watched by the window's real events.
//
// VORLATH_STARTUP_STARTS sets the number of starts of each case (2 by default, 1 in the
// sanitizer build, which keeps CI short; a few hundred for a thorough run by hand) and of
// forced resets (20 by default, 5 in the sanitizer build, more when it asks for more).
// Each case prints how long its starts took, for reading only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/core/engine_internal.h"
#include "tests/support/harness.h"
#include "tests/support/load.h"
#include "tests/support/process.h"
#include "tests/support/xsession.h"

namespace {

// A start that shows nothing within this many seconds has failed: far beyond what a
// loaded machine needs (a few seconds with OpenGL in software under the sanitizers).
constexpr double kBoundSeconds = 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int starts_asked() {
  const char* text = getenv("VORLATH_STARTUP_STARTS");
  return text ? atoi(text) : 0;
}

// CI runs a few starts of each case, fewer in the slower sanitizer build.
int starts_per_case() {
  const int starts = starts_asked();
  return starts > 0 ? starts : kSanitized ? 1 : 2;
}

// Forced resets: 20 in CI, 5 in the sanitizer build, more when asked.
int forced_starts() { return std::max(starts_asked(), kSanitized ? 5 : 20); }

// The processor time the process has used so far, in seconds (user and system): about
// what its start-up would take on an idle machine.
double cpu_seconds(pid_t pid) {
  std::string stat = vt::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  // After the name: state, then fields 4 to 13, then utime and stime.
  unsigned long utime = 0, stime = 0;
  if (sscanf(stat.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
             &utime, &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct StartupCase {
  bool window_manager;
  const char* driver;  // SDL_RENDER_DRIVER
};

// How a case reads in test names and failure messages.
[[maybe_unused]] void PrintTo(const StartupCase& c, std::ostream* out) {
  *out << (c.window_manager ? "window manager, " : "bare X server, ") << c.driver;
}

std::string case_name(const testing::TestParamInfo<StartupCase>& info) {
  return std::string(info.param.window_manager ? "WindowManager" : "BareX") +
         (std::string(info.param.driver) == "opengl" ? "OpenGL" : "Software");
}

// "median 0.123 s, worst 0.456 s" of the values.
std::string spread(std::vector<double> values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  char text[80];
  snprintf(text, sizeof text, "median %.3f s, worst %.3f s", values[values.size() / 2],
           values.back());
  return text;
}

class StartupE2E : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupE2E, EveryStartOnABusyMachineShowsTheWindowAndItsFirstPicture) {
  const StartupCase c = GetParam();
  // One server for all starts, resetting as each game leaves (unless a window manager
  // stays connected).
  vt::XSession x(1280, 800, c.window_manager, /*resets=*/true);
  ASSERT_TRUE(x.ok()) << "Xvfb (or the window manager) did not start";
  vt::CpuLoad load;

  const int starts = starts_per_case();
  std::vector<double> mapped, drawn, cpu;
  std::string failures;
  for (int i = 0; i < starts; ++i) {
    vt::RunDir dir;
    const std::string output = dir.file("output.txt");
    // An empty SDL_AUDIODRIVER leaves the choice of the audio driver to SDL.
    vt::GameWindow game(x, dir.path,
                        {std::string("SDL_RENDER_DRIVER=") + c.driver, "SDL_AUDIODRIVER="}, output);
    vt::GameWindow::FirstPicture first = game.wait_for_first_picture(kBoundSeconds);
    if (first.drawn >= 0) cpu.push_back(cpu_seconds(game.pid()));
    const bool alive = game.running();
    // The engine says so when it had to show its window again.
    const std::string said = vt::read_file(output);
    const bool shown_again = said.find("did not appear") != std::string::npos;
    if (first.mapped >= 0) mapped.push_back(first.mapped);
    if (first.drawn >= 0) drawn.push_back(first.drawn);
    if (first.mapped < 0 || first.drawn < 0 || shown_again) {
      failures += "start " + std::to_string(i + 1) + ": " +
                  (first.mapped < 0  ? "no window mapped"
                   : first.drawn < 0 ? "mapped, but no picture drawn"
                                     : "shown only on a second attempt") +
                  (alive ? " (the game still runs)" : " (the game has ended)") +
                  (said.empty() ? "" : "; it said: " + said) + "\n";
    }
  }  // each game is killed with its GameWindow

  printf("[ startup  ] %s, %s, %d starts, %d busy loops, load %s\n",
         c.window_manager ? "window manager" : "bare X server", c.driver, starts, load.loops(),
         vt::load_averages().c_str());
  printf("[ startup  ] exec to mapped window: %s\n", spread(mapped).c_str());
  printf("[ startup  ] exec to first picture: %s\n", spread(drawn).c_str());
  printf("[ startup  ] game's processor time by its first picture: %s\n", spread(cpu).c_str());
  EXPECT_EQ(failures, "") << "starts that did not show their window at once";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupE2E,
                         testing::Values(StartupCase{true, "software"},
                                         StartupCase{true, "opengl"},
                                         StartupCase{false, "software"},
                                         StartupCase{false, "opengl"}),
                         case_name);

// ---- A display server that resets as the game connects ---------------------------

// Whether the process holds a connected Unix socket (the X connection; nothing else the
// game opens before it is one).
bool holds_unix_socket(pid_t pid) {
  std::vector<std::string> inodes;
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd = 0; fd < 256; ++fd) {
    char target[64];
    ssize_t n = readlink((fd_dir + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    unsigned long inode = 0;
    if (sscanf(target, "socket:[%lu]", &inode) == 1) inodes.push_back(" " + std::to_string(inode));
  }
  const std::string table = vt::read_file("/proc/net/unix");
  for (const std::string& inode : inodes) {
    // Each row: Num RefCount Protocol Flags Type St Inode [Path]; St 03 is connected.
    for (size_t at = table.find(inode); at != std::string::npos; at = table.find(inode, at + 1)) {
      const size_t row = table.rfind('\n', at) + 1;
      const size_t end = at + inode.size();
      const bool whole = end >= table.size() || table[end] == ' ' || table[end] == '\n';
      if (whole && at >= row + 3 && table.compare(at - 3, 3, " 03") == 0) return true;
    }
  }
  return false;
}

TEST(StartupRaceE2E, AStartWhileTheServerResetsTriesAgainAndShowsTheWindow) {
  vt::XSession x(1280, 800, false, /*resets=*/true);
  ASSERT_TRUE(x.ok());
  const int starts = forced_starts();
  int windowless = 0;
  std::string failures;
  for (int i = 0; i < starts; ++i) {
    ASSERT_TRUE(x.pause_as_last_client_leaves()) << "no client could connect";
    vt::RunDir dir;
    const std::string output = dir.file("output.txt");
    vt::GameWindow game(x, dir.path, {}, output);
    // The game connects to the paused server and waits for its answer.
    for (int waited = 0; waited < 2000 && game.running() && !holds_unix_socket(game.pid());
         ++waited)
      usleep(10'000);
    x.resume();
    if (!game.wait_for_window(kBoundSeconds, false)) {
      ++windowless;
      const bool alive = game.running();
      const int status = alive ? -1 : game.wait_exit(1);
      const std::string said = vt::read_file(output);
      failures += "start " + std::to_string(i + 1) + ": no window" +
                  (alive ? " (the game still runs)"
                         : " (the game has ended, status " + std::to_string(status) + ")") +
                  (said.empty() ? "" : "; it said: " + said) + "\n";
    }
  }  // each game is killed with its GameWindow, and the server resets
  printf("[ startup  ] %d forced resets, %d starts without a window\n", starts, windowless);
  EXPECT_EQ(failures, "");
}

// ---- No display server ----------------------------------------------------------

// A display number with no server behind it.
std::string display_without_server() {
  for (int n = 400; n < 500; ++n) {
    const std::string number = std::to_string(n);
    if (!vt::file_exists("/tmp/.X11-unix/X" + number) &&
        !vt::file_exists("/tmp/.X" + number + "-lock"))
      return ":" + number;
  }
  return ":499";
}

struct HeadlessCase {
  const char* name;
  std::vector<std::string> env;  // beside DISPLAY naming no server (empty: not set)
  bool replay;                   // plays the kept recording
  int status;
  const char* says;
};

TEST(NoDisplayE2E, TheGameEndsWithALineUnlessAskedToRunHeadless) {
  const std::string display = display_without_server();
  const std::string recording = VORLATH_SOURCE_DIR "/tests/data/session.vrp";
  const std::string no_window =
      "Fatal Engine Error: Could not initialize SDL: no window system could be reached "
      "(DISPLAY is \"" + display +
      "\", WAYLAND_DISPLAY is not set).";
  const HeadlessCase cases[] = {
      {"no driver asked for", {"SDL_VIDEODRIVER="}, false, 255, no_window.c_str()},
      // Outside a desktop session: the Wayland library's complaint is not heard.
      {"no driver asked for, no runtime folder", {"SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR="}, false,
       255, no_window.c_str()},
      {"X11 asked for", {"SDL_VIDEODRIVER=x11"}, false, 255, no_window.c_str()},
      {"offscreen asked for", {"SDL_VIDEODRIVER=offscreen"}, false, 0, ""},
      {"dummy asked for", {"SDL_VIDEODRIVER=dummy"}, false, 0, ""},
      {"a replay, no driver asked for", {"SDL_VIDEODRIVER="}, true, 0,
       "the end matches the recorded run"},
  };
  for (const HeadlessCase& c : cases) {
    SCOPED_TRACE(c.name);
    vt::RunDir dir;
    std::vector<std::string> env = c.env;
    env.push_back("DISPLAY=" + display);
    if (c.replay) env.push_back("VORLATH_REPLAY=" + recording);
    // The drivers SDL tries in vain are unloaded again, so that what they leak cannot be
    // told from ours by name: the leak check is left to the other tests.
    if (kSanitized) env.push_back("ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1");
    const auto start = std::chrono::steady_clock::now();
    // Asked to quit after 5 s, long after a game that cannot start has ended.
    vt::GameRun run = vt::run_game(dir.path, 5, 60, env);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exit_code, c.status) << vt::describe(run);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << vt::describe(run);
    if (c.status != 0) {
      EXPECT_EQ(run.output, c.says + std::string("\n")) << "our line is the only one";
      EXPECT_LT(took.count(), 5) << "the game ended by itself, within a few seconds";
      EXPECT_FALSE(vt::file_exists(dir.file("settings.txt"))) << "nothing is saved";
    }
  }
}

// ---- A lost show -----------------------------------------------------------------

int shows_seen = 0;
// Loses the first show, as a busy window system might; later ones go through.
void lose_first_show(SDL_Window* window) {
  if (shows_seen++ > 0) SDL_ShowWindow(window);
}
// Loses every show.
void lose_every_show(SDL_Window*) {}
// The first show goes through, but the window is hidden again as soon as it was exposed,
// as when the window system takes it away; later shows go through.
void hide_after_first_show(SDL_Window* window) {
  SDL_ShowWindow(window);
  if (shows_seen++ > 0) return;
  const uint32_t id = SDL_GetWindowID(window);
  bool exposed = false;
  for (uint64_t end = SDL_GetTicks64() + 20'000; !exposed && SDL_GetTicks64() < end;) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      exposed = exposed || (event.type == SDL_WINDOWEVENT && event.window.windowID == id &&
                            event.window.event == SDL_WINDOWEVENT_EXPOSED);
    SDL_Delay(5);
  }
  SDL_HideWindow(window);
}

// The engine in a child process on the X server with its shows going through `show`,
// running frames for `seconds` (then it ends with status 0 unless the engine ended it
// first); what it prints goes to `output`.
pid_t start_engine(const vt::XSession& x, const vt::RunDir& dir, void (*show)(SDL_Window*),
                   double seconds, const std::string& output) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  if (chdir(dir.path.c_str()) != 0) _exit(126);
#if defined(__SANITIZE_ADDRESS__)
  // A fatal stop ends the process without releasing anything, as it should: the leak
  // check at exit would turn its status into its own.
  __lsan_disable();
#endif
  engine_set_show_window_seam(show);
  engine_init("Vorlath");
  const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(seconds * 1000);
  while (SDL_GetTicks64() < end && !engine_quit_requested()) engine_frame();
  _exit(0);  // the test looks at the window only; nothing to save or release
}

// Starts the engine with a window system that loses the window as `scenario` says, and
// expects the watch to show it again and say so.
void expect_shown_again(void (*scenario)(SDL_Window*), const char* what) {
  vt::XSession x(1280, 800, false);
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  const std::string output = dir.file("output.txt");
  pid_t game = start_engine(x, dir, scenario, 60, output);

  // The window may be seen before it is lost: it is looked for once the watch has shown
  // it again.
  const std::string again = "Vorlath: the window did not appear on the screen; showing it again.";
  const auto start = std::chrono::steady_clock::now();
  while (vt::read_file(output).find(again) == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    usleep(20'000);
  int found = -1;
  x.run({VORLATH_XWIN, "find", "Vorlath", "20"}, &found);
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  EXPECT_NE(vt::read_file(output).find(again), std::string::npos) << vt::read_file(output);
  EXPECT_EQ(found, 0) << what;
}

TEST(StartupWatchE2E, AWindowWhoseFirstShowIsLostIsShownAgain) {
  expect_shown_again(lose_first_show, "the window was shown after all");
}

TEST(StartupWatchE2E, AWindowHiddenAgainAfterItAppearedIsShownAgain) {
  expect_shown_again(hide_after_first_show, "the window was shown again");
}

TEST(StartupWatchE2E, AWindowThatNeverAppearsEndsTheGameWithTheFatalBox) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  const std::string output = dir.file("output.txt");
  pid_t game = start_engine(x, dir, lose_every_show, 60, output);

  // The game ends with status -7 once its box is closed. (Xvfb has none of the fonts
  // SDL's X11 box wants, so there the box fails and the game ends at once.)
  int status = -1;
  for (int waited = 0; waited < 3000 && status < 0; ++waited) {
    int done = 0;
    if (waitpid(game, &done, WNOHANG) == game) {
      status = WIFEXITED(done) ? WEXITSTATUS(done) : -2;
      break;
    }
    int found = -1;
    std::string box = x.run({VORLATH_XWIN, "find", "Fatal Engine Error"}, &found);
    if (found == 0) x.run({VORLATH_XWIN, "close", box.substr(0, box.find('\n'))});
    usleep(10'000);
  }
  if (status == -1) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
  }
  EXPECT_EQ(status, 256 - 7) << "the game ended with the window's fatal status";
  EXPECT_NE(vt::read_file(output).find("Vorlath: the window did not appear on the screen after "
                                       "4 attempts; ending."),
            std::string::npos)
      << vt::read_file(output);
  EXPECT_FALSE(vt::file_exists(dir.file("settings.txt"))) << "nothing is saved";
}

// ---- A replay in a real window ---------------------------------------------------

// A recording played back in a window on a real display: the window's own events are
// still read, so the watch hears the window appear, and the replay runs to its end with
// neither a second show nor the fatal box.
TEST(StartupWatchE2E, AReplayInARealWindowIsNotTakenForALostShow) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  const std::string recording = dir.file("session.vrp");
  {
    // Recorded in the focused window, where frames follow each other without a pause, for
    // longer than the watch waits for a window: played back, they take about as long.
    vt::GameWindow game(x, dir.path, {"VORLATH_RECORD=" + recording});
    ASSERT_TRUE(game.wait_for_window());
    usleep(4'000'000);
    game.request_close();
    ASSERT_EQ(game.wait_exit(), 0);
  }
  vt::RunDir replay_dir;
  const std::string output = replay_dir.file("output.txt");
  vt::GameWindow game(x, replay_dir.path, {"VORLATH_REPLAY=" + recording}, output);
  EXPECT_EQ(game.wait_exit(120), 0) << vt::read_file(output);
  const std::string said = vt::read_file(output);
  EXPECT_NE(said.find("the end matches the recorded run"), std::string::npos) << said;
  EXPECT_EQ(said.find("did not appear"), std::string::npos) << said;
}

}  // namespace
