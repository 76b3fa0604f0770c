// Platformer: a hero on the box contact model. Left and right (or A and D) run, Space or Up
// jumps while the hero stands on something. Thin light platforms are one-way: jump through
// them from below and land on top. One platform slides to and fro and one lifts up and down;
// the hero rides both. Crates turn and tumble as the hero pushes them. The camera follows the
// hero. Run it from the run directory.
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr double kRunSpeed = 7;      // world units per second
constexpr double kJumpSpeed = 13;    // world units per second, upward
constexpr double kGroundAngle = 50;  // degrees from up: steeper is a wall, not ground
constexpr double kAirControl = 0.1;  // share of the running speed change per frame in the air

// The scene's colours, in the 0xRRGGBBAA form texture_from_pixels reads.
constexpr uint32_t kStone = colour_pixel_rgba(80, 90, 100, 255);
constexpr uint32_t kLedge = colour_pixel_rgba(180, 200, 220, 255);
constexpr uint32_t kMetal = colour_pixel_rgba(120, 144, 160, 255);

Body* hero = nullptr;
Body* slider = nullptr;  // slides between x = -2 and 6
Body* lift = nullptr;    // rises and falls between y = 1 and 7

// A 1 by 1 pixel texture of one colour (0xRRGGBBAA, as colour_pixel_rgba builds it).
Texture* solid(uint32_t rgba) { return texture_from_pixels(1, 1, &rgba, 1); }

// A static box of one colour; one-way platforms are drawn lighter and thin.
Body* platform(double x, double y, double w, double h, uint32_t rgba, bool one_way = false) {
  Body* b = body_create(solid(rgba));
  b->x = x;
  b->y = y;
  b->w = w;
  b->h = h;
  b->collision_mask = 1;
  b->keep_aspect = false;
  b->layer = 2;
  b->one_way = one_way;
  return b;
}

Body* crate(double x, double y, double size) {
  Body* b = body_create(solid(colour_pixel_rgba(160, 112, 60, 255)));
  b->x = x;
  b->y = y;
  b->w = b->h = size;
  b->dynamic = true;
  b->collision_mask = 1;
  b->keep_aspect = false;
  b->layer = 1;
  b->rotation = BODY_ROTATION_TURNS;  // tumbles when pushed off an edge
  b->mass = size * size;
  return b;
}

// A jump only from the ground: something under the hero within kGroundAngle of up.
void jump(Binding*) {
  if (body_standing_on(hero, kGroundAngle)) hero->vy = kJumpSpeed;
}

// Running: the hero's own speed over that of what it stands on, so that it rides along.
void steer(bool left, bool right) {
  const double wanted = (right ? kRunSpeed : 0) - (left ? kRunSpeed : 0);
  const Body* ground = body_standing_on(hero, kGroundAngle);
  if (ground) {
    hero->vx = wanted + (ground->dynamic ? 0 : ground->vx);
  } else {
    hero->vx += (wanted - hero->vx) * kAirControl;
  }
}

// The moving platforms turn round at the ends of their runs.
void move_platforms() {
  if ((slider->x > 6 && slider->vx > 0) || (slider->x < -2 && slider->vx < 0)) slider->vx = -slider->vx;
  if ((lift->y > 7 && lift->vy > 0) || (lift->y < 1 && lift->vy < 0)) lift->vy = -lift->vy;
}

}  // namespace

int main(int, char**) {
  // Set-up: a world 24 units across the shorter window side, y up, snappy gravity.
  engine_init("Platformer");
  camera_set_size(24);
  physics_set_model(PHYSICS_MODEL_BOX_CONTACTS);
  physics_set_gravity(1, -30, 0);

  platform(0, -1, 80, 2, kStone);  // the ground, top at 0
  platform(-39.5, 10, 1, 20, kStone);  // walls at both ends
  platform(39.5, 10, 1, 20, kStone);
  platform(-12, 3, 6, 0.4, kLedge, true);  // one-way ledges, stacked
  platform(-12, 6.5, 6, 0.4, kLedge, true);
  platform(-18, 9.5, 5, 0.4, kLedge, true);
  platform(16, 2, 6, 4, kStone);  // a solid block to push crates onto
  slider = platform(2, 4, 4, 0.5, kMetal);
  slider->vx = 3;
  lift = platform(24, 1, 3, 0.5, kMetal);
  lift->vy = 2;
  for (int i = 0; i < 4; ++i) crate(7 + i * 1.3, 0.6, 1.2);
  crate(9, 2, 0.8);
  crate(-12, 7.2, 1);

  hero = body_create(solid(colour_pixel_rgba(224, 192, 64, 255)));
  hero->x = -4;
  hero->y = 1;
  hero->w = 0.8;
  hero->h = 1.4;
  hero->dynamic = true;
  hero->collision_mask = 1;
  hero->keep_aspect = false;
  hero->friction = 0.2;  // slides along walls instead of sticking to them

  const Binding* left = binding_register("Run Left", SDLK_LEFT, 0, 0);
  const Binding* left_alt = binding_register("Run Left (A)", SDLK_a, 0, 0);
  const Binding* right = binding_register("Run Right", SDLK_RIGHT, 0, 0);
  const Binding* right_alt = binding_register("Run Right (D)", SDLK_d, 0, 0);
  binding_register("Jump", SDLK_SPACE, 0, 0)->on_press = jump;
  binding_register("Jump (Up)", SDLK_UP, 0, 0)->on_press = jump;
  engine_set_physics_enabled(true);  // Loop: steer, move the platforms, follow the hero, then one frame.
  while (!engine_quit_requested()) {
    steer(left->held || left_alt->held, right->held || right_alt->held);
    move_platforms();
    camera_set_x(hero->x);
    camera_set_y(std::max(hero->y, 6.0));
    engine_frame();
  }

  // Tear-down: the shutdown destroys every body.
  engine_shutdown();
}
