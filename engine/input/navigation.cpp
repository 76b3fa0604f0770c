// Relays the frame's mouse reading to the menus' navigation step.
#include "engine/input/navigation.h"

namespace {

NavigationFrame installed = nullptr;
bool seen = false;
int last_x = 0, last_y = 0;

}  // namespace

void vorlath::navigation_set_frame(NavigationFrame frame) {
  installed = frame;
  seen = false;
}

void vorlath::navigation_frame(int mouse_x, int mouse_y) {
  // The first reading after installing is where the mouse rests, not a move.
  const bool moved = seen && (mouse_x != last_x || mouse_y != last_y);
  seen = true;
  last_x = mouse_x;
  last_y = mouse_y;
  if (installed) installed(moved);
}
