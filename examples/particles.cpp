// Particles: a left click launches a firework from the bottom of the window, which climbs
// on a trail of sparks and bursts into a ball of coloured stars; smoke rises from a
// chimney and drifts in the wind; balls drop onto the ground, and sparks fly where each
// one hits it. Every effect is an emitter: made once with its settings, then moved,
// burst, started and stopped. Run it from the run directory.
#include <vorlath/vorlath.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A soft round dot of 16 by 16 texels: white, its alpha falling off from the middle.
Texture* make_dot() {
  uint32_t pixels[16 * 16];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
      const double a = d >= 1 ? 0 : (1 - d) * (1 - d);
      pixels[y * 16 + x] = 0xFFFFFF00u | static_cast<uint32_t>(a * 255);
    }
  }
  return texture_from_pixels(16, 16, pixels, 1);
}

// A 1 by 1 pixel texture of one colour (RGBA8888: red in the top byte).
Texture* solid(uint32_t rgba) { return texture_from_pixels(1, 1, &rgba, 1); }

// A firework on its way up: where it is, its speed, and the emitter of its trail.
struct Rocket {
  double x, y, vy;
  Emitter* trail;
};

Texture* dot = nullptr;
std::vector<Rocket> rockets;
std::vector<Emitter*> stars;  // one burst emitter per colour scheme
Emitter* sparks = nullptr;
std::vector<Body*> balls;

// The click's binding runs while the frame handles its events, before the camera has
// placed the mouse in the world for that frame: the launch waits for the frame's end.
bool launch_asked = false;
void ask_launch(Binding*) { launch_asked = true; }

void launch() {
  double x, y, view_w, view_h;
  camera_mouse_world(&x, &y);
  camera_view_extents(&view_w, &view_h);
  const EmitterSettings trail{.texture = dot, .space = EMITTER_WORLD, .layer = 1,
                              .blend = EMITTER_BLEND_ADD, .rate = 120, .life_min = 0.2,
                              .life_max = 0.5, .speed_min = 0.2, .speed_max = 1,
                              .direction = 90, .spread = 40, .gravity = 2,
                              .sizes = {0.25},
                              .colour_count = 2,
                              .colours = {{255, 220, 140, 255}, {255, 80, 0, 0}}};
  Rocket r{x, camera_get_y() - view_h / 2, 12, emitter_create(&trail)};
  emitter_move(r.trail, r.x, r.y);
  // The rocket bursts where the player clicked: it climbs until its speed runs out there.
  r.vy = std::sqrt(2 * 9.8 * std::fmax(y - r.y, 1.0));
  rockets.push_back(r);
}

