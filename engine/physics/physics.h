// The physics world: rigid rectangles ("bodies") in world units with y pointing up,
// stepped at a fixed rate, colliding with each other and answering ray queries.
//
// Units: positions and sizes in world units (the camera maps them onto the window),
// time in seconds, angles in degrees, velocities in world units per second, angular
// velocity in degrees per second. Everything here runs on the main thread.
//
// Ownership: the program creates bodies with body_create and releases them with
// body_destroy (or leaves them to engine_shutdown). A body only points at its texture;
// the texture collector keeps every texture a body points at. Bodies are moved by the
// frame step while physics is enabled (engine_set_physics_enabled), and drawn every
// frame, layer by layer, before any sprite.
#pragma once
#include <cstdint>

#include "engine/base/colour.h"
#include "engine/base/ptrlist.h"
#include "engine/scene/texture.h"

struct Texture;
struct Body;

// Called at the end of the frame whose world step found a collision, with the other body
// of the pair. It may create and destroy bodies; a body destroyed before its queued call
// runs is never handed to a callback.
typedef void (*CollisionCallback)(Body* other);

// Whether collisions turn a body in the box contact model (a body's `rotation`).
enum BodyRotation : uint8_t {
  BODY_ROTATION_FIXED = 0,  // collisions never turn it; `spin` (the program's) still turns it
  BODY_ROTATION_TURNS = 1,  // collisions turn it about its centre, with the inertia of a
                            // uniform rectangle of its mass and size; `rotated` is set for it
                            // (leave pivot_at_centre set: a pivot elsewhere swings its shape)
};

// How the world resolves collisions (physics_set_model).
enum PhysicsModel : uint8_t {
  // Today's rules, the default: two boxes meet like two discs along the line through their
  // centres, a dynamic body is pushed out of a static one, two dynamic ones are not pushed
  // apart. Results stay bit for bit those of earlier versions.
  PHYSICS_MODEL_EXCHANGE = 0,
  // Contacts between the rectangles' real shapes (turned ones too), resolved by an
  // iterative impulse solver: boxes rest, stack, slide with friction, push each other apart;
  // fast bodies are swept against static ones; one-way platforms; contact queries.
  PHYSICS_MODEL_BOX_CONTACTS = 1,
};

// A rigid rectangle of the world. Fields marked "unset" have no meaningful value after
// body_create (they start at 0): the creator sets them before the body is drawn or stepped.
struct Body {
  double x = 0, y = 0;            // centre, world units (unset)
  double w = 0, h = 0;            // width and height, world units (unset)
  Texture* texture = nullptr;     // drawn over the rectangle; none draws nothing; not owned
  bool rotated = false;           // turned by angle: corners and drawing (see angle)
  double angle = 0;               // degrees (unset); advanced by spin while dynamic. The
                                  // body turns counter-clockwise with y up: its corners
                                  // (collisions, rays, point tests) and its picture alike
  bool pivot_at_centre = true;    // turn about the centre, else about the pivot
  double pivot_x = 0, pivot_y = 0;  // pivot, world units (unset)
  uint8_t layer = 0;              // draw layer, 255 back .. 0 front (unset)
  bool keep_aspect = true;        // texture drawn at its own proportions, centred
  bool dynamic = false;           // moves: integrated, pulled by gravity, pushed by collisions
  uint8_t collision_mask = 0;     // bodies collide when their masks share a bit; 0: never
  double vx = 0, vy = 0;          // velocity, world units per second
  double spin = 0;                // angular velocity, degrees per second (unset)
  double mass = 1.0;              // share in velocity exchanges; 0 is weightless
  CollisionCallback on_collide = nullptr;  // or none
  Colour tint{255, 255, 255, 255};         // colour and alpha modulation of the texture
  bool sensor = false;            // collisions are reported but get no physical response
  TextureRegion source{};         // part of the texture drawn, texels; no area: all of it
  uint8_t flip = FLIP_NONE;       // FLIP_HORIZONTAL and/or FLIP_VERTICAL, before turning
  void* user = nullptr;           // the program's own; the engine never reads or changes it
  // Read by the box contact model only (PHYSICS_MODEL_BOX_CONTACTS); today's model ignores them.
  double friction = 0.6;          // Coulomb coefficient; a pair uses the root of the product
  double restitution = 0;         // bounce, 0 (none) to 1; a pair uses the larger of the two
  uint8_t rotation = BODY_ROTATION_FIXED;  // BodyRotation: whether collisions turn the body
  bool bullet = false;            // always swept against static bodies (fast ones are anyway)
  bool one_way = false;           // static: collides only with bodies coming from its top side
};

