// The player's three files through the real game, played by an unprivileged user (root
// may write any file): a file the player made read-only is left exactly as it is, and a
// file that is a link to a file not made yet becomes that file, the link staying a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/keybinds_defaults.h"
#include "tests/support/process.h"

namespace {

// Seconds the game runs before it is asked to quit, and the most a run may take.
constexpr double kQuitAfter = 1.0;
constexpr double kTimeout = 60;

struct PlayerFile {
  const char* name;
  const char* hand_made;  // what the player wrote into it: valid, but not as the game writes
  const char* first_run;  // what the game writes into it after a first run
};

const PlayerFile kFiles[] = {
    {"settings.txt", "0 800 600 0 0 0.25\n", "0 1280 720 0 1 1.000000"},
    {"keybinds.txt", "1\n10 Pause Menu 113 0 0\n", vt::kDefaultKeybindsFile},
    {"topscore.txt", "7\n", "1"},
};

void PrintTo(const PlayerFile& f, std::ostream* out) { *out << f.name; }

struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

class PlayerFileTest : public ::testing::TestWithParam<PlayerFile> {
 protected:
  // Plays the game once in the run directory as the player.
  void play() {
    ASSERT_TRUE(vt::hand_to_player(dir.path));
    vt::GameRun run =
        vt::run_game(dir.path, kQuitAfter, kTimeout, {}, vt::player_command_prefix());
    ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
  }
  // The two other files are written as usual.
  void expect_others_written(const PlayerFile& skipped) {
    for (const PlayerFile& other : kFiles) {
      if (other.name == skipped.name) continue;
      EXPECT_EQ(vt::read_file(dir.file(other.name)), other.first_run) << other.name;
    }
  }
  vt::RunDir dir;
};

TEST_P(PlayerFileTest, AReadOnlyFileIsLeftAsItIs) {
  const PlayerFile& f = GetParam();
  const std::string path = dir.file(f.name);
  vt::write_file(path, f.hand_made);
  ASSERT_TRUE(vt::hand_to_player(dir.path));
  chmod(path.c_str(), 0444);
  const struct stat before = status_of(path);

  play();

  const struct stat after = status_of(path);
  EXPECT_EQ(vt::read_file(path), f.hand_made);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the very same file, not a new one";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_TRUE(dir.files_starting(std::string(f.name) + ".").empty()) << "no temporary left";
  expect_others_written(f);
}

TEST_P(PlayerFileTest, ALinkToAFileNotMadeYetMakesThatFile) {
  const PlayerFile& f = GetParam();
  const std::string target = std::string("saved-") + f.name;
  std::filesystem::create_symlink(target, dir.file(f.name));

  play();

  EXPECT_TRUE(std::filesystem::is_symlink(dir.file(f.name)));
  EXPECT_EQ(vt::read_file(dir.file(target.c_str())), f.first_run);
  expect_others_written(f);
}

INSTANTIATE_TEST_SUITE_P(EachFile, PlayerFileTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
