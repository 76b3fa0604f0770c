// The video options page of the pause menu: fullscreen, v-sync and controller vibration
// switches whose labels name the change a click would make, the Language row, and Back.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/input/controller.h"
#include "engine/scene/scene.h"
#include "engine/text/language_internal.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"

namespace {

constexpr uint8_t kPanelLayer = 6;
constexpr uint8_t kControlLayer = 5;

const char* fullscreen_label() {
  return engine_text(engine_is_fullscreen() ? N_("Disable Fullscreen") : N_("Enable Fullscreen"));
}
const char* vsync_label() {
  return engine_text(engine_is_vsync() ? N_("Disable V-Sync") : N_("Enable V-Sync"));
}
const char* vibration_label() {
  return engine_text(controller_vibration() ? N_("Disable Controller Vibration")
                                            : N_("Enable Controller Vibration"));
}

// The offered language that is chosen now; the system's when the choice is another.
uint32_t chosen_language_index() {
  uint32_t count = 0;
  const LanguageName* names = language_offered(&count);
  for (uint32_t i = 0; i < count; ++i) {
    if (strcmp(names[i].code, language_chosen()) == 0) return i;
  }
  return 0;
}

// "Language: Deutsch": the row's name in the language shown, the choice in its own.
Texture* language_label() {
  uint32_t count = 0;
  const LanguageName* names = language_offered(&count);
  // TRANSLATORS: the Language row of the video page; %s is the language's own name
  char* text = string_format(engine_text("Language: %s"), names[chosen_language_index()].name);
  Texture* label = texture_from_text(text, MENU_TEXT_COLOUR);
  free(text);
  return label;
}

// A button placed by its rectangle inside the page panel.
Sprite* make_page_button(const char* label, double x, double y, double w, double h,
                         SpriteCallback on_click) {
  Sprite* button = menu_make_button(label, kControlLayer, on_click);
  sprite_set_rect(button, x, y, w, h);
  sprite_place_in(button, menu_state.video_panel);
  return button;
}

}  // namespace

void vorlath::menu_build_video_page(void) {
  MenuState& m = menu_state;
  m.video_panel = menu_make_panel(0.25, 0.25, 0.5, 0.5, kPanelLayer, Colour{31, 31, 31, 255});
  m.fullscreen_button =
      make_page_button(fullscreen_label(), 0.1, 0.025, 0.8, 0.15,
                       menu_button_click<video_fullscreen_clicked>);
  m.vsync_button = make_page_button(vsync_label(), 0.1, 0.225, 0.8, 0.15,
                                     menu_button_click<video_vsync_clicked>);
  m.vibration_button = make_page_button(vibration_label(), 0.1, 0.425, 0.8, 0.15,
                                         menu_button_click<video_vibration_clicked>);
  m.video_back_button = make_page_button(engine_text("Back"), 0.3, 0.825, 0.4, 0.15,
                                          menu_button_click<menu_close_video_page>);
  for (Sprite* s : {m.fullscreen_button, m.vsync_button, m.vibration_button}) {
    menu_page_add_item(&m.video_items, s, MENU_ITEM_SWITCH, nullptr);
  }
  menu_page_add_item(&m.video_items, m.video_back_button, MENU_ITEM_BUTTON, nullptr);
  menu_set_video_page_open(false);
}

void vorlath::menu_destroy_video_page(void) {
  MenuState& m = menu_state;
  sprite_destroy(m.video_panel);
  sprite_destroy(m.fullscreen_button);
  sprite_destroy(m.vsync_button);
  sprite_destroy(m.vibration_button);
  sprite_destroy(m.language_button);
  sprite_destroy(m.video_back_button);
  m.video_panel = m.fullscreen_button = m.vsync_button = m.video_back_button = nullptr;
  m.vibration_button = m.language_button = nullptr;
  m.video_items.clear();
}

void vorlath::menu_open_video_page(Sprite*) { menu_set_video_page_open(true); }
void vorlath::menu_close_video_page(Sprite*) { menu_set_video_page_open(false); }

void vorlath::menu_set_video_page_open(bool open) {
  MenuState& m = menu_state;
  m.video_page_open = open;
  // The Language row is made when the page first opens: until then the menu's sprites are
  // those of the builds before it, so the checksums of recordings made with them (which
  // cover every sprite) hold as long as the page stays closed.
  if (open && !m.language_button) {
    m.language_button = make_page_button(nullptr, 0.1, 0.625, 0.8, 0.15,
                                         menu_button_click<video_language_clicked>);
    m.language_button->texture = language_label();
    // In the focus order between the switches and Back.
    m.video_items.insert(m.video_items.end() - 1,
                         MenuItem{m.language_button, MENU_ITEM_SWITCH, nullptr});
  }
  for (Sprite* s : {m.video_panel, m.fullscreen_button, m.vsync_button, m.vibration_button,
                    m.language_button, m.video_back_button}) {
    menu_set_visible(s, open);
  }
}

void vorlath::video_fullscreen_clicked(Sprite*) {
  engine_toggle_fullscreen();
  if (Sprite* button = menu_state.fullscreen_button) {
    button->texture = texture_from_text(fullscreen_label(), MENU_TEXT_COLOUR);
  }
}

void vorlath::video_vsync_clicked(Sprite*) {
  // Re-creates the renderer; every texture, the page's own included, comes back on it.
  engine_toggle_vsync();
  if (Sprite* button = menu_state.vsync_button) {
    button->texture = texture_from_text(vsync_label(), MENU_TEXT_COLOUR);
  }
}

void vorlath::video_vibration_clicked(Sprite*) {
  controller_set_vibration(!controller_vibration());
  if (Sprite* button = menu_state.vibration_button) {
    button->texture = texture_from_text(vibration_label(), MENU_TEXT_COLOUR);
  }
}

void vorlath::video_language_clicked(Sprite*) {
  uint32_t count = 0;
  const LanguageName* names = language_offered(&count);
  // Every text of the menu, this row's too, is labelled again by the menu's listener.
  language_choose(names[(chosen_language_index() + 1) % count].code);
}

void vorlath::menu_relabel_video_page(void) {
  const MenuState& m = menu_state;
  const auto relabel = [](Sprite* button, const char* text) {
    if (button) button->texture = texture_from_text(text, MENU_TEXT_COLOUR);
  };
  relabel(m.fullscreen_button, fullscreen_label());
  relabel(m.vsync_button, vsync_label());
  relabel(m.vibration_button, vibration_label());
  relabel(m.video_back_button, engine_text("Back"));
  if (m.language_button) m.language_button->texture = language_label();
}
