// Takes the README's screenshot: the real game in an X window under Xvfb, with the
// frames-per-second readout on, captured just after a real click has burst the box of
// level 1, as level 2 begins.
// Usage: screenshot OUTPUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/boxes.h"
#include "tests/support/xsession.h"

namespace {

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Clicks the first box found within `seconds`; false when none showed up.
bool burst_a_box(const vt::GameWindow& game, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.1) {
    int x = 0, y = 0;
    if (vt::find_box(game.snapshot(), &x, &y)) {
      game.click(x, y);
      return true;
    }
    pause(0.1);
  }
  return false;
}

bool save_png(const vt::Picture& picture, const char* path) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, picture.w, picture.h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  for (int y = 0; y < picture.h; ++y) {
    auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < picture.w; ++x) {
      const vt::Rgba& c = picture.at(x, y);
      const Uint8 rgba[4] = {c.r, c.g, c.b, 255};
      memcpy(row + 4 * x, rgba, 4);
    }
  }
  bool ok = IMG_SavePNG(surface, path) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: screenshot OUTPUT.png\n");
    return 2;
  }
  vt::XSession x(1024, 640);
  if (!x.ok()) {
    fprintf(stderr, "screenshot: Xvfb did not start\n");
    return 1;
  }
  vt::RunDir dir;
  // A window of 960 by 540 keeps the picture small.
  vt::write_file(dir.file("settings.txt"), "0 960 540 0 1 1.000000");
  vt::GameWindow game(x, dir.path);
  if (!game.wait_for_window()) {
    fprintf(stderr, "screenshot: the game's window did not appear\n");
    return 1;
  }
  pause(3.5);  // the splash
  game.key("p");
  pause(1.2);  // the readout shows a figure after its first second
  if (!burst_a_box(game, 5)) {
    fprintf(stderr, "screenshot: no box to click\n");
    return 1;
  }
  pause(0.15);  // the fragments on their way out
  vt::Picture picture = game.snapshot();
  game.request_close();
  game.wait_exit();
  if (picture.w == 0 || !save_png(picture, argv[1])) {
    fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  printf("screenshot: wrote %s (%d by %d)\n", argv[1], picture.w, picture.h);
  return 0;
}
