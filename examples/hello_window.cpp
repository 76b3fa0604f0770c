// The smallest program on the engine: it opens a window, runs frames until the window
// is closed, and shuts down, writing "settings.txt" on the way out. Every other example
// and the game itself have this skeleton. Run it from the run directory (it reads the
// font there).
#include <vorlath/vorlath.h>

int main(int, char**) {
  // Set-up: settings, window, renderer and font; on failure the engine ends the program.
  engine_init("Hello, window");

  // Loop: one frame step per iteration; closing the window sets the quit flag.
  while (!engine_quit_requested()) {
    engine_frame();
  }

  // Tear-down: writes the settings back, releases everything and exits with status 0.
  engine_shutdown();
}
