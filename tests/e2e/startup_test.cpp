// Starting the real game many times on a busy machine (busy loops on every core): every
// start maps its window and draws its first picture in it, with and without a window
// manager, with SDL's OpenGL and software renderers; and the first show is the one that
// works, not the engine's later attempt to show a window that never appeared.
//
// When a show is lost all the same, the engine shows its window again, and ends with its
// fatal-error box when the window never comes (tested with shows lost on purpose).
//
// VORLATH_STARTUP_STARTS sets the number of starts of each case (2 by default, 1 in the
// sanitizer build, which keeps CI short; 100 for a thorough run by hand). Each case prints how long its starts
// took, for reading only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "tests/support/xsession.h"

namespace {

// A start that shows nothing within this many seconds has failed: far beyond what a
// loaded machine needs (a few seconds with OpenGL in software under the sanitizers).
constexpr double kBoundSeconds = 20;

// CI runs a few starts of each case, fewer in the slower sanitizer build.
int starts_per_case() {
  const char* text = getenv("VORLATH_STARTUP_STARTS");
  int starts = text ? atoi(text) : 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return starts > 0 ? starts : 1;
#else
  return starts > 0 ? starts : 2;
#endif
}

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
  vt::XSession x(1280, 800, c.window_manager);
  ASSERT_TRUE(x.ok()) << "Xvfb (or the window manager) did not start";
  vt::CpuLoad load;

  const int starts = starts_per_case();
  std::vector<double> mapped, drawn, cpu;
  std::string failures;
  for (int i = 0; i < starts; ++i) {
    vt::RunDir dir;
    const std::string output = dir.file("output.txt");
    vt::GameWindow game(x, dir.path, {std::string("SDL_RENDER_DRIVER=") + c.driver}, output);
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

// ---- A lost show -----------------------------------------------------------------

int shows_seen = 0;
// Loses the first show, as a busy window system might; later ones go through.
void lose_first_show(SDL_Window* window) {
  if (shows_seen++ > 0) SDL_ShowWindow(window);
}
// Loses every show.
void lose_every_show(SDL_Window*) {}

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

TEST(StartupWatchE2E, AWindowWhoseFirstShowIsLostIsShownAgain) {
  vt::XSession x(1280, 800, false);
  ASSERT_TRUE(x.ok());
  vt::RunDir dir;
  const std::string output = dir.file("output.txt");
  pid_t game = start_engine(x, dir, lose_first_show, 60, output);

  int found = -1;
  x.run({VORLATH_XWIN, "find", "Vorlath", "20"}, &found);
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  EXPECT_EQ(found, 0) << "the window was shown after all";
  EXPECT_NE(vt::read_file(output).find("Vorlath: the window did not appear on the screen; "
                                       "showing it again."),
            std::string::npos)
      << vt::read_file(output);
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

}  // namespace
