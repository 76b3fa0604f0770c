// The camera: maps the world (world units, y up) onto the window with square units,
// and immediate debug drawing of points and lines in window fractions or world units.
// Everything here runs on the main thread.
#pragma once
#include <cstdint>

struct Sprite;
struct Body;

// Stores the world x shown at the middle of the window.
void camera_set_x(double x);
// Stores the world y shown at the middle of the window.
void camera_set_y(double y);
// Stores the view size: the world length one window side spans (see camera_set_fit).
// No range is enforced; a size of 0 makes every world point undrawable.
void camera_set_size(double size);
// Which side the view size spans: 0 the width, 1 the height, 2 the longer side,
// 3 (the default) and above the shorter side.
void camera_set_fit(uint8_t mode);
double camera_get_x(void);     // the view centre, world units
double camera_get_y(void);     // the view centre, world units
double camera_get_size(void);  // the view size, world units (see camera_set_fit)
// The mouse position in world units as of this frame's camera update; either may be null.
void camera_mouse_world(double* x, double* y);
// The world extents of the whole window as of this frame's camera update (before the first
// frame: of the window as engine_init opened it); either may be null.
void camera_view_extents(double* w, double* h);
// Sets the box's x, y (centre), w, h, rotation and pivot to where the sprite is shown.
void camera_sprite_to_world(const Sprite* sprite, Body* box);
// Sets the sprite's rectangle, rotation and pivot to where the box is shown; no other
// sprite field changes.
void camera_world_to_sprite(const Body* box, Sprite* sprite);

// Sets the renderer's draw colour (red in the lowest byte, alpha in the highest).
void debug_set_colour(uint32_t colour);
// Draws one pixel at a window fraction; a point that cannot be placed draws nothing.
void debug_point(double fx, double fy);
// debug_point at a world point.
void debug_point_world(double wx, double wy);
// Draws a line between two window fractions; nothing if either end cannot be placed.
void debug_line(double fx1, double fy1, double fx2, double fy2);
// debug_line between two world points.
void debug_line_world(double wx1, double wy1, double wx2, double wy2);
// 0 below 0 (and for NaN), 255 above 1, otherwise the value times 255 truncated.
uint8_t fraction_to_byte(double value);
