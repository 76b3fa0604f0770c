// The game's picture on the window, read back from the software renderer: a logical size
// in its three scaling modes (where the picture lies, that it is drawn scaled at the
// output's resolution, the bars), clicks, the mouse, sliders, text boxes and the camera
// in the logical picture, resizes and fullscreen; high-density screens (a stand-in screen
// with twice the window's pixels); the default and minimum window size a game gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

using vt::Rgba;

constexpr Rgba kNothing{0, 0, 0, 255};  // the cleared window (its surface has no alpha)
constexpr Rgba kBar{200, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr uint32_t kBarValue = 0xFF0000C8;  // kBar: red in the lowest byte

struct Rect {
  int x, y, w, h;
  friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

Rect picture() {
  Rect r{};
  engine_picture_rect(&r.x, &r.y, &r.w, &r.h);
  return r;
}

// A window of 1000 by 700; the logical size and the stand-in screen are undone after
// each test (they are the program's, and outlive an engine start).
class ViewportTest : public vt::EngineTest {
 protected:
  void before_init() override { vt::write_file("settings.txt", "0 1000 700 0 1 1.0"); }
  void TearDown() override {
    vt::EngineTest::TearDown();
    engine_set_logical_size(0, 0, SCALE_STRETCH, 0);
    engine_set_clear_colour(0);
    engine_set_default_window_size(0, 0);
    engine_set_minimum_window_size(0, 0);
    viewport_set_screen_seam(nullptr);
    engine_set_window_size_seam(nullptr);
  }
  // The pointer and the next press on a window point (in window units of a window whose
  // real size is window_w() by window_h()).
  void point(int x, int y) { move_mouse(at(x, window_w()), at(y, window_h())); }
  void press(int x, int y) { mouse_down(at(x, window_w()), at(y, window_h())); }
  static double at(int unit, int size) { return (unit + 0.5) / size; }

  Sprite* filled(double x, double y, double w, double h, Rgba c) {
    Sprite* s = sprite_create(nullptr, nullptr);
    sprite_set_rect(s, x, y, w, h);
    s->fill = Colour{c.r, c.g, c.b, c.a};
    return s;
  }
};

// ---- where the picture lies ---------------------------------------------------------

TEST_F(ViewportTest, WithoutALogicalSizeThePictureIsTheWholeWindowAsBefore) {
  frame();
  EXPECT_EQ(picture(), (Rect{0, 0, 1000, 700}));
  EXPECT_EQ(engine.frame_w, 1000);
  EXPECT_EQ(engine.frame_h, 700);
  EXPECT_DOUBLE_EQ(engine_height_per_width(), 0.7);
  EXPECT_DOUBLE_EQ(engine_pixel_density(), 1.0);
}

TEST_F(ViewportTest, EachModePlacesTheLogicalPictureInTheWindow) {
  struct Case {
    const char* what;
    uint8_t mode;
    int window_w, window_h;
    Rect expected;
  } cases[] = {
      {"stretch fills the window", SCALE_STRETCH, 1000, 700, {0, 0, 1000, 700}},
      {"letterbox: full width, bars above and below", SCALE_LETTERBOX, 1000, 700,
       {0, 68, 1000, 563}},
      {"letterbox: full height, bars beside", SCALE_LETTERBOX, 1000, 400, {144, 0, 711, 400}},
      {"whole steps: 3 times, centred", SCALE_INTEGER, 1000, 700, {20, 80, 960, 540}},
      {"whole steps: exactly 2 times, no bars", SCALE_INTEGER, 640, 360, {0, 0, 640, 360}},
      {"whole steps in a window too small: letterboxed", SCALE_INTEGER, 300, 200,
       {0, 15, 300, 169}},
      {"an unknown mode letterboxes", 9, 1000, 700, {0, 68, 1000, 563}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_set_logical_size(320, 180, c.mode, 0);
    set_window_size(c.window_w, c.window_h);
    frame();
    EXPECT_EQ(picture(), c.expected);
    EXPECT_EQ(engine.frame_w, 320) << "sprites are placed in logical pixels";
    EXPECT_EQ(engine.frame_h, 180);
    EXPECT_DOUBLE_EQ(engine_height_per_width(), 180.0 / 320.0);
  }
  int32_t w = 0, h = 0;
  uint8_t mode = 0;
  engine_get_logical_size(&w, &h, &mode);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  EXPECT_EQ(mode, SCALE_LETTERBOX);

  engine_set_logical_size(0, 180, SCALE_INTEGER, 0);  // no logical size: the window again
  frame();
  EXPECT_EQ(picture(), (Rect{0, 0, 1000, 700}));
  EXPECT_EQ(engine.frame_w, 1000);
}

TEST_F(ViewportTest, AFrameDrawnIntoATextureOfTheProgramsOwnKeepsTheWindowsSize) {
  // SDL reports a render target's size as the renderer's output; that is no density.
  SDL_Texture* target = SDL_CreateTexture(engine.renderer, SDL_PIXELFORMAT_RGBA8888,
                                          SDL_TEXTUREACCESS_TARGET, 1, 1);
  ASSERT_NE(target, nullptr);
  SDL_SetRenderTarget(engine.renderer, target);
  frame();
  SDL_SetRenderTarget(engine.renderer, nullptr);
  SDL_DestroyTexture(target);
  EXPECT_EQ(engine.frame_w, 1000);
  EXPECT_EQ(engine.frame_h, 700);
  EXPECT_DOUBLE_EQ(engine_pixel_density(), 1.0);
}

// ---- drawing ---------------------------------------------------------------------------

TEST_F(ViewportTest, WholeStepsDrawEveryLogicalPixelAsASquareOfOutputPixelsInsideBars) {
  engine_set_logical_size(320, 180, SCALE_INTEGER, kBarValue);
  filled(0, 0, 1, 1, kGreen);                      // the whole picture
  filled(1.0 / 320, 1.0 / 180, 1.0 / 320, 1.0 / 180, kBlue);  // logical pixel (1, 1)
  frame();
  // The picture is 960 by 540 at (20, 80): logical pixel (1, 1) is output (23..25, 83..85).
  for (int y = 83; y <= 85; ++y)
    for (int x = 23; x <= 25; ++x) EXPECT_EQ(pixel(x, y), kBlue) << x << "," << y;
  EXPECT_EQ(pixel(22, 83), kGreen);
  EXPECT_EQ(pixel(26, 86), kGreen);
  EXPECT_EQ(pixel(20, 80), kGreen);
  EXPECT_EQ(pixel(979, 619), kGreen);
  // The bars, on every side, and nothing of the picture spills onto them.
  EXPECT_EQ(pixel(19, 300), kBar);
  EXPECT_EQ(pixel(980, 300), kBar);
  EXPECT_EQ(pixel(500, 79), kBar);
  EXPECT_EQ(pixel(500, 620), kBar);
  EXPECT_EQ(pixel(0, 0), kBar);
  EXPECT_EQ(pixel(999, 699), kBar);

  engine_set_logical_size(320, 180, SCALE_INTEGER, 0);  // no bar colour: cleared black
  frame();
  EXPECT_EQ(pixel(19, 300), kNothing);
  EXPECT_EQ(pixel(20, 300), kGreen);
}

TEST_F(ViewportTest, SpritesReachingPastThePictureAreCutAtItsEdge) {
  engine_set_logical_size(320, 180, SCALE_LETTERBOX, kBarValue);
  filled(-0.5, -0.5, 2, 2, kGreen);
  frame();
  EXPECT_EQ(pixel(500, 67), kBar);  // the picture is 1000 by 563 at (0, 68)
  EXPECT_EQ(pixel(500, 68), kGreen);
  EXPECT_EQ(pixel(500, 630), kGreen);
  EXPECT_EQ(pixel(500, 631), kBar);
}

// ---- input in the logical picture --------------------------------------------------------

int bound_presses = 0;
void count_press(Binding*) { ++bound_presses; }
int sprite_clicks = 0;
void count_click(Sprite*) { ++sprite_clicks; }

TEST_F(ViewportTest, ClicksAndTheMouseWorkInThePictureAndTheBarsHitNothing) {
  engine_set_logical_size(320, 180, SCALE_INTEGER, kBarValue);  // 960 by 540 at (20, 80)
  Sprite* everything = filled(-1, -1, 3, 3, kGreen);  // reaches far onto the bars
  everything->on_click = count_click;
  everything->hover_enabled = true;
  everything->hover_fill = Colour{0, 0, 255, 255};
  bound_presses = sprite_clicks = 0;
  binding_register("Left Click", 0, 1, 0)->on_press = count_press;
  frame();

  point(20 + 480, 80 + 270);  // the middle of the picture
  frame();
  double x = 0, y = 0;
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.5, 1e-3);
  EXPECT_NEAR(y, 0.5, 1e-3);
  double wx = 1, wy = 1;
  camera_mouse_world(&wx, &wy);
  EXPECT_NEAR(wx, 0, 0.01) << "the camera's middle is the picture's";
  EXPECT_NEAR(wy, 0, 0.01);
  EXPECT_EQ(pixel(500, 350), kBlue) << "hovered";

  point(10, 350);  // on the left bar
  frame();
  engine_mouse_position(&x, &y);
  EXPECT_LT(x, 0);
  EXPECT_EQ(pixel(500, 350), kGreen) << "not hovered from the bars";

  press(10, 350);
  frame();
  EXPECT_EQ(sprite_clicks, 0) << "a click on the bars hits no sprite";
  EXPECT_EQ(bound_presses, 1) << "it reaches the bindings as a click no sprite took";

  press(21, 81);  // the picture's first output pixels
  frame();
  EXPECT_EQ(sprite_clicks, 1);
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 1.0 / 960, 1e-9);
  EXPECT_NEAR(y, 1.0 / 540, 1e-9);
}

// The picture is half-open, as its pixels are: its first column and row are in it, the
// first column and row past it are the bars', on all four sides, for clicks and hover.
TEST_F(ViewportTest, TheBarsBeginRightAfterThePicturesLastColumnAndRow) {
  set_window_size(700, 400);
  engine_set_logical_size(160, 90, SCALE_INTEGER, kBarValue);
  frame();
  ASSERT_EQ(picture(), (Rect{30, 20, 640, 360}));
  Sprite* everything = filled(0, 0, 1, 1, kGreen);  // the whole picture
  everything->on_click = count_click;
  everything->hover_enabled = true;
  everything->hover_fill = Colour{0, 0, 255, 255};

  struct Case {
    const char* edge;
    int x, y;
    bool hits;
  } cases[] = {
      {"left: the picture's first column", 30, 200, true},
      {"left: the bar's last column", 29, 200, false},
      {"right: the picture's last column", 669, 200, true},
      {"right: the bar's first column", 670, 200, false},
      {"top: the picture's first row", 350, 20, true},
      {"top: the bar's last row", 350, 19, false},
      {"bottom: the picture's last row", 350, 379, true},
      {"bottom: the bar's first row", 350, 380, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    sprite_clicks = 0;
    point(c.x, c.y);
    frame();
    EXPECT_EQ(pixel(350, 200), c.hits ? kBlue : kGreen) << "the hover look";
    press(c.x, c.y);
    frame();
    EXPECT_EQ(sprite_clicks, c.hits ? 1 : 0) << "the click";
  }
}

// The clear colour: transparent black unless set (the window as before); set, it fills
// the whole window without a logical size and only the picture with one, the bars keeping
// their own colour, or black when they have none.
TEST_F(ViewportTest, TheClearColourFillsThePictureAndLeavesTheBarsTheirs) {
  EXPECT_EQ(engine_get_clear_colour(), 0u);
  frame();
  EXPECT_EQ(pixel(500, 350), kNothing) << "transparent black by default";

  engine_set_clear_colour(colour_rgba(0, 0, 255, 255));
  EXPECT_EQ(engine_get_clear_colour(), 0xFFFF0000u);
  frame();
  EXPECT_EQ(pixel(0, 0), kBlue);
  EXPECT_EQ(pixel(999, 699), kBlue);

  struct Case {
    const char* name;
    uint32_t bars;
    Rgba bar_pixel;
  } cases[] = {{"coloured bars", kBarValue, kBar}, {"bars without a colour", 0, kNothing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_set_logical_size(320, 180, SCALE_INTEGER, c.bars);  // 960 by 540 at (20, 80)
    frame();
    EXPECT_EQ(pixel(20, 80), kBlue) << "the picture's first pixel";
    EXPECT_EQ(pixel(979, 619), kBlue) << "the picture's last pixel";
    EXPECT_EQ(pixel(19, 80), c.bar_pixel) << "left bar";
    EXPECT_EQ(pixel(500, 79), c.bar_pixel) << "top bar";
    EXPECT_EQ(pixel(980, 619), c.bar_pixel) << "right bar";
    EXPECT_EQ(pixel(500, 620), c.bar_pixel) << "bottom bar";
  }
  engine_set_clear_colour(0);
}

TEST_F(ViewportTest, SlidersAndTextBoxesFollowTheMouseInThePicture) {
  engine_set_logical_size(320, 180, SCALE_INTEGER, 0);  // 960 by 540 at (20, 80)
  Sprite* track = filled(0, 0.4, 1, 0.2, kGreen);
  Sprite* knob = filled(0, 0.4, 0.1, 0.2, kBlue);
  Slider* slider = slider_create(track, knob, false, false, false);
  slider->min = 0;
  slider->max = 1;
  slider_set_value(slider, 0);
  Sprite* field = filled(0, 0, 0.5, 0.2, kGreen);
  TextBox* box = textbox_create(field, false);
  frame();

  press(20 + 480, 80 + 270);  // the middle of the track
  frame();
  EXPECT_NEAR(slider->value, 0.5, 0.02);
  point(20 + 960 * 3 / 4, 80 + 270);
  frame();
  EXPECT_NEAR(slider->value, (0.75 - 0.05) / 0.9, 0.02);  // the knob's middle at the mouse
  mouse_up(at(20 + 960 * 3 / 4, window_w()), at(350, window_h()));
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);

  press(20 + 100, 80 + 50);  // on the text box
  frame();
  EXPECT_EQ(engine.active_text_box, box);
  press(5, 85);  // on the bar beside it: a click outside every sprite ends the editing
  frame();
  EXPECT_EQ(engine.active_text_box, nullptr);
}

// ---- resizes and fullscreen ---------------------------------------------------------------

TEST_F(ViewportTest, ThePictureFollowsResizesAndFullscreen) {
  engine_set_logical_size(320, 180, SCALE_INTEGER, kBarValue);
  filled(0, 0, 1, 1, kGreen);
  frame();
  set_window_size(700, 400);  // twice: 640 by 360 at (30, 20)
  frame();
  EXPECT_EQ(picture(), (Rect{30, 20, 640, 360}));
  EXPECT_EQ(pixel(29, 200), kBar);
  EXPECT_EQ(pixel(30, 200), kGreen);
  EXPECT_EQ(pixel(669, 379), kGreen);
  EXPECT_EQ(pixel(670, 379), kBar);

  // The largest whole step of the window as it is now, centred.
  auto expected = [&] {
    const int w = window_w(), h = window_h(), k = std::min(w / 320, h / 180);
    return Rect{(w - 320 * k) / 2, (h - 180 * k) / 2, 320 * k, 180 * k};
  };
  engine_set_fullscreen(true);
  frame();
  EXPECT_GE(window_w(), 700) << "the screen is larger than the window was";
  EXPECT_EQ(picture(), expected()) << "in a " << window_w() << " by " << window_h() << " screen";
  EXPECT_EQ(pixel(window_w() / 2, window_h() / 2), kGreen);
  engine_set_fullscreen(false);
  frame();
  EXPECT_EQ(picture(), expected());
}

TEST_F(ViewportTest, TheVsyncSwitchKeepsThePictureInPlace) {
  engine_set_logical_size(320, 180, SCALE_INTEGER, kBarValue);
  filled(0, 0, 1, 1, kGreen);
  frame();
  engine_toggle_vsync();  // a new renderer, scaled afresh
  frame();
  EXPECT_EQ(pixel(19, 300), kBar);
  EXPECT_EQ(pixel(20, 300), kGreen);
}

// ---- high-density screens -----------------------------------------------------------------

// A screen at 200 %: the window is 500 by 350 units and its output the real 1000 by 700
// pixels of the software renderer.
void half_window(SDL_Window*, int* w, int* h) {
  *w = 500;
  *h = 350;
}
void doubled_screen(int* window_w, int* window_h, int* output_w, int* output_h) {
  half_window(nullptr, window_w, window_h);
  *output_w = 1000;
  *output_h = 700;
}

class HighDensityTest : public ViewportTest {
 protected:
  void double_the_screen() {
    engine_set_window_size_seam(half_window);
    viewport_set_screen_seam(doubled_screen);
  }
};

TEST_F(HighDensityTest, DrawingUsesEveryOutputPixelAndTheMouseStaysInWindowFractions) {
  double_the_screen();
  Sprite* right = filled(0.5, 0.5, 0.5, 0.5, kGreen);
  right->on_click = count_click;
  sprite_clicks = 0;
  frame();
  EXPECT_DOUBLE_EQ(engine_pixel_density(), 2.0);
  EXPECT_EQ(engine.frame_w, 1000);
  EXPECT_EQ(engine.frame_h, 700);
  EXPECT_EQ(pixel(499, 349), kNothing);
  EXPECT_EQ(pixel(500, 350), kGreen);
  EXPECT_EQ(pixel(999, 699), kGreen);

  point(250, 175);  // window units: the middle of the window
  frame();
  double x = 0, y = 0;
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 0.5, 1e-2);
  EXPECT_NEAR(y, 0.5, 1e-2);
  press(240, 170);  // just up and left of the middle: beside the sprite
  frame();
  EXPECT_EQ(sprite_clicks, 0);
  press(260, 180);
  frame();
  EXPECT_EQ(sprite_clicks, 1);
}

TEST_F(HighDensityTest, TextIsRenderedAtTheDensity) {
  Texture* text = texture_from_text("Sharp", 0xFFFFFFFF);
  ASSERT_NE(text, nullptr);
  int32_t w1 = 0, h1 = 0;
  texture_get_size(text, &w1, &h1);
  double_the_screen();
  frame();
  int32_t w2 = 0, h2 = 0;
  texture_get_size(text, &w2, &h2);
  EXPECT_NEAR(h2, 2 * h1, 2) << "the same record, rendered at twice the size";
  EXPECT_NEAR(w2, 2 * w1, 4);
  EXPECT_DOUBLE_EQ(text->aspect_ratio, static_cast<double>(w2) / h2);
  EXPECT_EQ(texture_from_text("Sharp", 0xFFFFFFFF), text) << "still the cached texture";
  Texture* later = texture_from_text("Later", 0xFFFFFFFF);
  int32_t lw = 0, lh = 0;
  texture_get_size(later, &lw, &lh);
  EXPECT_NEAR(lh, h2, 1) << "new text too";

  viewport_set_screen_seam(nullptr);  // back on an ordinary screen
  engine_set_window_size_seam(nullptr);
  frame();
  int32_t w3 = 0, h3 = 0;
  texture_get_size(text, &w3, &h3);
  EXPECT_EQ(w3, w1);
  EXPECT_EQ(h3, h1);
}

TEST_F(HighDensityTest, ALogicalPictureIsPlacedInOutputPixels) {
  double_the_screen();
  engine_set_logical_size(320, 180, SCALE_INTEGER, kBarValue);
  filled(0, 0, 1.0 / 320, 1.0 / 180, kBlue);  // logical pixel (0, 0)
  frame();
  // 1000 by 700 output pixels: 3 times, 960 by 540 at (20, 80).
  EXPECT_EQ(picture(), (Rect{20, 80, 960, 540}));
  EXPECT_EQ(pixel(20, 80), kBlue);
  EXPECT_EQ(pixel(22, 82), kBlue);
  EXPECT_EQ(pixel(19, 80), kBar);
  point(11, 41);  // window units: output (22, 82), two pixels into the picture each way
  frame();
  double x = 1, y = 1;
  engine_mouse_position(&x, &y);
  EXPECT_NEAR(x, 2.0 / 960, 1e-9);
  EXPECT_NEAR(y, 2.0 / 540, 1e-9);
}

// ---- the window size a game gives ------------------------------------------------------------

class DefaultWindowTest : public ViewportTest {
 protected:
  bool with_settings = false;
  void before_init() override {
    engine_set_default_window_size(640, 400);
    engine_set_minimum_window_size(320, 200);
    if (with_settings) vt::write_file("settings.txt", "0 1000 700 0 1 1.0");
  }
};

TEST_F(DefaultWindowTest, WithoutSettingsTheGamesDefaultSizeOpensAndTheMinimumHolds) {
  EXPECT_EQ(window_w(), 640);
  EXPECT_EQ(window_h(), 400);
  int min_w = 0, min_h = 0;
  SDL_GetWindowMinimumSize(engine.window, &min_w, &min_h);
  EXPECT_EQ(min_w, 320);
  EXPECT_EQ(min_h, 200);
  set_window_size(100, 100);
  EXPECT_EQ(window_w(), 320);
  EXPECT_EQ(window_h(), 200);
}

class DefaultWindowWithSettingsTest : public DefaultWindowTest {
 protected:
  void before_init() override {
    with_settings = true;
    DefaultWindowTest::before_init();
  }
};

TEST_F(DefaultWindowWithSettingsTest, TheSettingsFileStillWins) {
  EXPECT_EQ(window_w(), 1000);
  EXPECT_EQ(window_h(), 700);
}

TEST_F(DefaultWindowTest, UnusableSizesLeaveTheEnginesDefaults) {
  engine_set_default_window_size(0, 400);
  int w = 0, h = 0;
  viewport_default_window_size(&w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  engine_set_default_window_size(640, 20000);
  viewport_default_window_size(&w, &h);
  EXPECT_EQ(w, 1280);
}

}  // namespace
