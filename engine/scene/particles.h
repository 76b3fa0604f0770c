// Particles: emitters of short-lived pictures (sparks, smoke, explosions) that move, turn,
// grow and fade on their own. Every frame step advances each emitter by the step's own
// time before anything is drawn, and its randomness comes from the engine's random
// generator (the one engine_init seeds and a recording keeps), so a replay shows the same
// particles; while any emitter exists, a summary of its particles is part of the replay's
// checksum. Each emitter draws all its particles at its layer with one geometry call,
// after the sprites of that layer and before those in front of it.
//
// Coordinates: an emitter lives in the window (EMITTER_WINDOW) or in the world
// (EMITTER_WORLD). In the world, positions and every length (sizes, the emission area,
// speeds, accelerations) are world units with y up, mapped by the camera. In the window,
// the emitter is placed in window fractions like a sprite, and every length is measured
// in window heights, so a particle stays square and a circle round whatever the window's
// shape. Angles are degrees, clockwise on the screen from the right in both spaces, so a
// direction of 270 is straight up; time is in seconds.
//
// Everything here runs on the main thread.
#pragma once
#include <cstdint>

#include "engine/base/colour.h"

struct Body;
struct Emitter;
struct Sheet;
struct Sprite;
struct Texture;

// Where an emitter's particles live.
enum EmitterSpace : uint8_t {
  EMITTER_WINDOW = 0,  // window fractions for the emitter, window heights for lengths
  EMITTER_WORLD = 1,   // world units, y up, through the camera
};

// Where new particles start, around the emitter's position.
enum EmitterShape : uint8_t {
  EMITTER_POINT = 0,      // at the position itself
  EMITTER_RECTANGLE = 1,  // anywhere in an area_w by area_h rectangle centred on it
  EMITTER_CIRCLE = 2,     // anywhere in a circle of radius area_w centred on it
};

// How particles are blended onto what lies behind them.
enum EmitterBlend : uint8_t {
  EMITTER_BLEND_ALPHA = 0,  // ordinary see-through blending, as sprites are drawn
  EMITTER_BLEND_ADD = 1,    // colours add up (fire, sparks, glows)
};

// Most colour and size stops an emitter takes.
constexpr uint32_t EMITTER_MAX_STOPS = 8;
// Most particles one emitter keeps alive at once; a larger max_count is clamped to it.
constexpr uint32_t EMITTER_MAX_PARTICLES = 1u << 20;

// An emitter's settings: a plain record with defaults, filled by name in this order:
//   EmitterSettings smoke{.texture = puff, .rate = 30, .life_min = 2, .life_max = 3};
// Refused by emitter_create and emitter_set_settings (see emitter_error): a value that is
// not a number or is infinite, a negative rate, lifetime, size, damping or max_count of 0,
// a life_max below life_min, speed_max below speed_min, a frame range outside the sheet.
// Clamped: max_count to EMITTER_MAX_PARTICLES, spread to 0..360, size_count and
// colour_count to 1..EMITTER_MAX_STOPS.
struct EmitterSettings {
  Texture* texture = nullptr;    // the picture; kept from the collector while set here.
                                 // None (and no sheet): particles are plain squares
  const Sheet* sheet = nullptr;  // set: particles play frames of it over their lifetime
  uint32_t first_frame = 0;      // the sheet's first frame played
  uint32_t frame_count = 0;      // frames played from first_frame; 0: to the sheet's end
  EmitterSpace space = EMITTER_WINDOW;  // where positions and lengths are measured
  uint8_t layer = 0;             // 0 front .. 255 back, as sprites
  EmitterBlend blend = EMITTER_BLEND_ALPHA;  // how particles mix with what is behind
  uint32_t max_count = 1000;     // live particles at most; more are not emitted
  double rate = 10;              // particles per second while emitting
  double life_min = 1, life_max = 1;  // seconds each particle lives, drawn in this range
  EmitterShape shape = EMITTER_POINT;  // where particles are born around the position
  double area_w = 0, area_h = 0;  // the rectangle's size; area_w: the circle's radius
  double speed_min = 0, speed_max = 0;  // lengths per second at birth
  double direction = 0;          // degrees, the middle of the directions particles fly in
  double spread = 360;           // degrees: directions lie within direction ± spread / 2
  double acceleration_x = 0, acceleration_y = 0;  // lengths per second², in the space's axes
  double gravity = 0;            // lengths per second² toward the bottom of the screen
  double radial_acceleration = 0;  // away from the emitter's position; negative pulls in
  double damping = 0;            // per second: speed is divided by 1 + damping × step
  double angle_min = 0, angle_max = 0;  // degrees each particle is turned at birth
  double spin_min = 0, spin_max = 0;    // degrees per second each particle keeps turning
  bool align_to_velocity = false;  // turned to face where it flies (angle is added)
  uint32_t size_count = 1;       // stops in sizes
  double sizes[EMITTER_MAX_STOPS] = {0.05};  // the particle's height over its lifetime,
                                 // lengths, stops evenly spread from birth to death and
                                 // interpolated; the width follows the picture's shape
  uint32_t colour_count = 1;     // stops in colours
  Colour colours[EMITTER_MAX_STOPS] = {{255, 255, 255, 255}};  // tint over the lifetime,
                                 // stops spread and interpolated like the sizes
  uint32_t seed = 0;             // 0: taken from the engine's random generator at creation;
                                 // otherwise the emitter's own sequence starts from it
};

