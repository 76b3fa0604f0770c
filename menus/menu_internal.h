// The pause menu's state, shared by the main menu and its pages, the helpers that give
// every panel and button the same look, and the pages' own operations, which the menu
// wires to its buttons and bindings. Menu and test code only: games use menus/menu.h.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/colour.h"
#include "engine/base/ptrlist.h"
#include "engine/scene/sprite.h"
#include "menus/menu.h"

struct Binding;
struct Slider;

namespace vorlath {

// One line of the key bind editor: a binding's name and its input.
struct KeybindRow {
  Binding* binding;     // not owned
  Sprite* name_sprite;  // owned
  Sprite* key_sprite;   // owned; clicking it starts a capture
};

// One item of a page's focus order.
struct MenuItem {
  Sprite* sprite;   // drawn and clicked; a slider's track
  MenuItemKind kind;
  Slider* slider;   // a slider's; none otherwise
};

// The level the focus is on: the main menu or one of its pages.
enum class MenuLevel { None, Main, Video, Audio, KeyBinds, App };

// The navigation bindings, in registration order.
enum MenuNav { kNavUp, kNavDown, kNavLeft, kNavRight, kNavSelect, kNavSelectAlt, kNavBack,
               kNavCount };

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
  MenuClickHook click_hook = nullptr;
  MenuOpenCallback on_open = nullptr;   // told when the menu opens, with open_context
  MenuOpenCallback on_close = nullptr;  // told when it closes
  void* open_context = nullptr;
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
  Sprite* music_track = nullptr;     // the music volume: track, bar and slider
  Sprite* music_bar = nullptr;
  Slider* music_slider = nullptr;
  Sprite* effects_track = nullptr;   // the effects volume: track, bar and slider
  Sprite* effects_bar = nullptr;
  Slider* effects_slider = nullptr;

  // key bind editor
  PtrList keybind_rows;  // of KeybindRow; row k shows binding k of the registry
  uint64_t keybind_first_row = 0;
  Sprite* keybind_panel = nullptr;
  Sprite* keybind_down_arrow = nullptr;
  Sprite* keybind_up_arrow = nullptr;
  Sprite* keybind_back_button = nullptr;

