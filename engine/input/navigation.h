// The per-frame side of keyboard and controller navigation: once a frame, after the
// mouse was read, the menus learn whether the real mouse moved, so that the mouse over
// an item can take the focus and held directions can repeat.
// Engine and menu code only.
#pragma once

namespace vorlath {

// Called once per frame with whether the real mouse moved since the frame before.
typedef void (*NavigationFrame)(bool mouse_moved);

// Installs the menus' per-frame step (none: remove it).
void navigation_set_frame(NavigationFrame frame);
// Phase 6, after the mouse was read at (x, y) window pixels: runs the installed step.
void navigation_frame(int mouse_x, int mouse_y);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
