// Running the real `vorlath` binary as a child process in a directory of its own.
#pragma once
#include <string>
#include <vector>

namespace vt {

// How a run of the game ended.
struct GameRun {
  int exit_code = -1;      // exit status (0..255) when it exited
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // it had to be killed
  std::string output;      // what it printed on stdout and stderr
};

// Runs the game in `dir` (which must hold the assets) headless with SDL's dummy video
// driver. After `quit_after` seconds it is asked to quit as a closed window would (SIGTERM,
// which SDL turns into a quit event), again every second; after `timeout` it is killed.
// `extra_env` entries ("NAME=value") are added to the environment.
GameRun run_game(const std::string& dir, double quit_after, double timeout = 60,
                 const std::vector<std::string>& extra_env = {});

// How a run ended and what it printed, for a failure message.
std::string describe(const GameRun& run);

// Runs any program with arguments in `dir`, waiting at most `timeout` seconds.
GameRun run_program(const std::vector<std::string>& argv, const std::string& dir,
                    double timeout, const std::vector<std::string>& extra_env = {});

}  // namespace vt
