// The game's picture on the window: the logical size and its scaling, the pixel density of
// high-density screens and the text that follows it, the mapping of window positions into
// the picture, and the default and minimum window sizes a game gives in code.
//
// Without a logical size the frame is the renderer's whole output in pixels (the window
// size times the density; on an ordinary screen exactly the window size, as read) and the
// renderer is left as it is. With one, the frame is the logical size: everything is drawn
// in logical pixels, and the renderer's scale and viewport put them onto the picture's
// rectangle in output pixels, so the drawing itself happens at the output's resolution.
// SDL resets the viewport when the window changes size, so both are set anew every frame
// and given back to the whole output before anything reads the picture.
#include "engine/core/viewport_internal.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine_internal.h"
#include "engine/base/colour.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene_internal.h"

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kMaxWindowSide = 16384;  // SDL refuses windows larger than this

// What the game asked for; program-wide, kept across engine restarts.
struct Settings {
  int32_t logical_w = 0, logical_h = 0;  // 0: no logical size
  uint8_t mode = SCALE_STRETCH;
  Colour bars{};
  int32_t default_w = kDefaultWidth, default_h = kDefaultHeight;
  int32_t minimum_w = 0, minimum_h = 0;
  int32_t least_w = 0, least_h = 0;  // what the engine's own pages need to stay legible
};
Settings settings;

// The picture as of this frame.
struct Geometry {
  int window_w = 1, window_h = 1;        // window units, as the frame step read them
  double density_x = 1, density_y = 1;   // output pixels per window unit
  bool logical = false;                  // a logical size is in force
  SDL_Rect picture{0, 0, 1, 1};          // in output pixels
  int output_w = 1, output_h = 1;        // the whole output in pixels
  float scale_x = 1, scale_y = 1;        // output pixels per logical pixel
};
Geometry geometry;
bool drawing_scaled = false;  // the renderer is scaled between begin and end of drawing

int font_base_points = 0;     // the size engine_init opened the font at; 0 before
int font_points = 0;          // the size the font has now

void (*screen_seam)(int*, int*, int*, int*) = nullptr;

bool usable_side(int32_t side) { return side > 0 && side <= kMaxWindowSide; }

// The window's limit: the larger of the game's minimum and the engine's own, each way.
// A window that had a limit and needs none now gets 1 by 1 (SDL takes no 0).
bool window_limited = false;
void apply_minimum() {
  const int w = std::max(settings.minimum_w, settings.least_w);
  const int h = std::max(settings.minimum_h, settings.least_h);
  if (!engine.window || (w == 0 && !window_limited)) return;
  SDL_SetWindowMinimumSize(engine.window, std::max(w, 1), std::max(h, 1));
  window_limited = w > 0;
}

// The window's size in window units and the renderer's output in pixels, as they are now;
// false when they cannot be read. While a program draws into a texture of its own, SDL
// reports that texture's size as the output: the window's density is then not known.
bool read_screen(int* window_w, int* window_h, int* output_w, int* output_h) {
  if (screen_seam) {
    screen_seam(window_w, window_h, output_w, output_h);
    return true;
  }
  if (!engine.renderer || SDL_GetRenderTarget(engine.renderer)) return false;
  SDL_GetWindowSize(engine.window, window_w, window_h);
  return SDL_GetRendererOutputSize(engine.renderer, output_w, output_h) == 0;
}

// Output pixels per window unit along one side; 1 when either side is unknown.
double density_of(int window_side, int output_side) {
  if (window_side <= 0 || output_side <= 0 || window_side == output_side) return 1;
  return static_cast<double>(output_side) / window_side;
}

// A side in window units as output pixels: the same number at density 1.
int to_output(int side, double density) {
  if (density == 1) return side;
  return std::max(1, static_cast<int>(std::lround(side * density)));
}

// The logical picture placed in an output of ow by oh pixels.
SDL_Rect place_picture(int ow, int oh) {
  const int lw = settings.logical_w, lh = settings.logical_h;
  if (settings.mode == SCALE_STRETCH) return SDL_Rect{0, 0, ow, oh};
  int pw = 0, ph = 0;
  const int whole = std::min(ow / lw, oh / lh);
  if (settings.mode == SCALE_INTEGER && whole >= 1) {
    pw = lw * whole;
    ph = lh * whole;
  } else {
    const double scale = std::min(static_cast<double>(ow) / lw, static_cast<double>(oh) / lh);
    pw = std::clamp(static_cast<int>(std::lround(lw * scale)), 1, ow);
    ph = std::clamp(static_cast<int>(std::lround(lh * scale)), 1, oh);
  }
  return SDL_Rect{(ow - pw) / 2, (oh - ph) / 2, pw, ph};
}

// Text is rendered at the density, so that it keeps its sharpness on the screen.
void follow_density_with_text(double density) {
  fonts_follow_density(density);
  if (!engine.font || font_base_points <= 0) return;
  const int wanted = std::max(1, static_cast<int>(std::lround(font_base_points * density)));
  if (wanted == font_points) return;
  if (TTF_SetFontSize(engine.font, wanted) != 0) return;
  font_points = wanted;
  textures_rerender_text();
}

void fill_bar(const SDL_Rect& rect) {
  if (rect.w > 0 && rect.h > 0) SDL_RenderFillRect(engine.renderer, &rect);
}

}  // namespace

