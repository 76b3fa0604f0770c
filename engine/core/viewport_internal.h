// The viewport's entry points for the frame step, start-up and the hit tests: the picture's
// geometry taken from the window size each frame, the mapping of window positions into
// the picture, and the renderer's scale and viewport around the drawing phases.
// Engine and test code only: games use engine/core/viewport.h.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "engine/core/viewport.h"

namespace vorlath {

// The window size start-up opens the window at when no settings file names one.
void viewport_default_window_size(int* width, int* height);
// Start-up, once the window, renderer and font exist: applies the minimum window size and
// notes the point size the font was opened at (text follows the pixel density from it).
void viewport_window_created(int font_points);
// The size the engine's own pages need the window to keep, in window units (the pause
// menu's, so that its texts stay legible); 0 by 0 needs none. The window's limit is the
// larger of this and the game's engine_set_minimum_window_size, each way. Kept across
// engine restarts, applied to the window at start-up and at once to an open one.
void viewport_set_least_window_size(int width, int height);
// Phase 4: takes the window size the frame step read (window units; a side of 0 or less
// counts as 1), reads the pixel density, and sets the engine's frame_w, frame_h and
// height_per_width and the picture's place. When the density changes, the font takes its
// size and every text texture is rendered again.
void viewport_take_window_size(int width, int height);
// A position in window units (as SDL reports the mouse) as fractions of the picture;
// outside 0 to 1 on the bars.
void viewport_window_to_fraction(int x, int y, double* fx, double* fy);
// Whether a point in fractions of the picture is on it: always without a logical size;
// with one, only from 0 up to but not including 1 both ways (the bars hold nothing).
bool viewport_holds(double fx, double fy);
// Before the first drawing phase: with a logical size, scales the renderer onto the
// picture (SDL_RenderSetScale and SDL_RenderSetViewport).
void viewport_begin_drawing(void);
// After the last drawing phase: gives the renderer back its whole output at scale 1 and
// fills the bars, so that read-backs and the present see the window's picture.
void viewport_end_drawing(void);

// Replaces how the pixel density is read (the window's size in window units and the
// renderer's output size in pixels, normally SDL_GetWindowSize and
// SDL_GetRendererOutputSize); none: SDL's. Tests stand in for a high-density screen.
void viewport_set_screen_seam(void (*screen)(int* window_w, int* window_h, int* output_w,
                                             int* output_h));

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
