// The engine's ready-made pause menu: a panel of buttons (Resume, App Settings,
// Video Options, Audio Options, Edit Key Binds, Exit) and the video, audio and
// key-bind pages. Escape backs out one level at a time.
#pragma once

struct Sprite;

// A game's own settings page: called with true to open it and false to close it.
typedef void (*AppSettingsCallback)(bool open);
// Asked first on every pause-key press; true consumes the key.
typedef bool (*PausePrehandler)(void);
// Told of every activation of a menu button, with the button, just before its action.
typedef void (*MenuClickHook)(Sprite* button);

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
// Offers or hides the Exit button and lays the buttons out again.
void menu_set_exit_enabled(bool enabled);
// Registers the game's settings page (none: no App Settings button); calls it with false.
void menu_set_app_settings_callback(AppSettingsCallback callback);
// The game reports whether its settings page is open.
void menu_set_app_page_open(bool open);
// Installs the function asked first on every pause-key press (none: remove it).
void menu_set_pause_prehandler(PausePrehandler prehandler);
// Installs the function told of every button activation (none: remove it): each click,
// by the mouse or the controller's pointer, on a main-menu button, a page's switch or
// Back, the key bind editor's arrows or one of its input rows, calls it with the button
// before the button acts. The pause key and the mouse wheel activate no button, and a
// click on a panel or on the volume bar is none either. menu_destroy removes it.
void menu_set_click_hook(MenuClickHook hook);
