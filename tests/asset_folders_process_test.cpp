// Where the engine finds its files and how it says when it cannot: the program's folder and
// the player's folder, assets found beside the program when the working directory lacks
// them (a game started from anywhere), and fatal stops that print their message on stderr,
// naming the file and the folders searched, where no box can show it (SDL's dummy driver).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// The real path of a folder, as the program sees its working directory and its own place.
std::string real(const std::string& path) { return fs::canonical(path).string(); }

TEST(EngineFolders, TheProgramsFolderAndThePlayersFolder) {
  const std::string program = engine_program_folder();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), '/');
  EXPECT_TRUE(vt::file_exists(program + "asset_folders_process_test")) << "this very program";
  char* path = engine_program_path("ship.png");
  EXPECT_EQ(std::string(path), program + "ship.png");
  free(path);

  // The player's folder lies under XDG_DATA_HOME and is made on request.
  const std::string home = real(vt::make_temp_dir());
  const char* old_home = getenv("XDG_DATA_HOME");
  const std::string kept = old_home ? old_home : "";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  EXPECT_EQ(std::string(engine_player_folder("Morvane", "Vorlath")), home + "/Morvane/Vorlath/");
  EXPECT_TRUE(fs::is_directory(home + "/Morvane/Vorlath"));
  EXPECT_EQ(std::string(engine_player_folder(nullptr, "Solo")), home + "/Solo/");
  EXPECT_EQ(std::string(engine_player_folder("Morvane", nullptr)), "");
  if (old_home) {
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  vt::remove_tree(home);
}

// An image missing from the working directory is found beside the program, under the
// name it was asked by; one that is in neither place is still none.
using BesideTheProgram = vt::EngineTest;
TEST_F(BesideTheProgram, AnImageMissingHereIsFoundBesideTheProgram) {
  const std::string name = "beside-" + std::to_string(getpid()) + ".png";
  const std::string beside = std::string(engine_program_folder()) + name;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(IMG_SavePNG(surface, beside.c_str()), 0);
  SDL_FreeSurface(surface);
  ASSERT_FALSE(vt::file_exists(dir() + "/" + name));

  Texture* texture = texture_from_image(name.c_str());
  fs::remove(beside);
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->lookup_key, name.c_str());
  EXPECT_DOUBLE_EQ(texture->aspect_ratio, 2.0);
  EXPECT_EQ(texture_from_image("nowhere.png"), nullptr);
}

// No display to show the box on: the message reaches stderr all the same.
void fatal_without_a_display() {
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  engine_fatal("Could not create window.", -2);
}

TEST(FatalStopDeathTest, TheMessageIsPrintedOnStderrToo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal_without_a_display(), ::testing::ExitedWithCode(254),
              "Fatal Engine Error: Could not create window\\.");
}

// The game started from an empty folder with no font beside it either: the message names
// the font and both folders searched, on stderr, and the status is that of a missing font.
TEST(AssetFoldersProcess, AMissingFontIsNamedWithEveryFolderSearched) {
  const std::string program = real(vt::make_temp_dir());
  const std::string play = real(vt::make_temp_dir());
  fs::copy_file(VORLATH_BINARY, program + "/vorlath");
  vt::GameRun run = vt::run_program({program + "/vorlath"}, play, 60,
                                   {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
  EXPECT_EQ(run.exit_code, 256 - 5) << vt::describe(run);
  EXPECT_NE(run.output.find("Could not load font \"seguisym.ttf\" from " + play + " or " +
                            program + "."),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(vt::file_exists(play + "/settings.txt")) << "nothing is saved after a fatal stop";
  vt::remove_tree(program);
  vt::remove_tree(play);
}

// The built game started from an empty folder finds its font beside itself, plays, and
// keeps the player's files in the folder it was started in, as always.
TEST(AssetFoldersProcess, TheGameStartedFromAnotherFolderFindsItsFontBesideItself) {
  const std::string play = vt::make_temp_dir();
  vt::GameRun run = vt::run_game(play, /*quit_after=*/1.0, /*timeout=*/60);
  EXPECT_EQ(run.exit_code, 0) << vt::describe(run);
  EXPECT_TRUE(vt::file_exists(play + "/settings.txt"));
  EXPECT_TRUE(vt::file_exists(play + "/topscore.txt"));
  EXPECT_FALSE(vt::file_exists(play + "/seguisym.ttf"));
  vt::remove_tree(play);
}

}  // namespace
