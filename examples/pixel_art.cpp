// A pixel-art scene at a fixed game resolution: the game draws at 320 by 180 pixels, and
// the engine scales that picture onto the window in whole-number steps (every game pixel
// an exact square of screen pixels), centred between dark bars. The sky is the frame's
// clear colour; in front of it a little house made of raw pixels, a tree, a sun that
// follows the mouse in game pixels, and a sign that counts clicks; a click on the bars
// hits nothing. Resize the window or go fullscreen: the picture steps up or down a whole
// size. Run it from the run directory (it reads the font there).
#include <vorlath/vorlath.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kGameW = 320, kGameH = 180;  // the game's resolution
int clicks = 0;
Sprite* sign = nullptr;

// A rectangle of the picture given in game pixels.
void place(Sprite* sprite, int x, int y, int w, int h) {
  sprite_set_rect(sprite, double(x) / kGameW, double(y) / kGameH, double(w) / kGameW,
                  double(h) / kGameH);
}

Sprite* block(int x, int y, int w, int h, Colour fill) {
  Sprite* sprite = sprite_create(nullptr, nullptr);
  place(sprite, x, y, w, h);
  sprite->fill = fill;
  return sprite;
}

// A 16 by 16 house, one letter per pixel (RGBA8888: red in the top byte).
Texture* make_house() {
  static const char* rows[16] = {
      "......RRRR......", ".....RRRRRR.....", "....RRRRRRRR....", "...RRRRRRRRRR...",
      "..RRRRRRRRRRRR..", ".RRRRRRRRRRRRRR.", "RRRRRRRRRRRRRRRR", "..WWWWWWWWWWWW..",
      "..WWBBWWWWBBWW..", "..WWBBWWWWBBWW..", "..WWWWWWWWWWWW..", "..WWWWWDDWWWWW..",
      "..WWWWWDDWWWWW..", "..WWWWWDDWWWWW..", "..WWWWWDDWWWWW..", "..WWWWWDDWWWWW.."};
  uint32_t pixels[16 * 16];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      switch (rows[y][x]) {
        case 'R': pixels[y * 16 + x] = colour_pixel_rgba(176, 48, 48, 255); break;    // roof
        case 'W': pixels[y * 16 + x] = colour_pixel_rgba(232, 216, 176, 255); break;  // wall
        case 'B': pixels[y * 16 + x] = colour_pixel_rgba(64, 128, 224, 255); break;   // window
        case 'D': pixels[y * 16 + x] = colour_pixel_rgba(96, 56, 24, 255); break;     // door
        default: pixels[y * 16 + x] = colour_pixel_rgba(0, 0, 0, 0); break;           // clear
      }
    }
  }
  return texture_from_pixels(16, 16, pixels, 1);
}

void show_clicks() {
  char* text = vorlath::string_format("clicks: %d", clicks);
  sign->texture = texture_from_text(text, colour_rgba(255, 255, 255, 255));
  free(text);
}

void sign_clicked(Sprite*) {
  ++clicks;
  show_clicks();
}

}  // namespace

int main(int, char**) {
  // Set-up: the game's resolution and the window's first size come before engine_init.
  engine_set_logical_size(kGameW, kGameH, SCALE_INTEGER,
                          colour_rgba(16, 16, 32, 255));  // dark bars
  engine_set_clear_colour(colour_rgba(90, 150, 220, 255));  // the sky behind everything
  engine_set_default_window_size(kGameW * 3, kGameH * 3);  // unless settings.txt says else
  engine_set_minimum_window_size(kGameW, kGameH);
  engine_init("Pixel art");

  block(0, 120, kGameW, 60, Colour{60, 140, 50, 255});     // grass
  Sprite* house = sprite_create(make_house(), nullptr);    // 16 by 16 pixels, drawn 3 times
  place(house, 40, 72, 48, 48);
  block(200, 92, 4, 28, Colour{100, 60, 30, 255});         // tree trunk
  block(190, 72, 24, 24, Colour{30, 100, 40, 255});        // its crown
  Sprite* sun = block(0, 0, 12, 12, Colour{250, 220, 60, 255});

  sign = block(232, 140, 72, 20, Colour{80, 50, 30, 255});
  sign->hover_fill = Colour{120, 80, 40, 255};
  sign->hover_enabled = true;
  sign->keep_aspect = true;  // the text keeps its shape inside the sign
  sign->on_click = sign_clicked;
  show_clicks();

  // Loop until the window closes.
  while (!engine_quit_requested()) {
    double mx = 0, my = 0;
    engine_mouse_position(&mx, &my);  // fractions of the game's picture
    if (mx >= 0 && mx <= 1 && my >= 0 && my <= 1) {
      // Whole game pixels: the sun moves in steps of one, as pixel art does.
      place(sun, int(mx * kGameW) - 6, int(my * kGameH) - 6, 12, 12);
    }
    engine_frame();
  }

  // Tear-down: writes the settings and ends the process.
  engine_shutdown();
}
