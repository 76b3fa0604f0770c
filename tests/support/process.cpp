// Child processes for the tests: fork and exec a program in a directory, collect what
// it prints, ask it to quit, kill it at a time limit and report how it ended.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/harness.h"

namespace vt {
namespace {

using Clock = std::chrono::steady_clock;

void read_available(int fd, std::string& output, bool& open) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      open = false;
      return;
    } else if (errno == EINTR) {
      continue;
    } else {
      return;  // EAGAIN: nothing more for now
    }
  }
}

// True when the process has a handler for SIGTERM (SDL installs one when it starts its
// event system and removes it in SDL_Quit). A SIGTERM sent at any other time would
// simply kill the process instead of asking it to quit.
bool catches_sigterm(pid_t pid) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (SIGTERM - 1)) & 1;
}

// Runs argv in dir (empty: the current directory) with env; after quit_after seconds (negative: never) sends SIGTERM,
// then again every second; kills it at timeout, or kill_after_quit seconds after the first
// SIGTERM when that is not negative.
GameRun run(std::vector<std::string> argv, const std::string& dir,
            std::vector<std::string> env, double quit_after, double timeout,
            double kill_after_quit = -1) {
  GameRun result;
  if (argv.empty()) {
    result.output = "no program given";
    return result;
  }
  std::vector<char*> c_argv = c_array(argv);
  std::vector<char*> c_env = c_array(env);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.output = std::string("pipe: ") + strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.output = std::string("fork: ") + strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls from here to exec.
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execvpe(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }
  close(fds[1]);
  int out = fds[0];
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);

  auto start = Clock::now();
  auto seconds_since_start = [&] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double next_quit = quit_after;
  bool pipe_open = true;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    double now = seconds_since_start();
    if (now >= timeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    if (quit_after >= 0 && now >= next_quit && catches_sigterm(pid)) {
      kill(pid, SIGTERM);
      if (kill_after_quit >= 0) {
        // Short steps, so that the kill comes on time unless the program ends first.
        const double kill_at = now + kill_after_quit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
          if (seconds_since_start() >= kill_at) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
          }
          usleep(100);
        }
        result.after_quit = seconds_since_start() - now;
        break;
      }
      next_quit += 1.0;
    }
    if (pipe_open) {
      pollfd p{out, POLLIN, 0};
      poll(&p, 1, 20);
      read_available(out, result.output, pipe_open);
    } else {
      usleep(20'000);
    }
  }
  // Whatever is still buffered in the pipe (a grandchild could keep it open, so no
  // blocking wait for its end).
  if (pipe_open) read_available(out, result.output, pipe_open);
  close(out);

  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

std::string describe(const GameRun& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.signal) +
         (run.timed_out ? ", timed out" : "") + "\n" + run.output;
}

namespace {

// The game's environment without a display: SDL's dummy drivers and software renderer.
std::vector<std::string> headless_game_environment(const std::vector<std::string>& extra_env) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                  "SDL_RENDER_DRIVER=software"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return child_environment({"DISPLAY", "WAYLAND_DISPLAY"}, env);
}

}  // namespace

GameRun run_game(const std::string& dir, double quit_after, double timeout,
                 const std::vector<std::string>& extra_env,
                 const std::vector<std::string>& command_prefix) {
  std::vector<std::string> argv = command_prefix;
  argv.push_back(VORLATH_BINARY);
  return run(argv, dir, headless_game_environment(extra_env), quit_after, timeout);
}

GameRun run_game_killed(const std::string& dir, double quit_after, double kill_after_quit,
                        double timeout) {
  return run({VORLATH_BINARY}, dir, headless_game_environment({}), quit_after, timeout,
             kill_after_quit);
}

bool hand_to_player(const std::string& dir) {
  if (geteuid() != 0) return true;
  bool ok = chown(dir.c_str(), kPlayerUid, kPlayerUid) == 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    ok = lchown(entry.path().c_str(), kPlayerUid, kPlayerUid) == 0 && ok;
  return ok;
}

std::vector<std::string> player_command_prefix() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=" + std::to_string(kPlayerUid),
          "--regid=" + std::to_string(kPlayerUid), "--clear-groups"};
}

GameRun run_program(const std::vector<std::string>& argv, const std::string& dir,
                    double timeout, const std::vector<std::string>& extra_env) {
  return run(argv, dir, child_environment({}, extra_env), -1, timeout);
}

}  // namespace vt