// The engine's own helpers live in the namespace vorlath, out of the way of a program's
// own names of the same spelling (a program writes vorlath::Point).
namespace vorlath {

// A point of the world, world units.
struct Point {
  double x, y;  // world units
};

}  // namespace vorlath

// The four corners of a body: before rotation c0 bottom-left, c1 bottom-right,
// c2 top-left, c3 top-right. Edges are always walked c0-c1, c1-c3, c3-c2, c2-c0.
struct Quad {
  vorlath::Point c0, c1, c2, c3;  // the corners, world units
};

// One body's contact with another, as the last world step of the box contact model found it
// (at the start of that step, before the solver moved the bodies).
struct BodyContact {
  Body* other;               // the other body; not owned, invalid once it is destroyed
  double nx, ny;             // unit normal pointing from the other body toward this one
  double depth;              // how far the two overlap along the normal, world units (>= 0)
  int point_count;           // 1 or 2
  vorlath::Point points[2];  // where they touch, world units (the first point_count)
};

// One crossing of a ray query with a body's edge.
struct RayHit {
  Body* body;          // the body whose edge was crossed; not owned
  double distance_sq;  // squared distance from the query's start, world units squared
  double x, y;         // the crossing point, world units
};

// ---- bodies ----------------------------------------------------------------------
// A new static body with mask 0 and the defaults above, appended to the body list.
// Valid until body_destroy or engine_shutdown.
Body* body_create(Texture* texture);
// Unregisters and frees the body; its texture is left to the collector; none: nothing.
// Collision callbacks still queued for this frame are never handed this body.
void body_destroy(Body* body);
// The body's corners, turned counter-clockwise by angle about the pivot when rotated.
Quad body_corners(const Body* body);
// Whether the point lies in the body: the outline counts as inside for an unrotated body
// and as outside for a rotated one.
bool body_contains_point(const Body* body, double x, double y);
// Tells the ray queries that the program has moved, resized or turned the body itself (any
// of x, y, w, h, rotated, angle, pivot_at_centre, pivot_x, pivot_y) since the last query
// of this frame; the next query finds it where it is now. Moves by the world step, changes
// made before the frame began or before any query since the body was created, and mask
// changes need no call. Cheap; none: the same.
void body_moved(const Body* body);

// ---- geometry (namespace vorlath) --------------------------------------------------
namespace vorlath {

// The length of the vector (x, y): the square root, correctly rounded, of x * x + y * y.
double vector_length(double x, double y);
// Whether the segments a-b and c-d cross, ends included; parallel and collinear
// segments never do. The crossing point is written to (x, y) only when they cross.
// It is the answer of the crossing formula in doubles: for segments lying almost along
// one line, rounding can make it report a crossing where the two do not meet.
bool segment_intersect(double ax, double ay, double bx, double by, double cx, double cy,
                       double dx, double dy, double* x, double* y);

}  // namespace vorlath

