// The engine's ready-made pause menu: a panel of buttons (Resume, App Settings,
// Video Options, Audio Options, Edit Key Binds, Exit) and the video, audio and
// key-bind pages. Escape backs out one level at a time.
//
// Its sprites lie on these layers (0 is the front), in front of a game that draws on
// layers 9 and behind:
//   8  the main menu's panel
//   7  the main menu's buttons
//   6  a page's panel (video, audio, key binds)
//   5  a page's buttons, switches and key-bind rows; the audio page's volume bars
//   4  the audio page's volume tracks, a frame with the label, in front of their bars
//   2  the frame around the focused item
// A game's own settings page (menu_set_app_settings_callback) is drawn the same way: its
// panel on layer 6, in front of the main menu, and its controls on layers 5 and 4, so
// that the focus frame shows over them.
#pragma once

struct Slider;
struct Sprite;

// A game's own settings page: called with true to open it and false to close it.
typedef void (*AppSettingsCallback)(bool open);
// Asked first on every pause-key press; true consumes the key.
typedef bool (*PausePrehandler)(void);
// Told of every activation of a menu button, with the button, just before its action.
typedef void (*MenuClickHook)(Sprite* button);
// Told that the menu opened or closed, with the context given to menu_set_open_callbacks.
typedef void (*MenuOpenCallback)(void* context);

// ---- the main menu ------------------------------------------------------------
// Creates the menu, its pages and the "Pause Menu" binding; everything starts hidden.
void menu_build(void);
// Destroys every sprite and the slider of the menu and its pages, and resets the menu
// state so that it can be built again.
void menu_destroy(void);
// Whether the menu is open: its panel and buttons are shown, and a page may be open in
// front of them. A game may poll this, or be told by menu_set_open_callbacks.
bool menu_is_open(void);
// Opens the menu.
void menu_show(void);
// Closes the menu (click callback of Resume).
void menu_resume(Sprite* ignored);
// Installs the functions told when the menu opens and when it closes (either may be
// none), each called with `context` once per change, after the menu has changed: by the
// pause key, "Menu Back", Resume, menu_show or menu_resume. Moving between the menu and
// its pages is no change. The menu never stops the game: a game that pauses its own
// stepping, animations or input behind the menu does so here. Called again, it replaces
// both functions and the context; menu_destroy removes them without calling either.
void menu_set_open_callbacks(MenuOpenCallback on_open, MenuOpenCallback on_close,
                             void* context);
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

// ---- keyboard and controller focus ----------------------------------------------
// The menu and each page have a focused item, framed on the screen: "Menu Up" and
// "Menu Down" (arrow keys, d-pad, left stick) move it, "Menu Select" (Enter, A) and
// "Menu Select Alternate" (Space) activate it as a click would, "Menu Back" (Escape, B)
// backs out one level as the pause key does, "Menu Left" and "Menu Right" step a focused
// slider (held: on and on) or flip a focused switch. The mouse over an item focuses it.
// Opened by the keyboard or a controller the first item has the focus; opened by the
// mouse no focus shows until a navigation input comes.

// What Left and Right do to an item: a button nothing, a switch flips as a click would,
// a slider moves by a twentieth of its range.
enum MenuItemKind { MENU_ITEM_BUTTON, MENU_ITEM_SWITCH, MENU_ITEM_SLIDER };
// Appends an item to the focus order of the game's settings page (top to bottom): the
// sprite that is drawn and clicked (a slider's track) and, for a slider, the slider.
// The engine's own pages are made of the same items.
void menu_app_page_add_item(Sprite* sprite, MenuItemKind kind, Slider* slider);
// Empties the game's page's focus order (before the page is built again).
void menu_app_page_clear_items(void);
// The sprite of the focused item while a focus is shown; none otherwise. Valid while the
// item exists.
Sprite* menu_focused_item(void);
