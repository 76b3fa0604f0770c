// The pause menu's state, shared by the main menu and its pages, and the helpers
// that give every panel and button the same look. Menu and test code only.
#pragma once
#include <cstdint>

#include "engine/scene/colour.h"
#include "engine/scene/ptrlist.h"
#include "engine/scene/sprite.h"
#include "menus/menu.h"

struct Binding;

// One line of the key bind editor: a binding's name and its input.
struct KeybindRow {
  Binding* binding;     // not owned
  Sprite* name_sprite;  // owned
  Sprite* key_sprite;   // owned; clicking it starts a capture
};

// Everything the menu and its pages hold (a single instance).
struct MenuState {
  // main menu
  bool menu_open = false;
  bool exit_enabled = true;
  AppSettingsCallback app_settings_callback = nullptr;
  bool app_page_open = false;
  bool video_page_open = false;
  bool audio_page_open = false;
  bool keybind_page_open = false;
  PausePrehandler pause_prehandler = nullptr;
  Sprite* menu_panel = nullptr;
  Sprite* resume_button = nullptr;
  Sprite* app_settings_button = nullptr;
  Sprite* video_button = nullptr;
  Sprite* audio_button = nullptr;
  Sprite* keybind_button = nullptr;
  Sprite* exit_button = nullptr;

  // video page
  Sprite* video_panel = nullptr;
  Sprite* fullscreen_button = nullptr;
  Sprite* vsync_button = nullptr;
  Sprite* video_back_button = nullptr;

  // audio page
  Sprite* audio_panel = nullptr;
  Sprite* mute_button = nullptr;
  Sprite* volume_track = nullptr;
  Sprite* volume_bar = nullptr;
  Sprite* audio_back_button = nullptr;
  Slider* volume_slider = nullptr;

  // key bind editor
  PtrList keybind_rows;  // of KeybindRow; row k shows binding k of the registry
  uint64_t keybind_first_row = 0;
  Sprite* keybind_panel = nullptr;
  Sprite* keybind_down_arrow = nullptr;
  Sprite* keybind_up_arrow = nullptr;
  Sprite* keybind_back_button = nullptr;
};

extern MenuState menu_state;

// Rows of the key bind editor shown at once.
inline constexpr uint64_t KEYBIND_ROWS_PER_PAGE = 16;

// Opaque white, the colour of every menu text.
inline constexpr uint32_t MENU_TEXT_COLOUR = 0xFFFFFFFF;

// A panel: no texture, filled and framed, on `layer`, stopping clicks that land on it.
Sprite* menu_make_panel(double x, double y, double w, double h, uint8_t layer, Colour fill);
// A button with a white text label and the menu's button look (fill, frame, hover).
Sprite* menu_make_button(const char* label, uint8_t layer, SpriteCallback on_click);
// Gives a sprite the menu's button colours and turns its hover on.
void menu_style_button(Sprite* sprite);
// Shows or hides a sprite; none is ignored.
void menu_set_visible(Sprite* sprite, bool visible);