// ---- the world ----------------------------------------------------------------------
// Gravity: mode 0 none, 2 along the angle (degrees from +y toward +x), any other along y;
// strength in world units per second squared (default -9.8, mode 1). Either may be null.
void physics_get_gravity(uint8_t* mode, double* strength, double* angle);
void physics_set_gravity(uint8_t mode, double strength, double angle);  // see above
// Whether the frame step runs the world (false at start).
bool engine_physics_enabled(void);
void engine_set_physics_enabled(bool enabled);  // see engine_physics_enabled
// One step of dt seconds. Today's model: move, collide, add gravity, correct positions. The
// box contact model: find contacts, add gravity, solve velocities, move (fast bodies stop at
// the first static body in their way), then correct positions. The frame step runs it while
// physics is enabled; a program may also step the world itself. Collision callbacks are
// queued per colliding pair per step, in pair order, for the end of the frame, in both.
// In the box contact model a static body with a velocity moves by it (a moving platform:
// nothing pushes it, what rests on it is carried by friction), and a dynamic body's mass
// counts as 1 when it is not a positive number.
void world_step(double dt);

// The collision model of the world (PHYSICS_MODEL_EXCHANGE at start-up). Switching takes
// effect at the next step; the contact model's remembered contacts start afresh.
PhysicsModel physics_get_model(void);
void physics_set_model(PhysicsModel model);  // see physics_get_model

// ---- contacts (box contact model) -------------------------------------------------------
// The body's contacts found by the last world step (none under today's model, or before the
// first step): writes up to `capacity` of them to `out` (may be null when capacity is 0),
// in the order the step found them, and returns how many there are in all. A contact is a
// pair touching or overlapping (within a hair's breadth); sensors' overlaps are included,
// a one-way platform passed through from below is not. Valid until the next step.
int body_contacts(const Body* body, BodyContact* out, int capacity);
// What the body stands on: the first contact of the last step whose normal (from the other
// body toward this one) lies within max_angle degrees of up (against gravity; +y without
// gravity), sensors left out. Null when none: in the air, or under today's model.
Body* body_standing_on(const Body* body, double max_angle);

// ---- ray queries ----------------------------------------------------------------------
// Every crossing of the segment with the edges of the bodies whose mask shares a bit with
// `mask`, nearest first (equal distances: later found first). The caller owns the list
// and its hits: release it with ray_hits_free. A hit must not be used once its body has
// been destroyed. The query walks a grid of the bodies' outlines along the segment and
// tests the edges only of bodies whose outline comes near the segment; its cost grows with
// the segment's length and the bodies near it, not with the number of bodies. The grid is
// built at the first query after a body was created or destroyed, a world step or the
// start of a frame (a few milliseconds for 100,000 bodies), then reused: a program that
// moves, resizes or turns a body itself and queries again within the frame calls
// body_moved first. Masks and the bodies' fields are read at the call. Its hits are those
// segment_intersect gives for each edge, except for a body lying clearly away from the
// segment: a segment along the line of a rotated body's edge can get a crossing made by
// rounding, far outside the body, from the formula, and the query does not report it.
PtrList ray_cast_segment(double sx, double sy, double ex, double ey, uint8_t mask);
// ray_cast_segment from the start to start + length * direction (not normalised).
PtrList ray_cast(double sx, double sy, double dir_x, double dir_y, double length, uint8_t mask);
// The hit ray_cast_segment would list first (the nearest crossing; of several as near, the
// one that query lists first), written to *hit; false (and *hit left alone) when there is
// none. Nothing to free. It stops walking the grid once nothing farther can come nearer, so
// a long ray costs about as much as the stretch up to its first hit.
bool ray_cast_segment_nearest(double sx, double sy, double ex, double ey, uint8_t mask, RayHit* hit);
// ray_cast_segment_nearest from the start to start + length * direction (not normalised).
bool ray_cast_nearest(double sx, double sy, double dir_x, double dir_y, double length, uint8_t mask,
                      RayHit* hit);
// Frees every hit and the list's array; the list must not be used again.
void ray_hits_free(PtrList hits);
