// Physics: boxes rain onto a floor under the camera. A left click drops a box at the
// mouse's world position, the wheel zooms, and a ray from the window's top-left corner
// to the mouse is drawn with its hits marked. Each box carries the program's own record in
// its `user` field: the floor's collision callback finds it there and counts the box's
// landings, greening the box a little each time. Run it from the run directory.
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMostBoxes = 300;
constexpr double kRainEvery = 0.15;  // seconds between two falling boxes

Texture* box_look = nullptr;
std::vector<Body*> boxes;  // oldest first

// The program's own record of a box, found through the body's `user` field.
struct Crate {
  int landings = 0;  // times the box has hit the floor
};

// The floor's collision callback, handed the other body of the pair: a box, whose record
// says how often it has landed.
void floor_hit(Body* other) {
  Crate* crate = static_cast<Crate*>(other->user);
  if (!crate) return;
  ++crate->landings;
  other->tint.g = static_cast<uint8_t>(other->tint.g + (255 - other->tint.g) / 4);
}

void destroy_box(Body* box) {
  delete static_cast<Crate*>(box->user);
  body_destroy(box);
}

// A 1 by 1 pixel texture of one colour (RGBA8888: red in the top byte).
Texture* solid(uint32_t rgba) { return texture_from_pixels(1, 1, &rgba, 1); }

void drop_box(double x, double y) {
  Body* box = body_create(box_look);
  box->x = x;
  box->y = y;
  box->w = box->h = 0.6;
  box->dynamic = true;
  box->user = new Crate;
  box->collision_mask = 1;
  box->keep_aspect = false;
  box->tint = Colour{static_cast<uint8_t>(120 + rand() % 136), static_cast<uint8_t>(80 + rand() % 100),
                     60, 255};
  boxes.push_back(box);
  if (boxes.size() > kMostBoxes) {  // the oldest box makes room
    destroy_box(boxes.front());
    boxes.erase(boxes.begin());
  }
}

void drop_at_mouse(Binding*) {
  double x, y;
  camera_mouse_world(&x, &y);
  drop_box(x, y);
}

void zoom_in(Binding*) { camera_set_size(camera_get_size() * 0.9); }
void zoom_out(Binding*) { camera_set_size(camera_get_size() / 0.9); }

// After the sprites: the ray from the window's top-left corner to the mouse, and a small
// cross on every edge it crosses.
void draw_ray(SDL_Window*, SDL_Renderer*) {
  double view_w, view_h, mouse_x, mouse_y;
  camera_view_extents(&view_w, &view_h);
  camera_mouse_world(&mouse_x, &mouse_y);
  const double corner_x = camera_get_x() - view_w / 2, corner_y = camera_get_y() + view_h / 2;
  debug_set_colour(colour_rgba(255, 255, 255, 128));  // half-transparent white
  debug_line_world(corner_x, corner_y, mouse_x, mouse_y);
  PtrList hits = ray_cast_segment(corner_x, corner_y, mouse_x, mouse_y, 1);
  debug_set_colour(colour_rgba(255, 255, 0, 255));  // yellow
  const double arm = camera_get_size() / 100;
  for (uint64_t i = 0; i < hits.count; ++i) {
    const RayHit* hit = ptrlist_at<RayHit>(hits, i);
    debug_line_world(hit->x - arm, hit->y - arm, hit->x + arm, hit->y + arm);
    debug_line_world(hit->x - arm, hit->y + arm, hit->x + arm, hit->y - arm);
  }
  ray_hits_free(hits);
}

}  // namespace

int main(int, char**) {
  // Set-up: a world 20 units across the shorter window side, y up, the origin in the middle.
  engine_init("Physics");
  camera_set_size(20);
  box_look = solid(colour_pixel_rgba(255, 255, 255, 255));

  Body* floor = body_create(solid(colour_pixel_rgba(80, 90, 100, 255)));
  floor->x = 0;
  floor->y = -6;
  floor->w = 24;
  floor->h = 1;
  floor->collision_mask = 1;
  floor->keep_aspect = false;
  floor->layer = 1;  // behind the boxes
  floor->on_collide = floor_hit;

  binding_register("Drop Box", 0, 1, 0)->on_press = drop_at_mouse;
  binding_register("Zoom In", 0, 0, 1)->on_press = zoom_in;
  binding_register("Zoom Out", 0, 0, -1)->on_press = zoom_out;
  engine_set_hook_after_sprites(draw_ray);
  engine_set_physics_enabled(true);

  // Loop: a new box falls every so often, then one frame.
  double rain_timer = 0;
  while (!engine_quit_requested()) {
    rain_timer += engine_frame_delta();
    if (rain_timer >= kRainEvery) {
      rain_timer = 0;
      drop_box(-10 + rand() % 2000 / 100.0, 10);
    }
    engine_frame();
  }

  // Tear-down: the boxes' records, then the shutdown destroys the floor and the boxes.
  for (Body* box : boxes) delete static_cast<Crate*>(box->user);
  engine_shutdown();
}