  // keyboard and controller focus
  std::vector<MenuItem> video_items, audio_items, app_items;  // focus orders
  MenuLevel focus_level = MenuLevel::None;
  uint64_t focus_index = 0;
  bool focus_shown = false;
  Sprite* focus_frames[3] = {};  // nested frames around the focused item
  Binding* nav[kNavCount] = {};
  bool nav_down[kNavCount] = {};   // pressed and not yet released: a key's repeats wait
  double nav_held[kNavCount] = {};  // seconds a direction has been held
  double nav_repeat[kNavCount] = {};  // seconds until its next repeat
  uint64_t back_serial = UINT64_MAX;  // the press that backed out last (two bindings, one press)
  Sprite* vibration_button = nullptr;
  Sprite* language_button = nullptr;  // the video page's Language row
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

// Tells the click hook, when one is installed, that the button is being activated.
void menu_report_click(Sprite* button);
// The on_click of a menu button whose action is `action`: reports the click, then acts.
template <SpriteCallback action>
void menu_button_click(Sprite* button) {
  menu_report_click(button);
  action(button);
}

// ---- the main menu's own steps --------------------------------------------------
// Opens or closes the main menu (its pages stay as they are) and, when that changes
// whether it is open, tells the game's open or close callback.
void menu_set_open(bool open);
// Shows or hides the panel and buttons from the menu's state.
void menu_apply_visibility(void);
// Stacks the shown buttons in the panel's band (y 0.25 to 0.75).
void menu_layout_buttons(void);
// Press callback of "Pause Menu": backs out one level.
void menu_on_pause_key(Binding* ignored);

// ---- focus ----------------------------------------------------------------------
// Registers the navigation bindings and makes the focus frames (end of menu_build).
void menu_build_focus(void);
// Destroys the frames and lets the pointer and the frame step go.
void menu_destroy_focus(void);
// Appends an item to a page's focus order.
void menu_page_add_item(std::vector<MenuItem>* page, Sprite* sprite, MenuItemKind kind,
                        Slider* slider);
// Takes note of a change of level: the new level's first item (or, back on the main
// menu, the button of the page left) gets the focus, shown when a navigation input made
// the change (by_nav) and hidden when the mouse did.
void menu_focus_sync(bool by_nav);
// Whether this press may back out a level: false when another binding on the same
// press already did (the pause key and "Menu Back" share Escape).
bool menu_claim_back(void);
// Backs out one level: the open page closes, else the menu closes.
void menu_back_one_level(void);
// Flips controller vibration and relabels the switch.
void video_vibration_clicked(Sprite* ignored);

// ---- video page ---------------------------------------------------------------
// Creates the page's panel, fullscreen, v-sync and vibration switches and Back, hidden;
// the Language row is made when the page first opens.
void menu_build_video_page(void);
void menu_destroy_video_page(void);
// Click callback of Video Options.
void menu_open_video_page(Sprite* ignored);
// Click callback of the page's Back; the pause key closes the page the same way.
void menu_close_video_page(Sprite* ignored);
// Shows or hides the page.
void menu_set_video_page_open(bool open);
// Flips fullscreen and relabels the switch.
void video_fullscreen_clicked(Sprite* ignored);
// Flips v-sync (re-creating the renderer) and relabels the switch.
void video_vsync_clicked(Sprite* ignored);
// Chooses the next language the row offers (after the last, the system's again).
void video_language_clicked(Sprite* ignored);
// Labels the page's switches and Back again in the language shown now.
void menu_relabel_video_page(void);

// ---- audio page ---------------------------------------------------------------
// Creates the page with its volume slider, hidden; brings the master volume into [0, 1].
void menu_build_audio_page(void);
void menu_destroy_audio_page(void);
// Click callback of Audio Options.
void menu_open_audio_page(Sprite* ignored);
// Click callback of the page's Back; the pause key closes the page the same way.
void menu_close_audio_page(Sprite* ignored);
// Shows or hides the page.
void menu_set_audio_page_open(bool open);
// Change callback of the volume slider: stores the volume and relabels the bar.
void audio_volume_changed(Slider* ignored);
// Change callbacks of the music and effects sliders: set the group's volume and relabel.
void audio_music_volume_changed(Slider* ignored);
void audio_effects_volume_changed(Slider* ignored);
// Flips mute-while-away and relabels the switch.
void audio_mute_clicked(Sprite* ignored);
// Labels the page's switch, volumes and Back again in the language shown now.
void menu_relabel_audio_page(void);

// ---- key bind editor ----------------------------------------------------------
// Creates the editor's fixed sprites, hidden, and the two wheel bindings that scroll it.
void menu_build_keybind_page(void);
// Destroys the fixed sprites and every row.
void menu_destroy_keybind_page(void);
// Click callback of Edit Key Binds.
void menu_open_keybind_page(Sprite* ignored);
// Click callback of the editor's Back; the pause key closes it the same way.
void menu_close_keybind_page(Sprite* ignored);
// Shows or hides the rows, panel, Back and arrows by whether the editor is open.
void keybind_page_apply(void);
// Adds rows for new bindings, lays them out and relabels every input.
void keybind_rows_refresh(void);
// Shows the sixteen rows from the first row shown, one below the other; hides the rest.
void keybind_rows_layout(void);
// Shows each arrow when there is something to scroll to in its direction.
void keybind_arrows_update(void);
// Scroll the list by one row (click callbacks of the arrows).
void keybind_scroll_down(Sprite* ignored);
void keybind_scroll_up(Sprite* ignored);
// Scroll the list by one row (press callbacks of the wheel bindings).
void keybind_scroll_down(Binding* ignored);
void keybind_scroll_up(Binding* ignored);
// Labels Back and every row's name and inputs again in the language shown now.
void menu_relabel_keybind_page(void);
// The name a binding is shown by: the engine's catalogue's, else the game's, else itself.
const char* menu_binding_display_name(const Binding* binding);
// Waits for the next key, button or wheel step and binds it to the row's binding.
void keybind_capture_clicked(Sprite* sprite);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
