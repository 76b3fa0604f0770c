// The settings file through the real program: whatever "settings.txt" holds, the game
// starts, runs and writes a valid file back when asked to quit; and the one start-up
// failure a player can cause by hand, a missing font, ends it with the right status.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/process.h"

// The volumes here stay within 0 to 1: the game's pause menu brings the volume read from
// the file into that range when it is built (the engine alone keeps any value, which
// the in-process settings tests show).

namespace {

// Seconds the game runs before it is asked to quit, and the most a run may take.
constexpr double kQuitAfter = 1.0;
constexpr double kTimeout = 60;

constexpr const char* kDefaults = "0 1280 720 0 1 1.000000";

using vt::describe;
using vt::RunDir;

// The written file must read back through the game's own format, all six fields, with a
// window size a window can have.
void expect_readable_settings(const std::string& text) {
  int fullscreen, width, height, vsync, mute;
  float volume;
  ASSERT_EQ(sscanf(text.c_str(), "%d %d %d %d %d %f", &fullscreen, &width, &height, &vsync,
                   &mute, &volume),
            6)
      << text;
  EXPECT_TRUE(fullscreen == 0 || fullscreen == 1) << text;
  EXPECT_TRUE(vsync == 0 || vsync == 1) << text;
  EXPECT_TRUE(mute == 0 || mute == 1) << text;
  EXPECT_GT(width, 0) << text;
  EXPECT_LE(width, 16384) << text;
  EXPECT_GT(height, 0) << text;
  EXPECT_LE(height, 16384) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "no line break after the numbers";
}

struct SettingsCase {
  const char* name;
  std::string content;   // what "settings.txt" holds before the run
  const char* expected;  // exactly what it holds after, or null: any valid file
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class SettingsThroughGame : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsThroughGame, StartsRunsAndWritesAValidFileBack) {
  const SettingsCase& c = GetParam();
  RunDir dir;
  vt::write_file(dir.file("settings.txt"), c.content);

  vt::GameRun run = vt::run_game(dir.path, kQuitAfter, kTimeout);

  ASSERT_EQ(run.signal, 0) << describe(run);
  ASSERT_FALSE(run.timed_out) << describe(run);
  ASSERT_EQ(run.exit_code, 0) << describe(run);
  std::string written = vt::read_file(dir.file("settings.txt"));
  expect_readable_settings(written);
  if (c.expected) {
    EXPECT_EQ(written, c.expected);
  }
}

std::string garbage() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
  return std::string("\x89PNG\r\n\x1a\n\0\0", 10) + bytes;
}

INSTANTIATE_TEST_SUITE_P(
    BadAndGoodFiles, SettingsThroughGame,
    ::testing::Values(
        // The file's values are taken over and the size written is the window's.
        SettingsCase{"Windowed", "0 1024 600 0 0 0.25", "0 1024 600 0 0 0.250000"},
        // Fullscreen: the file is rewritten with 1280 by 720 whatever it held.
        SettingsCase{"Fullscreen", "1 800 600 1 0 0.5", "1 1280 720 1 0 0.500000"},
        // 65536 + 1280 is cut to its low 16 bits: a window 1280 wide.
        SettingsCase{"WidthCutTo16Bits", "0 66816 600 0 1 1", "0 1280 600 0 1 1.000000"},
        // With fewer than six numbers nothing is taken over, not even the first five.
        SettingsCase{"FiveNumbers", "1 800 600 1 0", kDefaults},
        SettingsCase{"OneNumber", "1", kDefaults},
        SettingsCase{"TextInsteadOfNumbers", "yes wide tall no yes loud", kDefaults},
        SettingsCase{"TextHalfway", "1 800 six 1 0 0.5", kDefaults},
        SettingsCase{"EmptyFile", "", kDefaults},
        SettingsCase{"OnlyWhiteSpace", " \n\t\n", kDefaults},
        SettingsCase{"BinaryGarbage", garbage(), kDefaults},
        // -800 becomes 64736 after the cut: no window can be that wide, so the game falls
        // back to 1280 by 720; the other values are taken over as read.
        SettingsCase{"NegativeSize", "0 -800 -600 0 1 0.5", "0 1280 720 0 1 0.500000"},
        SettingsCase{"NegativeFlagsAreTrue", "0 1280 720 -1 -7 0.5", "0 1280 720 1 1 0.500000"},
        // A side of 0 cannot be created either.
        SettingsCase{"ZeroSize", "0 0 0 0 1 1", kDefaults},
        // Too large for an int or beyond SDL's limit: still a window, still a valid file.
        SettingsCase{"HugeNumbers", "0 99999999999999999999 99999999999 0 1 1", nullptr},
        SettingsCase{"SizeBeyondWindowLimit", "0 20000 720 0 1 1", kDefaults}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsThroughGameTest, NoFileGivesTheDefaultsExactly) {
  RunDir dir;
  ASSERT_FALSE(vt::file_exists(dir.file("settings.txt")));

  vt::GameRun run = vt::run_game(dir.path, kQuitAfter, kTimeout);

  ASSERT_EQ(run.exit_code, 0) << describe(run);
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), kDefaults);
}

TEST(StartupFailureTest, MissingFontEndsWithStatusMinusFiveAndKeepsTheSettings) {
  RunDir dir;
  ASSERT_EQ(std::remove(dir.file("seguisym.ttf").c_str()), 0);
  vt::write_file(dir.file("settings.txt"), "0 1000 500 0 1 0.75");
  // The built game finds its font beside itself: a copy stands where there is none.
  const std::string program = vt::make_temp_dir();
  std::filesystem::copy_file(VORLATH_BINARY, program + "/vorlath");

  // No quit request: the program must end by itself.
  vt::GameRun run = vt::run_program({program + "/vorlath"}, dir.path, kTimeout,
                                    {"SDL_VIDEODRIVER=dummy", "DISPLAY="});
  vt::remove_tree(program);

  ASSERT_FALSE(run.timed_out) << describe(run);
  EXPECT_EQ(run.signal, 0) << describe(run);
  EXPECT_EQ(run.exit_code, 251) << "-5 as an exit status\n" << describe(run);
  // A fatal error saves nothing: the old file is untouched.
  EXPECT_EQ(vt::read_file(dir.file("settings.txt")), "0 1000 500 0 1 0.75");
}

}  // namespace
