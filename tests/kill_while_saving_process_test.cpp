// The real game killed (SIGKILL) at random moments while it saves its three files at
// exit: after every kill each file holds either its complete old content or its complete
// new one, never a truncated, empty or mixed one.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <random>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/keybinds_defaults.h"
#include "tests/support/process.h"

namespace {

// How long the game runs before it is asked to quit, and how many kills there are.
constexpr double kQuitAfter = 0.2;
constexpr int kKills = 40;

// The old contents are valid but not written as the game writes them, so every file's
// new content differs from its old one.
struct SavedFile {
  const char* name;
  const char* old_content;
  const char* new_content;
};

const SavedFile kFiles[] = {
    {"settings.txt", "0 1024 600 0 0 0.25\n", "0 1024 600 0 0 0.250000"},
    {"keybinds.txt", "1\n10 Pause Menu 113 0 0\n",
     "10"
     "\n10 Pause Menu 113 0 0"
     "\n20 Scroll Down Keybinds 0 0 -1"
     "\n18 Scroll Up Keybinds 0 0 1"
     "\n18 Toggle FPS Display 112 0 0"
     "\n16 Skip Logo Screen 27 0 0" VT_POINTER_BINDINGS VT_DEFAULT_CONTROLLER_PART
         VT_DEFAULT_MENU_PART},
    {"topscore.txt", "7\n", "7"},
};

void put_old_files(const vt::RunDir& dir) {
  for (const SavedFile& f : kFiles) vt::write_file(dir.file(f.name), f.old_content);
}

TEST(KillWhileSavingTest, EveryFileIsWhollyOldOrWhollyNew) {
  vt::RunDir dir;

  // One undisturbed exit: how long saving and shutting down take, and the new contents.
  put_old_files(dir);
  vt::GameRun whole = vt::run_game_killed(dir.path, kQuitAfter, 30);
  ASSERT_EQ(whole.exit_code, 0) << vt::describe(whole);
  for (const SavedFile& f : kFiles) ASSERT_EQ(vt::read_file(dir.file(f.name)), f.new_content);
  const double shutdown = whole.after_quit;

  // Kills spread over that time and a little beyond.
  std::random_device seed_source;
  const unsigned seed = seed_source();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> kill_after(0, shutdown * 1.2);
  int killed = 0, old_files = 0, new_files = 0;
  for (int i = 0; i < kKills; ++i) {
    put_old_files(dir);
    vt::GameRun run = vt::run_game_killed(dir.path, kQuitAfter, kill_after(random));
    ASSERT_FALSE(run.timed_out) << vt::describe(run);
    killed += run.signal == SIGKILL;
    for (const SavedFile& f : kFiles) {
      const std::string content = vt::read_file(dir.file(f.name));
      ASSERT_TRUE(content == f.old_content || content == f.new_content)
          << f.name << " after kill " << i << " holds \"" << content << "\"";
      (content == f.new_content ? new_files : old_files)++;
    }
  }
  // How the kills fell; a temporary file left by a kill between its making and its
  // rename stays behind, harmless to the files themselves.
  std::cout << kKills << " runs in a shutdown of " << shutdown << " s: " << killed
            << " killed, " << old_files << " files old, " << new_files << " files new, "
            << dir.files_starting("settings.txt.").size() + dir.files_starting("keybinds.txt.").size() +
                   dir.files_starting("topscore.txt.").size()
            << " temporaries left\n";
}

}  // namespace
