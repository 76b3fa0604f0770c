// The game's picture on the window: an optional logical size (a fixed resolution the game
// draws at) with its scaling mode, the window size a game asks for before start-up, and
// the pixel density of high-density screens. Everything here runs on the main thread.
//
// Without a logical size the picture is the whole window, drawn at the output's full
// resolution: window fractions span the window, as they always have. With one, window
// fractions, the camera, hit tests, the mouse position, text boxes and sliders all work in
// the logical picture, which the engine scales onto the window; the window around it
// shows bars of the chosen colour, and a click there hits no sprite.
#pragma once
#include <cstdint>

// Scaling modes of a logical size.
constexpr uint8_t SCALE_STRETCH = 0;    // the picture fills the window, whatever its shape
constexpr uint8_t SCALE_LETTERBOX = 1;  // the largest size that keeps its shape, centred
constexpr uint8_t SCALE_INTEGER = 2;    // the largest whole-number scale that fits, centred

// Makes the game draw at a logical size of width by height pixels, scaled onto the window
// by `mode` (SCALE_*; an unknown mode counts as SCALE_LETTERBOX), with bars of
// `bar_colour` (red in the lowest byte, alpha in the highest; 0 leaves them black) around
// it. A window too small for a whole-number scale of 1 shows the picture letterboxed. A
// width or height of 0 or less removes the logical size: the picture is the window again.
// May be called before engine_init and at any time after; it takes effect from the next
// frame and holds until it is called again.
void engine_set_logical_size(int32_t width, int32_t height, uint8_t mode, uint32_t bar_colour);
// The logical size (0 by 0 without one) and its mode; any pointer may be null.
void engine_get_logical_size(int32_t* width, int32_t* height, uint8_t* mode);
// Where the picture lies as of this frame, in the renderer's output pixels (the whole
// output without a logical size); any pointer may be null.
void engine_picture_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// Output pixels per window unit as of this frame: 1 on an ordinary screen, 2 on a desktop
// scaled to 200 %. Text textures are rendered at this density so they stay sharp.
double engine_pixel_density(void);

// The window size, in window units, engine_init opens the window at when "settings.txt"
// names none (1280 by 720 unless set); sizes outside 1 to 16384 leave that default. Call
// it before engine_init; "settings.txt", when present, still wins.
void engine_set_default_window_size(int32_t width, int32_t height);
// The smallest size the player can make the window, in window units; 0 by 0 (the default)
// sets none. Call it before engine_init, or after it to change the open window's limit.
// While the pause menu is built (menu_build) the window keeps at least 640 by 360, so
// that the menu's texts stay legible; the larger limit holds each way.
void engine_set_minimum_window_size(int32_t width, int32_t height);
