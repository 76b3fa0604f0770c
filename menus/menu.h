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
// Destroys every sprite and the slider of the menu and its pages.
void menu_destroy(void);
bool menu_is_open(void);
void menu_show(void);
// Closes the menu (click callback of Resume).
void menu_resume(Sprite* ignored);
// Shows or hides the panel and buttons from the menu's state.
void menu_apply_visibility(void);
// Stacks the shown buttons in the panel's band (y 0.25 to 0.75).
void menu_layout_buttons(void);
void menu_set_exit_enabled(bool enabled);
void menu_set_app_settings_callback(AppSettingsCallback callback);
void menu_set_app_page_open(bool open);
void menu_set_pause_prehandler(PausePrehandler prehandler);
// Press callback of "Pause Menu": backs out one level.
void menu_on_pause_key(Binding* ignored);

// ---- video page ---------------------------------------------------------------
void menu_build_video_page(void);
void menu_destroy_video_page(void);
void menu_open_video_page(Sprite* ignored);
void menu_close_video_page(Sprite* ignored);
void menu_set_video_page_open(bool open);
void video_fullscreen_clicked(Sprite* ignored);
void video_vsync_clicked(Sprite* ignored);

// ---- audio page ---------------------------------------------------------------
void menu_build_audio_page(void);
void menu_destroy_audio_page(void);
void menu_open_audio_page(Sprite* ignored);
void menu_close_audio_page(Sprite* ignored);
void menu_set_audio_page_open(bool open);
void audio_volume_changed(Slider* ignored);
void audio_mute_clicked(Sprite* ignored);

// ---- key bind editor ----------------------------------------------------------
void menu_build_keybind_page(void);
void menu_destroy_keybind_page(void);
void menu_open_keybind_page(Sprite* ignored);
void menu_close_keybind_page(Sprite* ignored);
void keybind_page_apply(void);
void keybind_rows_refresh(void);
void keybind_rows_layout(void);
void keybind_arrows_update(void);
// Scroll the list by one row (click callbacks of the arrows).
void keybind_scroll_down(Sprite* ignored);
void keybind_scroll_up(Sprite* ignored);
// Scroll the list by one row (press callbacks of the wheel bindings).
void keybind_scroll_down(Binding* ignored);
void keybind_scroll_up(Binding* ignored);
// Waits for the next key, button or wheel step and binds it to the row's binding.
void keybind_capture_clicked(Sprite* sprite);
