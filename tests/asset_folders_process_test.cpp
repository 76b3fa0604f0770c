// Where the engine finds its files and how it says when it cannot: the program's folder and
// the player's folder, assets found beside the program when the working directory lacks
// them (a game started from anywhere), and fatal stops that print their message on stderr,
// naming the file and the folders searched, where no box can show it (SDL's dummy driver).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "tests/support/audio_support.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"
#include "tools/ogg_encode.h"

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

// Every asset a game names is looked for the same way: an image, the sheet description
// beside it, a sound and a stream, all missing from the working folder and lying beside
// the program, are found there under the names they were asked by.
TEST_F(BesideTheProgram, EveryKindOfAssetIsFoundBesideTheProgram) {
  const std::string stem = "beside-" + std::to_string(getpid());
  const std::string folder = engine_program_folder();
  struct Removed {  // the files beside the program go, whatever the test's outcome
    std::vector<std::string> paths;
    ~Removed() {
      for (const std::string& path : paths) fs::remove(path);
    }
  } beside;
  for (const char* extension : {".png", ".sheet", ".snd", ".ogg"})
    beside.paths.push_back(folder + stem + extension);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(IMG_SavePNG(surface, beside.paths[0].c_str()), 0);
  SDL_FreeSurface(surface);
  vt::write_file(beside.paths[1], "sheet 2\nleft 0 0 2 2\nright 2 0 2 2\n");
  vt::write_file(beside.paths[2], std::string("2\n8000\nM\xC0\x00\x40\x00", 13));
  const std::vector<float> tone(4800, 0.25f);
  ASSERT_TRUE(ogg_encode::write(beside.paths[3], ogg_encode::vorbis(tone, {}, 48000, 0.3f)));

  Texture* picture = texture_from_image((stem + ".png").c_str());
  ASSERT_NE(picture, nullptr);
  Sheet* sheet = sheet_load(picture, (stem + ".sheet").c_str());
  ASSERT_NE(sheet, nullptr) << sheet_error();
  EXPECT_EQ(sheet_find(sheet, "right"), 1);
  Sound* sound = vt::load_and_wait((stem + ".snd").c_str());
  ASSERT_NE(sound->left, nullptr);
  EXPECT_EQ(sound->left[0], 0.5f);
  Sound* stream = sound_stream((stem + ".ogg").c_str(), false, 0, 0);
  for (int waited = 0; waited < 10000 && !stream->loaded; ++waited) SDL_Delay(1);
  EXPECT_NE(stream->left, nullptr) << "the stream found its file";
  EXPECT_EQ(stream->rate, 48000u);
}

// A FIFO (or a folder) named like an asset is not read: every kind of asset refuses it at
// once with one line on stderr naming it, where an open of it would wait for a writer
// for ever. Should an open block all the same, a writer comes after 20 s, so that the test
// fails instead of hanging.
TEST_F(BesideTheProgram, AnythingButARegularFileIsRefusedAtOnceWithOneLine) {
  const std::vector<std::string> names = {"walker.png", "walker.sheet", "burst.snd", "music.ogg"};
  for (const std::string& name : names) ASSERT_EQ(mkfifo(name.c_str(), 0600), 0) << name;
  ASSERT_TRUE(fs::create_directory("level.sheet"));
  std::atomic<bool> finished{false};
  std::thread writer([&] {
    for (int waited = 0; waited < 20000 && !finished; ++waited) SDL_Delay(1);
    if (finished) return;
    for (const std::string& name : names) {
      int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);  // only if a reader waits in open
      if (fd >= 0) close(fd);
    }
  });
  Texture* picture = texture_from_pixels(4, 4, std::vector<uint32_t>(16).data(), 1);
  struct Said {
    std::string what, text;
  };
  std::vector<Said> said;
  auto capture = [&](const std::string& what, const std::function<void()>& call) {
    testing::internal::CaptureStderr();
    call();
    said.push_back({what, testing::internal::GetCapturedStderr()});
  };
  capture("walker.png", [&] { EXPECT_EQ(texture_from_image("walker.png"), nullptr); });
  capture("walker.sheet", [&] {
    EXPECT_EQ(sheet_load(picture, "walker.sheet"), nullptr);
    EXPECT_STREQ(sheet_error(), "sheet description: walker.sheet is not a regular file");
  });
  capture("level.sheet", [&] { EXPECT_EQ(sheet_load(picture, "level.sheet"), nullptr); });
  capture("burst.snd", [&] { EXPECT_EQ(vt::load_and_wait("burst.snd")->left, nullptr); });
  capture("music.ogg", [&] {
    Sound* stream = sound_stream("music.ogg", true, 0, 0);
    for (int waited = 0; waited < 30000 && !stream->loaded; ++waited) SDL_Delay(1);
    EXPECT_EQ(stream->left, nullptr);
  });
  finished = true;
  writer.join();
  for (const Said& s : said) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(std::count(s.text.begin(), s.text.end(), '\n'), 1) << s.text;
    EXPECT_NE(s.text.find(s.what + " not read: it is not a regular file"), std::string::npos)
        << s.text;
  }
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

// A FIFO named like the font in the folder the game starts in is refused at once, named
// on stderr, and the game stops as without a font, instead of waiting in the font's open
// for a writer that never comes.
TEST(AssetFoldersProcess, AFifoNamedLikeTheFontEndsTheStartAtOnce) {
  const std::string play = real(vt::make_temp_dir());
  ASSERT_EQ(mkfifo((play + "/seguisym.ttf").c_str(), 0600), 0);
  vt::GameRun run = vt::run_program({VORLATH_BINARY}, play, 60,
                                   {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
  EXPECT_FALSE(run.timed_out) << vt::describe(run);
  EXPECT_EQ(run.exit_code, 256 - 5) << vt::describe(run);
  EXPECT_NE(run.output.find("asset seguisym.ttf not read: it is not a regular file"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Could not load font \"seguisym.ttf\""), std::string::npos)
      << run.output;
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
