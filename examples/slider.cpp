// Sliders: a horizontal knob slider whose value sets the grey of a square, and a
// vertical fill bar that sets its size. Drag either with the left mouse button.
// Run it from the run directory (it reads the font there).
#include <vorlath/vorlath.h>

#include <cstdio>

namespace {

Sprite* square = nullptr;

Sprite* make_sprite(double x, double y, double w, double h, Colour fill) {
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, x, y, w, h);
  sprite->fill = fill;
  sprite->outline = Colour{255, 255, 255, 255};
  return sprite;
}

void grey_changed(Slider* slider) {
  uint8_t grey = static_cast<uint8_t>(slider->value);
  square->fill = Colour{grey, grey, grey, 255};
}

void size_changed(Slider* slider) {
  square->w = square->h = slider->value;
  square->x = 0.5 - slider->value / 2;
  square->y = 0.5 - slider->value / 2;
}

// The usual set-up: sprites placed, the slider made, its range set, the value placed,
// and the change handler run once by hand.
Slider* make_slider(Sprite* track, Sprite* knob, bool vertical, bool fill_bar, double min,
                    double max, double value, SliderCallback on_change) {
  Slider* slider = slider_create(track, knob, vertical, fill_bar, false);
  slider->min = min;
  slider->max = max;
  slider->on_change = on_change;
  slider_set_value(slider, value);
  on_change(slider);
  return slider;
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, the square, and two sliders that change it.
  engine_init("Sliders");
  square = make_sprite(0.4, 0.4, 0.2, 0.2, Colour{127, 127, 127, 255});
  square->layer = 10;

  Sprite* grey_track = make_sprite(0.1, 0.85, 0.8, 0.05, Colour{});
  Sprite* grey_knob = make_sprite(0.1, 0.85, 0.04, 0.05, Colour{191, 191, 191, 255});
  Slider* grey = make_slider(grey_track, grey_knob, false, false, 0, 255, 127, grey_changed);

  // A vertical bar grows upward from the bottom of its track.
  Sprite* size_track = make_sprite(0.9, 0.1, 0.04, 0.6, Colour{});
  Sprite* size_bar = make_sprite(0.9, 0.1, 0.04, 0.6, Colour{63, 127, 63, 255});
  Slider* size = make_slider(size_track, size_bar, true, true, 0.05, 0.5, 0.2, size_changed);

  // Loop: the frame step feeds whichever slider is being dragged.
  while (!engine_quit_requested()) {
    engine_frame();
    fps_update();
  }

  // Tear-down: each slider takes its two sprites with it.
  printf("grey %.0f, size %.2f\n", grey->value, size->value);
  slider_destroy(grey);
  slider_destroy(size);
  sprite_destroy(square);
  engine_shutdown();
}
