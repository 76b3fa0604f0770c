// "settings.txt" and the settings behind it: what start-up takes over from the file
// (all six numbers or nothing), how the window and renderer come up with them, the
// switches and accessors, and the exact text written back at shutdown.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine_internal.h"
#include "engine/input/controller.h"
#include "tests/support/harness.h"

namespace {

// Brings the engine up in a fresh run directory on demand and down again, so that a
// test can look at the file that shutdown writes.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    dir_ = vt::make_run_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (up_) engine_release_all();
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
    vt::remove_tree(dir_);
  }

  // Starts the engine with "settings.txt" holding `content` (none: no file).
  void start(const char* content) {
    if (content) vt::write_file("settings.txt", content);
    engine_init("Vorlath test");
    up_ = true;
  }
  // Everything shutdown does but ending the process; returns the file it wrote.
  std::string stop() {
    engine_release_all();
    up_ = false;
    return vt::read_file("settings.txt");
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  static bool window_is_fullscreen() {
    return (SDL_GetWindowFlags(engine.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  static int window_width() {
    int w = 0;
    SDL_GetWindowSize(engine.window, &w, nullptr);
    return w;
  }
  static int window_height() {
    int h = 0;
    SDL_GetWindowSize(engine.window, nullptr, &h);
    return h;
  }

 private:
  std::string dir_, old_cwd_;
  bool up_ = false;
};

struct FileCase {
  const char* name;
  const char* content;  // none: no file at all
  bool fullscreen;
  int width, height;    // of the window; not checked when fullscreen
  bool vsync, mute;
  double volume;
  const char* written;  // the whole file after shutdown
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class SettingsFileTest : public SettingsTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTest, StartUpTakesTheFileOverAndShutdownWritesItBack) {
  const FileCase& c = GetParam();
  start(c.content);

  EXPECT_EQ(engine_is_fullscreen(), c.fullscreen);
  EXPECT_EQ(window_is_fullscreen(), c.fullscreen);
  if (!c.fullscreen) {
    EXPECT_EQ(window_width(), c.width);
    EXPECT_EQ(window_height(), c.height);
  }
  EXPECT_EQ(engine_is_vsync(), c.vsync);
  EXPECT_EQ(engine_get_mute_while_away(), c.mute);
  EXPECT_DOUBLE_EQ(engine_get_master_volume(), c.volume);

  EXPECT_EQ(stop(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        FileCase{"NoFile", nullptr, false, 1280, 720, false, true, 1.0, "0 1280 720 0 1 1.000000"},
        // Fullscreen is saved as 1280 by 720, whatever the file or the desktop said.
        FileCase{"FullscreenVsyncNoMuteHalfVolume", "1 800 600 1 0 0.5", true, 0, 0, true, false,
                 0.5, "1 1280 720 1 0 0.500000"},
        FileCase{"WindowedSizeIsKept", "0 800 600 0 1 1", false, 800, 600, false, true, 1.0,
                 "0 800 600 0 1 1.000000"},
        // Five numbers: nothing is taken over, not even the five.
        FileCase{"FiveNumbers", "1 800 600 1 0", false, 1280, 720, false, true, 1.0,
                 "0 1280 720 0 1 1.000000"},
        // Only the width is cut to 16 bits: 65536 + 1280 gives 1280.
        FileCase{"WidthAbove65535", "0 66816 600 0 1 1", false, 1280, 600, false, true, 1.0,
                 "0 1280 600 0 1 1.000000"},
        // No range is enforced on the volume, and any non-zero flag is true.
        FileCase{"VolumeAboveOne", "0 1280 720 0 1 1.5", false, 1280, 720, false, true, 1.5,
                 "0 1280 720 0 1 1.500000"},
        FileCase{"NegativeVolumeAndFlags", "0 1280 720 0 -3 -0.25", false, 1280, 720, false,
                 true, -0.25, "0 1280 720 0 1 -0.250000"},
        // The volume goes through a float both ways: 0.1 is read as the float nearest it.
        FileCase{"VolumeIsAFloat", "0 1280 720 0 1 0.1", false, 1280, 720, false, true,
                 double(0.1f), "0 1280 720 0 1 0.100000"},
        // A size no window can have falls back to 1280 by 720 as a whole.
        FileCase{"SideBeyondTheLimit", "0 20000 600 0 0 0.5", false, 1280, 720, false, false, 0.5,
                 "0 1280 720 0 0 0.500000"},
        FileCase{"SideOfZero", "0 1024 65536 0 0 0.5", false, 1280, 720, false, false, 0.5,
                 "0 1280 720 0 0 0.500000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The six fields as the earlier build reads them: one scan of six values.
int scan_as_before(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return -1;
  int fullscreen = 0, width = 0, height = 0, vsync = 0, mute = 0;
  float volume = 0;
  int n = fscanf(file, "%d %d %d %d %d %f", &fullscreen, &width, &height, &vsync, &mute, &volume);
  fclose(file);
  return n;
}

TEST_F(SettingsTest, ControllerVibrationFollowsTheSixFieldsWhereEarlierReadersNeverLook) {
  start("0 800 600 0 1 0.5");
  EXPECT_TRUE(controller_vibration()) << "an earlier file: on";
  controller_set_vibration(false);
  const std::string off = stop();
  EXPECT_EQ(off, "0 800 600 0 1 0.500000\ncontroller_vibration 0");
  EXPECT_EQ(scan_as_before("settings.txt"), 6) << "the earlier build reads its six";

  start(nullptr);  // the file just written
  EXPECT_FALSE(controller_vibration());
  EXPECT_EQ(window_width(), 800);
  controller_set_vibration(true);
  EXPECT_EQ(stop(), "0 800 600 0 1 0.500000") << "on, the file is as before";

  // A later word this build does not know is left alone.
  start("0 800 600 0 1 0.5\nsomething_else 0");
  EXPECT_TRUE(controller_vibration());
  stop();
}

// The steps of the reader that came with the vibration switch: the six fields, then one
// word and number, taken only when the word is its own. What it would set.
struct VibrationReader {
  int fields = 0;
  float volume = 0;
  bool vibration = true;
};
VibrationReader read_as_with_vibration(const char* path) {
  VibrationReader r;
  FILE* file = fopen(path, "r");
  if (!file) return r;
  int fullscreen = 0, width = 0, height = 0, vsync = 0, mute = 0;
  r.fields = fscanf(file, "%d %d %d %d %d %f", &fullscreen, &width, &height, &vsync, &mute,
                    &r.volume);
  if (r.fields == 6) {
    char word[32] = {};
    int vibration = 1;
    if (fscanf(file, " %31s %d", word, &vibration) == 2 &&
        strcmp(word, "controller_vibration") == 0)
      r.vibration = vibration != 0;
  }
  fclose(file);
  return r;
}

TEST_F(SettingsTest, MusicAndEffectsVolumesFollowWhereBothEarlierReadersNeverLook) {
  struct Case {
    const char* what;
    bool vibration;
    double music, effects;
    const char* written;
  };
  const std::vector<Case> cases = {
      {"both volumes, vibration on", true, 0.25, 0.75,
       "0 800 600 0 1 0.500000\nmusic_volume 0.250000\neffects_volume 0.750000"},
      {"both volumes, vibration off", false, 0.25, 0.75,
       "0 800 600 0 1 0.500000\ncontroller_vibration 0\nmusic_volume 0.250000"
       "\neffects_volume 0.750000"},
      {"music only", true, 0, 1, "0 800 600 0 1 0.500000\nmusic_volume 0.000000"},
      {"full volumes: the file as before", true, 1, 1, "0 800 600 0 1 0.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start("0 800 600 0 1 0.5");
    controller_set_vibration(c.vibration);
    audio_group_set_volume(audio_group_music(), c.music);
    audio_group_set_volume(audio_group_effects(), c.effects);
    EXPECT_EQ(stop(), c.written);

    // The build before the vibration switch reads its six fields.
    EXPECT_EQ(scan_as_before("settings.txt"), 6);
    // The build with the switch reads its six and the switch as it was written.
    VibrationReader earlier = read_as_with_vibration("settings.txt");
    EXPECT_EQ(earlier.fields, 6);
    EXPECT_EQ(earlier.volume, 0.5f);
    EXPECT_EQ(earlier.vibration, c.vibration);

    start(nullptr);  // this build reads everything back
    EXPECT_EQ(controller_vibration(), c.vibration);
    EXPECT_EQ(audio_group_volume(audio_group_music()), c.music);
    EXPECT_EQ(audio_group_volume(audio_group_effects()), c.effects);
    EXPECT_EQ(window_width(), 800);
    stop();
  }
}

TEST_F(SettingsTest, EarlierFilesReadWithBothNewVolumesAtFull) {
  for (const char* earlier : {"0 800 600 0 1 0.5", "0 800 600 0 1 0.5\ncontroller_vibration 0",
                              "0 800 600 0 1 0.5\ncontroller_vibration 1\n"}) {
    SCOPED_TRACE(earlier);
    start(earlier);
    EXPECT_EQ(audio_group_volume(audio_group_music()), 1.0);
    EXPECT_EQ(audio_group_volume(audio_group_effects()), 1.0);
    EXPECT_EQ(engine_get_master_volume(), 0.5);
    stop();
  }
  // A volume that does not convert ends the later settings; what came before stays.
  start("0 800 600 0 1 0.5\ncontroller_vibration 0\nmusic_volume x\neffects_volume 0.5");
  EXPECT_FALSE(controller_vibration());
  EXPECT_EQ(audio_group_volume(audio_group_music()), 1.0);
  EXPECT_EQ(audio_group_volume(audio_group_effects()), 1.0);
  stop();
}

TEST_F(SettingsTest, TheSizeWrittenIsTheWindowsSizeAtShutdown) {
  start("0 800 600 0 1 1");
  SDL_SetWindowSize(engine.window, 1000, 500);
  EXPECT_EQ(stop(), "0 1000 500 0 1 1.000000");
}

TEST_F(SettingsTest, ChangesMadeWhileRunningReachTheFile) {
  start(nullptr);
  engine_set_fullscreen(true);
  engine_set_vsync(true);
  engine_set_mute_while_away(false);
  engine_set_master_volume(0.25);
  EXPECT_EQ(stop(), "1 1280 720 1 0 0.250000");
}

TEST_F(SettingsTest, FullscreenSwitchesTheWindowAndSettingTheSameStateDoesNothing) {
  start(nullptr);
  engine_toggle_fullscreen();
  EXPECT_TRUE(engine_is_fullscreen());
  EXPECT_TRUE(window_is_fullscreen());

  engine_set_fullscreen(true);
  EXPECT_TRUE(engine_is_fullscreen()) << "already fullscreen: not toggled back";
  EXPECT_TRUE(window_is_fullscreen());

  engine_set_fullscreen(false);
  EXPECT_FALSE(engine_is_fullscreen());
  EXPECT_FALSE(window_is_fullscreen());
}

// The renderer's own flags cannot tell (SDL's software renderer reports v-sync either
// way); what matters is that there is a working renderer again after each switch.
TEST_F(SettingsTest, VsyncSwitchesRecreateAWorkingRenderer) {
  start(nullptr);
  engine_toggle_vsync();
  EXPECT_TRUE(engine_is_vsync());
  engine_set_vsync(true);
  EXPECT_TRUE(engine_is_vsync()) << "already on: not toggled back";
  engine_set_vsync(false);
  EXPECT_FALSE(engine_is_vsync());

  ASSERT_NE(engine.renderer, nullptr);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(engine.renderer, &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND) << "the new renderer blends like the first";
  SDL_SetRenderDrawColor(engine.renderer, 0, 255, 0, 255);
  SDL_RenderClear(engine.renderer);
  uint8_t rgba[4] = {};
  SDL_Rect one{5, 5, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(engine.renderer, &one, SDL_PIXELFORMAT_RGBA32, rgba, 4), 0);
  EXPECT_EQ(rgba[1], 255);
}

TEST_F(SettingsTest, RewritingLeavesNoTemporaryFileAndKeepsTheOldOneIfItCannotWrite) {
  start("0 800 600 0 1 0.75");
  EXPECT_EQ(stop(), "0 800 600 0 1 0.750000");
  for (const std::string& name : files())
    EXPECT_TRUE(name == "settings.txt" || name.find("settings") == std::string::npos) << name;

  // A directory where the file should be: nothing can replace it, and nothing is left.
  ASSERT_EQ(std::remove("settings.txt"), 0);
  std::filesystem::create_directory("settings.txt");
  start(nullptr);
  stop();
  EXPECT_TRUE(std::filesystem::is_directory("settings.txt"));
  for (const std::string& name : files())
    EXPECT_TRUE(name == "settings.txt" || name.find("settings") == std::string::npos) << name;
}

}  // namespace
