// The key-binds file the game writes after a first run without one: the ten bindings it
// registers, in registration order, then the controller inputs of those that have one,
// then the menu's seven navigation bindings and the game's Screenshot (F12) in a part of
// their own.
#pragma once

// The pointer's five bindings, which have controller inputs only (string literal).
#define VT_POINTER_BINDINGS  \
  "\n12 Pointer Left 0 0 0"  \
  "\n13 Pointer Right 0 0 0" \
  "\n10 Pointer Up 0 0 0"    \
  "\n12 Pointer Down 0 0 0"  \
  "\n13 Pointer Click 0 0 0"

// The controller part of the game's file with the default controller inputs.
#define VT_DEFAULT_CONTROLLER_PART \
  "\ncontroller 6"                 \
  "\n10 Pause Menu start"          \
  "\n12 Pointer Left -leftx"       \
  "\n13 Pointer Right +leftx"      \
  "\n10 Pointer Up -lefty"         \
  "\n12 Pointer Down +lefty"       \
  "\n13 Pointer Click a"

// The menu part with the navigation bindings' defaults: arrow keys, d-pad and left stick;
// Enter and A; Space; Escape and B; then the game's Screenshot: F12.
#define VT_DEFAULT_MENU_PART                          \
  "\nmenu 8"                                          \
  "\n7 Menu Up 1073741906 0 0 2 dpup -lefty"          \
  "\n9 Menu Down 1073741905 0 0 2 dpdown +lefty"      \
  "\n9 Menu Left 1073741904 0 0 2 dpleft -leftx"      \
  "\n10 Menu Right 1073741903 0 0 2 dpright +leftx"   \
  "\n11 Menu Select 13 0 0 1 a"                       \
  "\n21 Menu Select Alternate 32 0 0 0"               \
  "\n9 Menu Back 27 0 0 1 b"                          \
  "\n10 Screenshot 1073741893 0 0 0"

namespace vt {

// The file of the five bindings the engine's menu, the FPS toggle and the splash register,
// none with a controller input: as it was before controllers.
inline constexpr const char* kEngineKeybindsFile =
    "5"
    "\n10 Pause Menu 27 0 0"
    "\n20 Scroll Down Keybinds 0 0 -1"
    "\n18 Scroll Up Keybinds 0 0 1"
    "\n18 Toggle FPS Display 112 0 0"
    "\n16 Skip Logo Screen 27 0 0";

inline constexpr const char* kDefaultControllerPart = VT_DEFAULT_CONTROLLER_PART;
inline constexpr const char* kDefaultMenuPart = VT_DEFAULT_MENU_PART;

inline constexpr const char* kDefaultKeybindsFile =
    "10"
    "\n10 Pause Menu 27 0 0"
    "\n20 Scroll Down Keybinds 0 0 -1"
    "\n18 Scroll Up Keybinds 0 0 1"
    "\n18 Toggle FPS Display 112 0 0"
    "\n16 Skip Logo Screen 27 0 0" VT_POINTER_BINDINGS VT_DEFAULT_CONTROLLER_PART
    VT_DEFAULT_MENU_PART;

}  // namespace vt
