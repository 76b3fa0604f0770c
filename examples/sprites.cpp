// Sprites and textures: a checkerboard made from raw pixels and kept at its proportions
// between bars, a text label, a button with a hover look that counts clicks, a square
// that stays square whatever the window's shape, a turning bar, and layers: the label
// panel sits behind everything. Run it from the run directory (it reads the font there).
#include <vorlath/vorlath.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t kWhite = colour_rgba(255, 255, 255, 255);
int clicks = 0;
Sprite* counter = nullptr;

// A 4 by 2 checkerboard, 4 bytes per pixel (RGBA8888: red in the top byte).
Texture* make_checkerboard() {
  uint32_t pixels[8];
  for (int i = 0; i < 8; ++i) pixels[i] = ((i + i / 4) % 2) ? colour_pixel_rgba(32, 96, 192, 255)
                                              : colour_pixel_rgba(224, 224, 224, 255);
  return texture_from_pixels(4, 2, pixels, 1);
}

// Text changes by pointing the sprite at another text texture; the old one is left to
// the collector.
void show_clicks() {
  char* text = vorlath::string_format("clicks: %d", clicks);
  counter->texture = texture_from_text(text, kWhite);
  free(text);
}

void button_clicked(Sprite*) {
  ++clicks;
  show_clicks();
}

}  // namespace

int main(int, char**) {
  // Set-up.
  engine_init("Sprites");

  Sprite* panel = sprite_create(nullptr, nullptr);  // behind everything
  sprite_set_rect(panel, 0.05, 0.05, 0.9, 0.9);
  panel->layer = 255;
  panel->fill = Colour{30, 30, 40, 255};
  panel->outline = Colour{90, 90, 110, 255};
  panel->on_click = sprite_absorb_click;

  Sprite* board = sprite_create(make_checkerboard(), nullptr);
  sprite_set_rect(board, 0.1, 0.1, 0.35, 0.35);  // the 2:1 board gets bars above and below
  board->bar_colour = Colour{60, 20, 20, 255};
  board->texture_outline = Colour{255, 200, 0, 255};

  Sprite* label = sprite_create(texture_from_text("Sprites and textures", kWhite), nullptr);
  sprite_set_rect(label, 0.5, 0.1, 0.4, 0.08);

  Sprite* button = sprite_create(texture_from_text("Click me", kWhite),
                                 texture_from_text("Click me", colour_rgba(255, 224, 64, 255)));
  sprite_set_rect(button, 0.55, 0.3, 0.3, 0.1);
  button->fill = Colour{60, 60, 60, 255};
  button->hover_fill = Colour{90, 90, 90, 255};
  button->outline = Colour{150, 150, 150, 255};
  button->hover_outline = Colour{255, 255, 255, 255};
  button->hover_enabled = true;
  button->on_click = button_clicked;

  counter = sprite_create(nullptr, nullptr);
  sprite_set_rect(counter, 0.55, 0.42, 0.3, 0.06);
  show_clicks();

  Sprite* square = sprite_create(nullptr, nullptr);  // square in pixels: widths in heights
  sprite_set_rect(square, 0.2, 0.6, 0.2, 0.2);
  square->aspect_correct = true;
  square->fill = Colour{40, 160, 60, 255};

  Sprite* bar = sprite_create(nullptr, nullptr);  // turns about its centre
  sprite_set_rect(bar, 0.55, 0.68, 0.3, 0.04);
  bar->rotated = true;
  bar->fill = Colour{200, 80, 40, 255};
  bar->outline = Colour{255, 255, 255, 255};

  // Loop until the window closes.
  while (!engine_quit_requested()) {
    bar->angle += 90.0 * engine_frame_delta();  // a quarter turn a second
    engine_frame();
    fps_update();
  }

  // Tear-down: writes the settings and ends the process.
  engine_shutdown();
}
