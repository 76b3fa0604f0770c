// The engine's ready-made pause menu: a panel of buttons (Resume, App Settings,
// Video Options, Audio Options, Edit Key Binds, Exit) and the video, audio and
// key-bind pages. Escape backs out one level at a time.
#pragma once

struct Sprite;
struct Slider;
struct Binding;

// A game's own settings page: called with true to open it and false to close it.
typedef void (*AppSettingsCallback)(bool open);
// Asked first on every pause-key press; true consumes the key.
typedef bool (*PausePrehandler)(void);

// ---- the main menu ------------------------------------------------------------
// Creates the menu, its pages and the "Pause Menu" binding; everything starts hidden.
void menu_build(void);
// Destroys every sprite and the slider of the menu and its pages, and resets the menu
// state so that it can be built again.
void menu_destroy(void);
// Whether the main panel and its buttons are shown.
bool menu_is_open(void);
// Opens the menu.
void menu_show(void);
// Closes the menu (click callback of Resume).
void menu_resume(Sprite* ignored);
// Shows or hides the panel and buttons from the menu's state.
void menu_apply_visibility(void);
// Stacks the shown buttons in the panel's band (y 0.25 to 0.75).
void menu_layout_buttons(void);
// Offers or hides the Exit button and lays the buttons out again.
void menu_set_exit_enabled(bool enabled);
// Registers the game's settings page (none: no App Settings button); calls it with false.
void menu_set_app_settings_callback(AppSettingsCallback callback);
// The game reports whether its settings page is open.
void menu_set_app_page_open(bool open);
// Installs the function asked first on every pause-key press (none: remove it).
void menu_set_pause_prehandler(PausePrehandler prehandler);
// Press callback of "Pause Menu": backs out one level.
void menu_on_pause_key(Binding* ignored);

// ---- video page ---------------------------------------------------------------
// Creates the page's panel, fullscreen and v-sync switches and Back, hidden.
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
// Flips mute-while-away and relabels the switch.
void audio_mute_clicked(Sprite* ignored);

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
// Waits for the next key, button or wheel step and binds it to the row's binding.
void keybind_capture_clicked(Sprite* sprite);
