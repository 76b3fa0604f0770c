// Sheets and animation: a figure walks across the window and back, its eight frames cut
// from a sheet the build draws (walker.png, with its description walker.sheet beside it),
// mirrored when it turns back. Below it, a row of the sheet's frames cut as a grid, and a
// texture the program keeps for later: a "turned" badge shown only while the figure walks
// left. Run it from the run directory (it reads the pictures and the font there).
#include <vorlath/vorlath.h>

#include <cstdio>

int main(int, char**) {
  // Set-up.
  engine_init("Animation");

  Texture* picture = texture_from_image("walker.png");
  Sheet* walk = picture ? sheet_load(picture, "walker.sheet") : nullptr;
  if (!walk) {
    fprintf(stderr, "animation: %s\n", picture ? sheet_error() : "walker.png is missing");
    engine_shutdown();
  }

  Sprite* figure = sprite_create(nullptr, nullptr);
  sprite_set_rect(figure, 0.0, 0.3, 0.1, 0.3);
  Animation* walking = animation_create(walk, nullptr, 0, 12, ANIMATION_LOOP);
  walking->sprite = figure;

  // The same sheet cut as a grid of 32 by 48 cells: every frame once, side by side.
  Sheet* cells = sheet_create_grid(picture, 32, 48, 0, 0);
  for (uint32_t i = 0; cells && i < cells->frame_count; ++i) {
    Sprite* cell = sprite_create(picture, nullptr);
    sprite_set_rect(cell, 0.1 + i * 0.1, 0.75, 0.08, 0.15);
    cell->source = cells->frames[i];
    cell->outline = Colour{80, 80, 100, 255};
  }

  // Shown now and then: kept, so the collector leaves it alone while nothing shows it.
  Texture* badge = texture_from_text("walking back", colour_rgba(255, 192, 64, 255));
  texture_keep(badge);
  Sprite* label = sprite_create(nullptr, nullptr);
  sprite_set_rect(label, 0.35, 0.1, 0.3, 0.08);

  // Loop until the window closes.
  double x = 0, speed = 0.25;  // window widths per second
  while (!engine_quit_requested()) {
    x += speed * engine_frame_delta();
    if (x > 0.9 || x < 0) {
      speed = -speed;
      x = x < 0 ? 0 : 0.9;
    }
    figure->x = x;
    figure->flip = speed < 0 ? FLIP_HORIZONTAL : FLIP_NONE;
    label->texture = speed < 0 ? badge : nullptr;
    engine_frame();
  }

  // Tear-down: the keep is released, the sheets go with the engine; ends the process.
  texture_release(badge);
  engine_shutdown();
}
