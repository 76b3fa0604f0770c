// Tile map: a side-scrolling level drawn in the Tiled editor (level.tmx, made by the build
// with its tileset tiles.tsx and picture tiles.png). Its ground layer and its object layer's
// rectangles become the world's static bodies; a figure starts at the map's "spawn" point,
// walks with Left and Right (or A and D) and jumps with Space or Up; a sprite shows it, in
// front of the map. The coins turn: their
// tile is animated in the tileset. The camera follows the figure along the level; the sky
// moves at half speed (its layer's parallax). Run it from the run directory.
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kWalkSpeed = 6;   // world units (tiles) per second
constexpr double kJumpSpeed = 12;  // world units per second, upward

Body* figure = nullptr;

void jump(Binding*) {
  if (body_standing_on(figure, 50)) figure->vy = kJumpSpeed;
}

}  // namespace

int main(int, char**) {
  // Set-up: the map, one world unit a tile, its top-left corner at the world origin.
  engine_init("Tile map");
  Tilemap* level = tilemap_load("level.tmx");
  if (!level) {
    fprintf(stderr, "%s\n", tilemap_error());
    engine_shutdown();
  }
  const TilemapInfo* info = tilemap_info(level);
  tilemap_place(level, 0, 0, 1);
  tilemap_set_draw_layer(level, 10);  // behind the figure's layer
  engine_set_clear_colour(colour_rgba(info->background.r, info->background.g, info->background.b, 255));
  camera_set_fit(1);
  camera_set_size(info->height);  // the whole level's height in view

  // Collisions: the ground layer's solid tiles and the object layer's rectangles.
  physics_set_model(PHYSICS_MODEL_BOX_CONTACTS);
  physics_set_gravity(1, -30, 0);
  const int32_t ground = tilemap_find_layer(level, "ground");
  const int32_t objects = tilemap_find_layer(level, "objects");
  if (ground >= 0) tilemap_add_bodies(level, ground, nullptr);
  if (objects >= 0) tilemap_add_bodies(level, objects, nullptr);

  // The figure, at the "spawn" point.
  double spawn_x = 2, spawn_y = -10;
  if (objects >= 0) {
    const TilemapLayer* layer = tilemap_layer(level, objects);
    for (uint32_t i = 0; i < layer->object_count; ++i)
      if (std::strcmp(layer->objects[i].name, "spawn") == 0)
        tilemap_map_to_world(level, layer->objects[i].x, layer->objects[i].y, &spawn_x, &spawn_y);
  }
  figure = body_create(nullptr);
  figure->x = spawn_x;
  figure->y = spawn_y;
  figure->w = 0.7;
  figure->h = 1.3;
  figure->dynamic = true;
  figure->collision_mask = 1;
  figure->friction = 0.2;
  // The map is drawn in the sprite pass, over the bodies' pictures: a sprite shows the figure.
  const uint32_t yellow = colour_pixel_rgba(240, 200, 60, 255);
  Sprite* look = sprite_create(texture_from_pixels(1, 1, &yellow, 1), nullptr);
  look->keep_aspect = false;
  look->layer = 5;  // in front of the map's layer

  const Binding* left = binding_register("Walk Left", SDLK_LEFT, 0, 0);
  const Binding* left_alt = binding_register("Walk Left (A)", SDLK_a, 0, 0);
  const Binding* right = binding_register("Walk Right", SDLK_RIGHT, 0, 0);
  const Binding* right_alt = binding_register("Walk Right (D)", SDLK_d, 0, 0);
  binding_register("Jump", SDLK_SPACE, 0, 0)->on_press = jump;
  binding_register("Jump (Up)", SDLK_UP, 0, 0)->on_press = jump;
  engine_set_physics_enabled(true);

  // Loop: walk, follow the figure within the level, then one frame.
  double view_w = 0;
  while (!engine_quit_requested()) {
    const bool go_left = left->held || left_alt->held, go_right = right->held || right_alt->held;
    figure->vx = (go_right ? kWalkSpeed : 0) - (go_left ? kWalkSpeed : 0);
    camera_view_extents(&view_w, nullptr);
    const double half = view_w / 2;
    camera_set_x(std::clamp(figure->x, half, std::max(half, info->width - half)));
    camera_set_y(-(info->height / 2.0));
    if (figure->y < -(info->height + 5.0)) {  // fell into a gap: back to the start
      figure->x = spawn_x;
      figure->y = spawn_y;
      figure->vy = 0;
    }
    camera_world_to_sprite(figure, look);
    engine_frame();
  }

  // Tear-down: the shutdown frees the map, its bodies and every other body.
  engine_shutdown();
}
