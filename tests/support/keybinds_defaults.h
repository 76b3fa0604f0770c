// The key-binds file the game writes after a first run without one: the five bindings
// it registers, in registration order.
#pragma once

namespace vt {

inline constexpr const char* kDefaultKeybindsFile =
    "5"
    "\n10 Pause Menu 27 0 0"
    "\n20 Scroll Down Keybinds 0 0 -1"
    "\n18 Scroll Up Keybinds 0 0 1"
    "\n18 Toggle FPS Display 112 0 0"
    "\n16 Skip Logo Screen 27 0 0";

}  // namespace vt
