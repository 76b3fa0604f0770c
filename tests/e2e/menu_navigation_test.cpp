// The pause menu without a mouse, in the real game in a real X window: first with keys
// alone (arrows, Enter, Escape), then with a controller alone (d-pad, A, B) that SDL
// reports as a PlayStation one. Each walks to Audio Options and lowers the volume, to
// Video Options and flips a switch, and re-binds the FPS readout in the key bind editor,
// then backs out; the saved files hold exactly what changed. The controller's run also
// sees the key bind list name its buttons as printed on it, and the game's rumble reach
// it when the countdown runs out.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/support/boxes.h"
#include "tests/support/e2e_views.h"
#include "tests/support/keybinds_defaults.h"
#include "tests/support/xsession.h"

namespace {

constexpr double kPatience = 20;

using vt::eventually;
using vt::menu_shown;
using vt::Picture;
using vt::readout_pixels;

// Keys, one at a time, each handled and drawn before the next.
void keys(const vt::GameWindow& game, const std::string& keysym, int times = 1) {
  for (int i = 0; i < times; ++i) {
    game.key(keysym);
    EXPECT_TRUE(game.settle()) << keysym;
  }
}

// The counted part of the key-binds file with the FPS readout on `fps_codes`.
std::string counted_part(const std::string& fps_codes) {
  return "10\n10 Pause Menu 27 0 0\n20 Scroll Down Keybinds 0 0 -1\n"
         "18 Scroll Up Keybinds 0 0 1\n18 Toggle FPS Display " +
         fps_codes + "\n16 Skip Logo Screen 27 0 0" VT_POINTER_BINDINGS;
}

TEST(MenuNavigationE2E, KeysAloneReachEveryPageAndTheFilesKeepWhatChanged) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 400 0 1 1.000000");
  {
    vt::GameWindow game(x, dir);
    ASSERT_TRUE(game.wait_for_window());
    keys(game, "Escape");  // skips the splash
    ASSERT_TRUE(eventually(game, kPatience, [](const Picture& p) { return !menu_shown(p); }));
    keys(game, "Escape");
    ASSERT_TRUE(eventually(game, kPatience, menu_shown)) << "Escape opens the menu";

    // Resume has the focus: two steps down is Audio Options; the volume is the page's
    // second item, five steps left of 100% is 75%; Escape backs out to the menu.
    keys(game, "Down", 2);
    keys(game, "Return");
    keys(game, "Down");
    keys(game, "Left", 5);
    keys(game, "Escape");

    // Back on the menu the focus is on Audio Options: one up is Video Options, whose
    // first item is the fullscreen switch.
    keys(game, "Up");
    keys(game, "Return");
    keys(game, "Return");
    for (int i = 0; i < kPatience * 10 && game.width() != 800; ++i) usleep(100'000);
    EXPECT_EQ(game.width(), 800) << "the switch made the window fullscreen";
    keys(game, "Escape");

    // Two down from Video Options is Edit Key Binds; its fourth row is the FPS readout's.
    // Enter starts the capture, F is captured (and moves nothing), then out of both levels.
    keys(game, "Down", 2);
    keys(game, "Return");
    keys(game, "Down", 3);
    keys(game, "Return");
    keys(game, "f");
    keys(game, "Escape");
    ASSERT_TRUE(menu_shown(game.snapshot())) << "one level only: the menu is still open";
    keys(game, "Escape");
    EXPECT_TRUE(eventually(game, kPatience, [](const Picture& p) { return !menu_shown(p); }));

    keys(game, "f");
    EXPECT_TRUE(
        eventually(game, kPatience, [](const Picture& p) { return readout_pixels(p) > 20; }))
        << "F shows the FPS readout";
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "1 1280 720 0 1 0.750000");
  EXPECT_EQ(vt::read_file(dir + "/keybinds.txt"),
            counted_part("102 0 0") + vt::kDefaultControllerPart + vt::kDefaultMenuPart);
  vt::remove_tree(dir);
}

// Appends command lines for the stand-in controller (virtual_pad_shim.cpp).
class PadScript {
 public:
  explicit PadScript(std::string path) : path_(std::move(path)) { vt::write_file(path_, ""); }
  const std::string& path() const { return path_; }
  void send(const std::string& line) const {
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::string text = line + "\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  // A short press of a button (a held one would repeat in the menu), handled by the
  // game before the next one.
  void press(const vt::GameWindow& game, int button, int times = 1) const {
    for (int i = 0; i < times; ++i) {
      send("tap " + std::to_string(button));
      EXPECT_TRUE(game.settle());
    }
  }

 private:
  std::string path_;
};

// SDL's controller buttons.
constexpr int kA = 0, kB = 1, kY = 3, kStart = 6, kUp = 11, kDown = 12, kLeft = 13;

bool has_line(const std::string& path, const std::string& line) {
  const std::string text = "\n" + vt::read_file(path);
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(MenuNavigationE2E, APlayStationControllerAloneWalksTheMenuSeesItsNamesAndRumbles) {
  vt::XSession x;
  ASSERT_TRUE(x.ok());
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 360 0 1 1.000000");
  const std::string texts = dir + "/texts", rumbles = dir + "/rumbles";
  PadScript pad(dir + "/pad-script");
  pad.send("attach playstation");
  const char* asan = getenv("ASAN_OPTIONS");
  {
    vt::GameWindow game(x, dir,
                        {std::string("LD_PRELOAD=") + VORLATH_PAD_SHIM,
                         "VORLATH_PAD_SCRIPT=" + pad.path(), "VORLATH_TEXT_LOG=" + texts,
                         "VORLATH_PAD_RUMBLE_LOG=" + rumbles,
                         "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1",
                         std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                             ":verify_asan_link_order=0"});
    ASSERT_TRUE(game.wait_for_window());
    game.key("Escape");  // skips the splash
    ASSERT_TRUE(
        eventually(game, kPatience, [](const Picture& q) { return vt::box_pixels(q) > 0; }));

    // Level 1's countdown runs out after five seconds: a long, strong rumble.
    for (int i = 0; i < kPatience * 10 && !vt::file_exists(rumbles); ++i) usleep(100'000);
    EXPECT_TRUE(has_line(rumbles, "rumble 52428 52428")) << vt::read_file(rumbles);

    // Start opens the menu with the focus on Resume. D-pad down twice: Audio Options; A;
    // the volume; five steps left.
    pad.press(game, kStart);
    ASSERT_TRUE(eventually(game, kPatience, menu_shown)) << "Start opens the menu";
    pad.press(game, kDown, 2);
    pad.press(game, kA);
    pad.press(game, kDown);
    pad.press(game, kLeft, 5);
    pad.press(game, kB);

    // Video Options: the vibration switch is its third item.
    pad.press(game, kUp);
    pad.press(game, kA);
    pad.press(game, kDown, 2);
    pad.press(game, kA);
    EXPECT_TRUE(has_line(texts, "Enable Controller Vibration")) << "the switch flipped";
    pad.press(game, kB);

    // Edit Key Binds names the buttons as printed on a PlayStation controller.
    pad.press(game, kDown, 2);
    pad.press(game, kA);
    EXPECT_TRUE(has_line(texts, "Escape, Options")) << "the pause key's row";
    EXPECT_TRUE(has_line(texts, "Return, Cross")) << "Menu Select's row";
    EXPECT_FALSE(has_line(texts, "Escape, Start"));

    // The FPS readout's row, A starts the capture, Triangle (SDL's Y) is captured.
    pad.press(game, kDown, 3);
    pad.press(game, kA);
    pad.press(game, kY);
    EXPECT_TRUE(has_line(texts, "P, Triangle")) << "the row names its new input";
    pad.press(game, kB);
    ASSERT_TRUE(menu_shown(game.snapshot())) << "B backs out one level only";
    pad.press(game, kB);
    EXPECT_TRUE(eventually(game, kPatience, [](const Picture& p) { return !menu_shown(p); }));

    pad.press(game, kY);
    EXPECT_TRUE(
        eventually(game, kPatience, [](const Picture& p) { return readout_pixels(p) > 20; }))
        << "Triangle shows the FPS readout";
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"),
            "0 640 360 0 1 0.750000\ncontroller_vibration 0");
  const std::string keybinds = vt::read_file(dir + "/keybinds.txt");
  EXPECT_EQ(keybinds.substr(0, counted_part("112 0 0").size()), counted_part("112 0 0"));
  EXPECT_NE(keybinds.find("\n18 Toggle FPS Display y"), std::string::npos)
      << "the file keeps SDL's name of the button";
  EXPECT_NE(keybinds.find(vt::kDefaultMenuPart), std::string::npos);
  vt::remove_tree(dir);
}

}  // namespace
