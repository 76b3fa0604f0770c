// The pause menu: a half-transparent panel with a column of buttons in front of the
// running game, opened and closed by the "Pause Menu" binding (Escape or the controller's
// Start), which also backs out of whichever page is open. The pages live in their own
// files.
#include <SDL.h>

#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/core/viewport_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "engine/text/language_internal.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"

MenuState vorlath::menu_state;

namespace {

// The smallest window, in window units, at which the menu's texts stay legible: the key
// bind editor's rows are then 13 pixels high.
constexpr int kLeastWindowWidth = 640;
constexpr int kLeastWindowHeight = 360;

// The panel's band, which the buttons share out between them.
constexpr double kBandTop = 0.25;
constexpr double kBandHeight = 0.5;

constexpr uint8_t kPanelLayer = 8;
constexpr uint8_t kButtonLayer = 7;

// The gap between buttons for 4, 5 and 6 buttons shown; the height follows from
// (n + 1) gaps and n heights filling the band.
double gap_for(int shown) {
  switch (shown) {
    case 6: return 0.01;
    case 5: return 0.015;
    default: return 0.0225;
  }
}

// The main menu's labels, in English; shown in the player's language.
constexpr const char* kResumeLabel = N_("Resume");
constexpr const char* kAppSettingsLabel = N_("App Settings");
constexpr const char* kVideoLabel = N_("Video Options");
constexpr const char* kAudioLabel = N_("Audio Options");
constexpr const char* kKeybindLabel = N_("Edit Key Binds");
constexpr const char* kExitLabel = N_("Exit");

void relabel(Sprite* button, const char* label) {
  if (button) button->texture = texture_from_text(engine_text(label), MENU_TEXT_COLOUR);
}

// Every text of the menu and its pages again, in the language shown now.
void relabel_menu(void*) {
  const MenuState& m = menu_state;
  relabel(m.resume_button, kResumeLabel);
  relabel(m.app_settings_button, kAppSettingsLabel);
  relabel(m.video_button, kVideoLabel);
  relabel(m.audio_button, kAudioLabel);
  relabel(m.keybind_button, kKeybindLabel);
  relabel(m.exit_button, kExitLabel);
  menu_relabel_video_page();
  menu_relabel_audio_page();
  menu_relabel_keybind_page();
}

// The click of App Settings: asks the game to open its page.
void app_settings_clicked(Sprite*) {
  if (menu_state.app_settings_callback) menu_state.app_settings_callback(true);
}

Sprite* make_main_button(const char* label, SpriteCallback on_click) {
  Sprite* button = menu_make_button(engine_text(label), kButtonLayer, on_click);
  button->x = 0.25;
  button->w = 0.5;
  return button;
}

}  // namespace

// ---- shared look ----------------------------------------------------------------

Sprite* vorlath::menu_make_panel(double x, double y, double w, double h, uint8_t layer, Colour fill) {
  Sprite* panel = sprite_create(nullptr, nullptr);
  sprite_set_rect(panel, x, y, w, h);
  panel->layer = layer;
  panel->fill = fill;
  panel->outline = Colour{191, 191, 191, 255};
  panel->on_click = sprite_absorb_click;
  return panel;
}

void vorlath::menu_style_button(Sprite* sprite) {
  sprite->fill = Colour{31, 31, 31, 191};
  sprite->outline = Colour{255, 255, 255, 255};
  sprite->hover_fill = Colour{63, 63, 63, 191};
  sprite->hover_outline = Colour{255, 255, 255, 255};
  sprite->hover_enabled = true;
}

Sprite* vorlath::menu_make_button(const char* label, uint8_t layer, SpriteCallback on_click) {
  Sprite* button = sprite_create(texture_from_text(label, MENU_TEXT_COLOUR), nullptr);
  button->layer = layer;
  button->on_click = on_click;
  menu_style_button(button);
  return button;
}

void vorlath::menu_set_visible(Sprite* sprite, bool visible) {
  if (sprite) sprite->visible = visible;
}

// ---- the main menu ----------------------------------------------------------------

void menu_build(void) {
  MenuState& m = menu_state;
  m.menu_panel = menu_make_panel(0.2, 0.25, 0.6, 0.5, kPanelLayer, Colour{95, 95, 95, 127});

  m.resume_button = make_main_button(kResumeLabel, menu_button_click<menu_resume>);
  m.app_settings_button =
      make_main_button(kAppSettingsLabel, menu_button_click<app_settings_clicked>);

  menu_build_video_page();
  m.video_button = make_main_button(kVideoLabel, menu_button_click<menu_open_video_page>);

  menu_build_audio_page();
  m.audio_button = make_main_button(kAudioLabel, menu_button_click<menu_open_audio_page>);

  m.keybind_button = make_main_button(kKeybindLabel, menu_button_click<menu_open_keybind_page>);
  m.exit_button = make_main_button(kExitLabel, menu_button_click<engine_request_quit>);

  menu_set_app_settings_callback(m.app_settings_callback);
  menu_apply_visibility();

  Binding* pause =
      binding_register_pad("Pause Menu", 27, 0, 0, SDL_CONTROLLER_BUTTON_START + 1, 0);
  if (pause) pause->on_press = menu_on_pause_key;

  menu_build_keybind_page();
  menu_build_focus();
  language_add_listener(relabel_menu, nullptr);
  viewport_set_least_window_size(kLeastWindowWidth, kLeastWindowHeight);
}

