// Takes the README's screenshot: the real game in an X window under Xvfb, with the
// frames-per-second readout on, captured just after a real click has burst the box of
// level 1, as level 2 begins. With --example, takes the manual's picture of an example
// program instead: it runs in a folder of its own (the run directory's files linked into
// it, none of the player's files), gets the given input, and its window is captured.
// Usage: screenshot OUTPUT.png
//        screenshot --example OUTPUT.png RUN_DIR PROGRAM TITLE [STEP...]
//   STEP: wait:SECONDS, key:KEYSYM (an X keysym name), click:FX,FY or move:FX,FY (window
//   fractions, 0 to 1 across and down)
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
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

// Links every file of the run directory into `dir`, except the player's files, which the
// example writes itself.
void link_run_dir(const std::string& run_dir, const std::string& dir) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::directory_iterator(run_dir)) {
    std::string name = entry.path().filename().string();
    if (name == "settings.txt" || name == "keybinds.txt" || name == "topscore.txt") continue;
    std::error_code error;
    fs::create_symlink(fs::absolute(entry.path()), fs::path(dir) / name, error);
  }
}

// Runs one step of input; false (with a message) when it cannot be understood.
bool run_step(const vt::GameWindow& window, const std::string& step) {
  size_t colon = step.find(':');
  std::string verb = step.substr(0, colon);
  std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
  double fx = 0, fy = 0;
  if (verb == "wait") {
    pause(atof(value.c_str()));
  } else if (verb == "key" && !value.empty()) {
    window.key(value);
  } else if ((verb == "click" || verb == "move") &&
             sscanf(value.c_str(), "%lf,%lf", &fx, &fy) == 2) {
    int x = static_cast<int>(fx * window.width()), y = static_cast<int>(fy * window.height());
    if (verb == "click") {
      window.click(x, y);
    } else {
      window.move(x, y);
    }
  } else {
    fprintf(stderr, "screenshot: cannot understand the step '%s'\n", step.c_str());
    return false;
  }
  return true;
}

int picture_of_example(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: screenshot --example OUTPUT.png RUN_DIR PROGRAM TITLE [STEP...]\n");
    return 2;
  }
  const char* output = argv[2];
  std::string program = std::filesystem::absolute(argv[4]).string();
  const char* title = argv[5];
  vt::XSession x(1024, 640);
  if (!x.ok()) {
    fprintf(stderr, "screenshot: Xvfb did not start\n");
    return 1;
  }
  vt::RunDir dir;
  link_run_dir(argv[3], dir.path);
  // A window of 800 by 450 keeps the picture small.
  vt::write_file(dir.file("settings.txt"), "0 800 450 0 1 1.000000");
  setenv("VORLATH_GAME_BINARY", program.c_str(), 1);
  vt::GameWindow window(x, dir.path);
  if (!window.wait_for_window(60, true, title)) {
    fprintf(stderr, "screenshot: the window of %s (\"%s\") did not appear\n", argv[4], title);
    return 1;
  }
  // Steps go to a window that has drawn its first frames.
  window.settle(30);
  for (int i = 6; i < argc; ++i) {
    if (!run_step(window, argv[i])) return 2;
  }
  window.settle(30);
  vt::Picture picture = window.snapshot();
  window.request_close();
  window.wait_exit();
  if (picture.w == 0 || !save_png(picture, output)) {
    fprintf(stderr, "screenshot: cannot write %s\n", output);
    return 1;
  }
  printf("screenshot: wrote %s (%d by %d)\n", output, picture.w, picture.h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "--example") == 0) return picture_of_example(argc, argv);
  if (argc != 2) {
    fprintf(stderr, "usage: screenshot OUTPUT.png\n"
                    "       screenshot --example OUTPUT.png RUN_DIR PROGRAM TITLE [STEP...]\n");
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