void engine_set_logical_size(int32_t width, int32_t height, uint8_t mode, uint32_t bar_colour) {
  const bool none = width <= 0 || height <= 0;
  settings.logical_w = none ? 0 : width;
  settings.logical_h = none ? 0 : height;
  settings.mode = mode == SCALE_STRETCH || mode == SCALE_INTEGER ? mode : SCALE_LETTERBOX;
  settings.bars = colour_from_value(bar_colour);
}

void engine_get_logical_size(int32_t* width, int32_t* height, uint8_t* mode) {
  if (width) *width = settings.logical_w;
  if (height) *height = settings.logical_h;
  if (mode) *mode = settings.mode;
}

void engine_picture_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  if (x) *x = geometry.picture.x;
  if (y) *y = geometry.picture.y;
  if (w) *w = geometry.picture.w;
  if (h) *h = geometry.picture.h;
}

double engine_pixel_density(void) { return geometry.density_x; }

void engine_set_default_window_size(int32_t width, int32_t height) {
  const bool usable = usable_side(width) && usable_side(height);
  settings.default_w = usable ? width : kDefaultWidth;
  settings.default_h = usable ? height : kDefaultHeight;
}

void engine_set_minimum_window_size(int32_t width, int32_t height) {
  const bool usable = usable_side(width) && usable_side(height);
  settings.minimum_w = usable ? width : 0;
  settings.minimum_h = usable ? height : 0;
  apply_minimum();
}

void vorlath::viewport_set_least_window_size(int width, int height) {
  const bool usable = usable_side(width) && usable_side(height);
  settings.least_w = usable ? width : 0;
  settings.least_h = usable ? height : 0;
  apply_minimum();
}

void vorlath::viewport_default_window_size(int* width, int* height) {
  *width = settings.default_w;
  *height = settings.default_h;
}

void vorlath::viewport_window_created(int points) {
  window_limited = false;  // a new window
  apply_minimum();
  font_base_points = points;
  font_points = points;
  geometry = Geometry{};
  drawing_scaled = false;
}

void vorlath::viewport_take_window_size(int width, int height) {
  Geometry g;
  g.window_w = width > 0 ? width : 1;
  g.window_h = height > 0 ? height : 1;
  int real_w = 0, real_h = 0, out_w = 0, out_h = 0;
  if (read_screen(&real_w, &real_h, &out_w, &out_h)) {
    g.density_x = density_of(real_w, out_w);
    g.density_y = density_of(real_h, out_h);
  } else {  // the density as last read
    g.density_x = geometry.density_x;
    g.density_y = geometry.density_y;
  }
  g.output_w = to_output(g.window_w, g.density_x);
  g.output_h = to_output(g.window_h, g.density_y);
  g.logical = settings.logical_w > 0;
  if (g.logical) {
    g.picture = place_picture(g.output_w, g.output_h);
    g.scale_x = static_cast<float>(g.picture.w) / static_cast<float>(settings.logical_w);
    g.scale_y = static_cast<float>(g.picture.h) / static_cast<float>(settings.logical_h);
    engine.frame_w = settings.logical_w;
    engine.frame_h = settings.logical_h;
  } else {
    g.picture = SDL_Rect{0, 0, g.output_w, g.output_h};
    engine.frame_w = g.output_w;
    engine.frame_h = g.output_h;
  }
  engine.height_per_width = static_cast<double>(engine.frame_h) / engine.frame_w;
  geometry = g;
  follow_density_with_text(g.density_y);
}

void vorlath::viewport_window_to_fraction(int x, int y, double* fx, double* fy) {
  const Geometry& g = geometry;
  if (!g.logical) {  // the picture is the window: fractions of its size in window units
    *fx = static_cast<double>(x) / g.window_w;
    *fy = static_cast<double>(y) / g.window_h;
    return;
  }
  *fx = (x * g.density_x - g.picture.x) / g.picture.w;
  *fy = (y * g.density_y - g.picture.y) / g.picture.h;
}

bool vorlath::viewport_holds(double fx, double fy) {
  // Half-open, as the picture's pixels are: the first column and row past it (fraction
  // exactly 1) are the bars'.
  return !geometry.logical || (fx >= 0 && fx < 1 && fy >= 0 && fy < 1);
}

void vorlath::viewport_begin_drawing(void) {
  if (!geometry.logical) return;
  // The viewport is given at scale 1, in output pixels exactly; the scale set after it
  // applies to everything drawn inside it.
  SDL_RenderSetScale(engine.renderer, 1, 1);
  SDL_RenderSetViewport(engine.renderer, &geometry.picture);
  SDL_RenderSetScale(engine.renderer, geometry.scale_x, geometry.scale_y);
  drawing_scaled = true;
}

void vorlath::viewport_end_drawing(void) {
  if (!drawing_scaled) return;
  drawing_scaled = false;
  SDL_Renderer* renderer = engine.renderer;
  SDL_RenderSetScale(renderer, 1, 1);
  SDL_RenderSetViewport(renderer, nullptr);
  const Colour c = settings.bars;
  if (c.a == 0) return;  // the clear left them transparent black
  const SDL_Rect& p = geometry.picture;
  const int ow = geometry.output_w, oh = geometry.output_h;
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  fill_bar(SDL_Rect{0, 0, ow, p.y});                                  // above
  fill_bar(SDL_Rect{0, p.y + p.h, ow, oh - (p.y + p.h)});             // below
  fill_bar(SDL_Rect{0, p.y, p.x, p.h});                               // left
  fill_bar(SDL_Rect{p.x + p.w, p.y, ow - (p.x + p.w), p.h});          // right
}

void vorlath::viewport_set_screen_seam(void (*screen)(int*, int*, int*, int*)) {
  screen_seam = screen;
}
