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
  double after_quit = -1;  // run_game_killed: seconds from the quit request to its end
};

// Runs the game in `dir` (which must hold the assets) headless with SDL's dummy video
// driver. After `quit_after` seconds it is asked to quit as a closed window would (SIGTERM,
// which SDL turns into a quit event), again every second; after `timeout` it is killed.
// `extra_env` entries ("NAME=value") are added to the environment; `command_prefix` is a
// program that runs the game (player_command_prefix).
GameRun run_game(const std::string& dir, double quit_after, double timeout = 60,
                 const std::vector<std::string>& extra_env = {},
                 const std::vector<std::string>& command_prefix = {});

// As run_game, but the game is killed (SIGKILL) `kill_after_quit` seconds after it was
// asked to quit, unless it has ended by then.
GameRun run_game_killed(const std::string& dir, double quit_after, double kill_after_quit,
                        double timeout = 60);

// The unprivileged user that plays the game in tests run as root (root may write any file).
inline constexpr unsigned kPlayerUid = 65534;
// setpriv with the arguments that run a program as that user when the tests run as root;
// nothing otherwise. The directory it plays in must be handed to that user first.
std::vector<std::string> player_command_prefix();
// Gives `dir` and everything directly in it to the player when the tests run as root (so
// the player may write there); false when that fails.
bool hand_to_player(const std::string& dir);

// How a run ended and what it printed, for a failure message.
std::string describe(const GameRun& run);

// Runs any program with arguments in `dir`, waiting at most `timeout` seconds.
GameRun run_program(const std::vector<std::string>& argv, const std::string& dir,
                    double timeout, const std::vector<std::string>& extra_env = {});

}  // namespace vt
