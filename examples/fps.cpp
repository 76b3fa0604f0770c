// The frame counter and its readout: a window with a slowly moving square, the
// "FPS: %u" box in the top-left corner toggled with 'p', and the average frame rate
// printed at the end. Run it from the run directory (it reads the font there).
#include <vorlath/vorlath.h>

#include <cstdio>

namespace {

bool readout_on = true;

void toggle_readout(Binding*) {
  readout_on = !readout_on;
  fps_set_shown(readout_on);
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, a binding for 'p', something to look at, the readout.
  engine_init("FPS readout");
  Binding* toggle = binding_register("Toggle FPS Display", 'p', 0, 0);
  toggle->on_press = toggle_readout;
  Sprite* square = sprite_create(nullptr, nullptr);
  square->y = 0.45;
  square->w = square->h = 0.1;
  square->fill = Colour{95, 95, 95, 255};
  square->layer = 10;
  fps_show();

  // Loop: the frame step, then the counter, once per iteration.
  double t = 0;
  while (!engine_quit_requested()) {
    t += engine_frame_delta();
    square->x = 0.45 + 0.4 * (t / 4 - static_cast<int>(t / 4) - 0.5);
    engine_frame();
    fps_update();
  }

  // Tear-down: the readout goes before the engine does.
  printf("last window: %.1f frames per second; average since start: %.1f\n", fps_current(),
         fps_average());
  fps_set_shown(false);
  sprite_destroy(square);
  engine_shutdown();
}