// Moves the rockets up; one whose climb is over bursts into stars and its trail stops.
void fly(double dt) {
  for (size_t i = 0; i < rockets.size();) {
    Rocket& r = rockets[i];
    r.y += r.vy * dt;
    r.vy -= 9.8 * dt;
    emitter_move(r.trail, r.x, r.y);
    if (r.vy > 0) {
      ++i;
      continue;
    }
    Emitter* burst = stars[static_cast<size_t>(rand()) % stars.size()];
    emitter_move(burst, r.x, r.y);
    emitter_burst(burst, 250);
    emitter_stop(r.trail);
    emitter_destroy(r.trail);  // its sparks go with it; the burst covers them
    rockets.erase(rockets.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The ground's collision callback, handed the ball that hit it: sparks fly at its foot.
void ground_hit(Body* ball) {
  if (std::fabs(ball->vy) < 1) return;  // resting on it: no more sparks
  emitter_move(sparks, ball->x, ball->y - ball->h / 2);
  emitter_burst(sparks, 40);
}

void drop_ball() {
  Body* ball = body_create(dot);
  ball->x = -4 + rand() % 800 / 100.0;
  ball->y = 9;
  ball->w = ball->h = 0.5;
  ball->dynamic = true;
  ball->collision_mask = 1;
  ball->tint = Colour{120, 200, 255, 255};
  balls.push_back(ball);
  if (balls.size() > 12) {  // the oldest ball makes room
    body_destroy(balls.front());
    balls.erase(balls.begin());
  }
}

}  // namespace

int main(int, char**) {
  // Set-up: a world 20 units across the shorter window side, y up, the origin in the middle.
  engine_init("Particles");
  camera_set_size(20);
  dot = make_dot();
  texture_keep(dot);

  Body* ground = body_create(solid(colour_pixel_rgba(60, 70, 80, 255)));
  ground->x = 0;
  ground->y = -8;
  ground->w = 40;
  ground->h = 2;
  ground->keep_aspect = false;
  ground->collision_mask = 1;
  ground->on_collide = ground_hit;
  Body* chimney = body_create(solid(colour_pixel_rgba(140, 75, 60, 255)));
  chimney->x = 10;
  chimney->y = -5.5;
  chimney->w = 1.2;
  chimney->h = 3;
  chimney->keep_aspect = false;

  // Smoke: grey puffs that grow, fade and drift right in the wind.
  const EmitterSettings smoke{.texture = dot, .space = EMITTER_WORLD, .layer = 2, .rate = 40,
                              .life_min = 3, .life_max = 4.5, .shape = EMITTER_CIRCLE,
                              .area_w = 0.3, .speed_min = 1.2, .speed_max = 2,
                              .direction = 270, .spread = 30, .acceleration_x = 0.4,
                              .damping = 0.3, .spin_min = -30, .spin_max = 30,
                              .size_count = 3, .sizes = {0.4, 1.4, 2.6},
                              .colour_count = 3,
                              .colours = {{90, 90, 90, 0}, {140, 140, 150, 150},
                                          {200, 200, 210, 0}}};
  emitter_follow_body(emitter_create(&smoke), chimney, 0, 1.6);

  // Stars of three colour schemes, and the sparks of the balls.
  const Colour schemes[3][3] = {{{255, 255, 255, 255}, {255, 60, 60, 255}, {120, 0, 0, 0}},
                                {{255, 255, 255, 255}, {80, 255, 120, 255}, {0, 90, 40, 0}},
                                {{255, 255, 200, 255}, {255, 200, 40, 255}, {160, 60, 0, 0}}};
  for (const auto& scheme : schemes) {
    EmitterSettings s{.texture = dot, .space = EMITTER_WORLD, .blend = EMITTER_BLEND_ADD,
                      .max_count = 2000, .rate = 0, .life_min = 1.2, .life_max = 2,
                      .speed_min = 1, .speed_max = 7, .gravity = 2.5, .damping = 1.2,
                      .size_count = 2, .sizes = {0.45, 0.15}, .colour_count = 3};
    for (int i = 0; i < 3; ++i) s.colours[i] = scheme[i];
    stars.push_back(emitter_create(&s));
  }
  const EmitterSettings spark{.texture = dot, .space = EMITTER_WORLD, .blend = EMITTER_BLEND_ADD,
                              .rate = 0, .life_min = 0.2, .life_max = 0.6, .speed_min = 3,
                              .speed_max = 8, .direction = 270, .spread = 150, .gravity = 15,
                              .align_to_velocity = true, .sizes = {0.2},
                              .colour_count = 2,
                              .colours = {{255, 240, 160, 255}, {255, 90, 0, 0}}};
  sparks = emitter_create(&spark);

  binding_register("Launch Firework", 0, 1, 0)->on_press = ask_launch;
  engine_set_physics_enabled(true);

  // Loop: rockets climb, a ball drops now and then, then one frame.
  double ball_timer = 0;
  while (!engine_quit_requested()) {
    const double dt = engine_frame_delta();
    fly(dt);
    ball_timer += dt;
    if (ball_timer >= 1.2) {
      ball_timer = 0;
      drop_ball();
    }
    engine_frame();
    if (launch_asked) {
      launch_asked = false;
      launch();
    }
  }

  // Tear-down: the shutdown destroys the emitters, the bodies and the textures.
  texture_release(dot);
  engine_shutdown();
}