void menu_destroy(void) {
  MenuState& m = menu_state;
  viewport_set_least_window_size(0, 0);
  language_remove_listener(relabel_menu, nullptr);
  menu_destroy_focus();
  menu_destroy_video_page();
  menu_destroy_audio_page();
  menu_destroy_keybind_page();
  sprite_destroy(m.menu_panel);
  sprite_destroy(m.exit_button);
  sprite_destroy(m.resume_button);
  sprite_destroy(m.video_button);
  sprite_destroy(m.audio_button);
  sprite_destroy(m.keybind_button);
  sprite_destroy(m.app_settings_button);
  // Back to the state before the first build, so that the menu can be built again.
  m = MenuState{};
}

bool menu_is_open(void) { return menu_state.menu_open; }

void menu_show(void) { menu_set_open(true); }

void menu_resume(Sprite*) { menu_set_open(false); }

void vorlath::menu_set_open(bool open) {
  MenuState& m = menu_state;
  const bool changed = m.menu_open != open;
  m.menu_open = open;
  menu_apply_visibility();
  if (!changed) return;
  // As installed now; a callback may install others, for the next change.
  MenuOpenCallback callback = open ? m.on_open : m.on_close;
  if (callback) callback(m.open_context);
}

void menu_set_open_callbacks(MenuOpenCallback on_open, MenuOpenCallback on_close,
                             void* context) {
  menu_state.on_open = on_open;
  menu_state.on_close = on_close;
  menu_state.open_context = context;
}

void vorlath::menu_apply_visibility(void) {
  const MenuState& m = menu_state;
  bool open = m.menu_open;
  for (Sprite* s : {m.menu_panel, m.resume_button, m.video_button, m.audio_button,
                    m.keybind_button, m.exit_button}) {
    menu_set_visible(s, open);
  }
  menu_set_visible(m.app_settings_button, open && m.app_settings_callback != nullptr);
  menu_set_visible(m.exit_button, open && m.exit_enabled);
}

void vorlath::menu_layout_buttons(void) {
  const MenuState& m = menu_state;
  bool with_app = m.app_settings_callback != nullptr;
  bool with_exit = m.exit_enabled;
  int shown = 4 + (with_app ? 1 : 0) + (with_exit ? 1 : 0);
  double g = gap_for(shown);
  double h = (kBandHeight - (shown + 1) * g) / shown;

  // Fixed order, top to bottom; a hidden button takes no slot.
  struct Slot {
    Sprite* button;
    bool shown;
  };
  const Slot order[] = {{m.resume_button, true},  {m.app_settings_button, with_app},
                        {m.video_button, true},   {m.audio_button, true},
                        {m.keybind_button, true}, {m.exit_button, with_exit}};
  int k = 0;
  for (const Slot& slot : order) {
    if (!slot.shown) continue;
    if (slot.button) slot.button->y = kBandTop + g + k * (g + h);
    ++k;
  }
  for (const Slot& slot : order) {
    if (slot.button) slot.button->h = h;
  }
  if (!with_app && m.app_settings_button && m.video_button) {
    m.app_settings_button->y = m.video_button->y;
  }
  if (!with_exit && m.exit_button) m.exit_button->y = kBandTop + kBandHeight;
}

void menu_set_exit_enabled(bool enabled) {
  menu_state.exit_enabled = enabled;
  menu_set_visible(menu_state.exit_button, enabled && menu_state.menu_open);
  menu_layout_buttons();
}

void menu_set_app_settings_callback(AppSettingsCallback callback) {
  MenuState& m = menu_state;
  m.app_page_open = false;
  m.app_settings_callback = callback;
  if (callback) {
    menu_set_visible(m.app_settings_button, m.menu_open);
    callback(false);
  } else {
    menu_set_visible(m.app_settings_button, false);
  }
  menu_layout_buttons();
}

void menu_set_app_page_open(bool open) { menu_state.app_page_open = open; }

void menu_set_pause_prehandler(PausePrehandler prehandler) {
  menu_state.pause_prehandler = prehandler;
}

void menu_set_click_hook(MenuClickHook hook) { menu_state.click_hook = hook; }

void vorlath::menu_report_click(Sprite* button) {
  if (menu_state.click_hook) menu_state.click_hook(button);
}

void vorlath::menu_on_pause_key(Binding* binding) {
  MenuState& m = menu_state;
  // Called for a press (not by a test or a game directly): "Menu Back" on the same press
  // must not back out a second level.
  if (binding && !menu_claim_back()) return;
  if (m.pause_prehandler && m.pause_prehandler()) return;
  const bool was_open = m.menu_open;
  menu_back_one_level();
  if (!was_open && m.menu_open) {
    // Opened from the keyboard or a controller, the first button has the focus; from a
    // mouse button (the pause key bound to one), no focus shows until a navigation input.
    const bool mouse_only =
        binding && binding->key == 0 && binding->pad_button == 0 && binding->pad_axis == 0;
    menu_focus_sync(!mouse_only);
  } else {
    menu_focus_sync(true);
  }
}

void vorlath::menu_back_one_level(void) {
  MenuState& m = menu_state;
  if (m.keybind_page_open) {
    menu_close_keybind_page(nullptr);
  } else if (m.video_page_open) {
    menu_close_video_page(nullptr);
  } else if (m.audio_page_open) {
    menu_close_audio_page(nullptr);
  } else if (m.app_page_open) {
    m.app_page_open = false;
    if (m.app_settings_callback) m.app_settings_callback(false);
  } else {
    menu_set_open(!m.menu_open);
  }
}