// A new emitter with a copy of the settings, at (0, 0), emitting at once (stopped when
// the rate is 0); none, with emitter_error set, when the settings are refused. Valid
// until emitter_destroy or engine_shutdown.
Emitter* emitter_create(const EmitterSettings* settings);
// Frees the emitter and its particles, releasing its keep on the texture. None: nothing.
void emitter_destroy(Emitter* emitter);
// Why the last emitter_create or emitter_set_settings refused, in one sentence; "" after
// one that succeeded. Valid until the next of those calls.
const char* emitter_error(void);
// Takes new settings for the particles still to come and for the live ones' motion and
// look; live particles keep their place, speed and lifetime (beyond a smaller max_count
// the newest go). False, changing nothing, when refused.
bool emitter_set_settings(Emitter* emitter, const EmitterSettings* settings);
// The settings in use; valid while the emitter lives.
const EmitterSettings* emitter_get_settings(const Emitter* emitter);
// Starts emitting at the settings' rate (again).
void emitter_start(Emitter* emitter);
// Stops emitting; the live particles run out their lifetimes.
void emitter_stop(Emitter* emitter);
// Whether the emitter emits at its rate (started and not stopped).
bool emitter_is_emitting(const Emitter* emitter);
// Pauses (true) or resumes the emitter: a paused one neither emits nor moves its
// particles, which stay drawn as they are.
void emitter_set_paused(Emitter* emitter, bool paused);
// Places the emitter: window fractions (EMITTER_WINDOW) or world units (EMITTER_WORLD).
// Particles already out keep their place. Ends following a sprite or a body.
void emitter_move(Emitter* emitter, double x, double y);
// The emitter's position, as emitter_move takes it; either may be null.
void emitter_get_position(const Emitter* emitter, double* x, double* y);
// From the next frame on, places the emitter every frame at the middle of the sprite's
// rectangle (window fractions; for a world emitter, the world point shown there) plus
// (offset_x, offset_y) lengths of the emitter's space. Ends with emitter_move, another
// follow, or the sprite's destruction (the emitter stays where it was). None: ends it.
void emitter_follow_sprite(Emitter* emitter, Sprite* sprite, double offset_x, double offset_y);
// The same for a body: its centre (world units; for a window emitter, the window point
// it is shown at) plus the offset.
void emitter_follow_body(Emitter* emitter, Body* body, double offset_x, double offset_y);
// Emits `count` particles at once, as many as max_count leaves room for, whether or not
// the emitter is emitting (not while paused: none then). Returns how many were emitted.
uint32_t emitter_burst(Emitter* emitter, uint32_t count);
// How many particles live now.
uint32_t emitter_count(const Emitter* emitter);
// Takes every live particle away at once.
void emitter_clear(Emitter* emitter);
