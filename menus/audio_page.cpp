// The audio options page of the pause menu: the mute-while-away switch, the master
// volume, and under it the music and effects volumes, each a fill bar with its name and
// percentage written over the whole track, and Back.
#include <cstdlib>
#include <initializer_list>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/scene/scene.h"
#include "engine/text/language_internal.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"

namespace {

constexpr uint8_t kPanelLayer = 6;
constexpr uint8_t kControlLayer = 5;
constexpr uint8_t kBarLayer = 5;    // a volume's bar, and in front of it
constexpr uint8_t kTrackLayer = 4;  // its track with the label

const char* mute_label() {
  return engine_text(engine_get_mute_while_away() ? N_("Don't Mute While Away")
                                                  : N_("Mute While Away"));
}

// A sprite placed by its rectangle inside the page panel.
void place(Sprite* sprite, double x, double y, double w, double h) {
  sprite_set_rect(sprite, x, y, w, h);
  sprite_place_in(sprite, menu_state.audio_panel);
}

// A volume slider whose track and bar share the rectangle at `y` on the panel: the bar
// fills from the left as far as the value, and the track in front of it is a white frame
// carrying the label, so the label keeps its place and size at every value (0 % too).
Slider* make_volume_slider(double y, Sprite** track, Sprite** bar, void (*changed)(Slider*)) {
  *track = sprite_create(nullptr, nullptr);
  place(*track, 0.1, y, 0.8, 0.15);
  (*track)->layer = kTrackLayer;
  (*track)->outline = Colour{255, 255, 255, 255};
  (*track)->hover_outline = Colour{255, 255, 255, 255};
  (*track)->hover_enabled = true;

  *bar = sprite_create(nullptr, nullptr);
  place(*bar, 0.1, y, 0.8, 0.15);
  (*bar)->layer = kBarLayer;
  menu_style_button(*bar);
  (*bar)->hover_enabled = false;

  Slider* slider = slider_create(*track, *bar, false, true, false);
  slider->on_change = changed;
  slider->min = 0;
  slider->max = 1;
  return slider;
}

// Labels a volume slider's track "<name>: <percent>%".
void label_volume(Sprite* track, const char* name, double value) {
  unsigned percent = static_cast<unsigned>(round_half_away(value * 100));
  // TRANSLATORS: a volume bar: its name and its level in percent ("Master Volume: 80%")
  char* text = string_format(engine_text("%s: %u%%"), engine_text(name), percent);
  track->texture = texture_from_text(text, MENU_TEXT_COLOUR);
  free(text);
}

}  // namespace

void vorlath::menu_build_audio_page(void) {
  MenuState& m = menu_state;
  m.audio_panel = menu_make_panel(0.25, 0.25, 0.5, 0.5, kPanelLayer, Colour{31, 31, 31, 255});

  m.mute_button = menu_make_button(mute_label(), kControlLayer,
                                   menu_button_click<audio_mute_clicked>);
  place(m.mute_button, 0.1, 0.025, 0.8, 0.15);

  m.volume_slider = make_volume_slider(0.225, &m.volume_track, &m.volume_bar,
                                       audio_volume_changed);
  slider_set_value(m.volume_slider, engine_get_master_volume());
  // Labels the bar and brings the stored volume into the slider's range.
  audio_volume_changed(m.volume_slider);

  m.music_slider = make_volume_slider(0.425, &m.music_track, &m.music_bar,
                                      audio_music_volume_changed);
  slider_set_value(m.music_slider, audio_group_volume(audio_group_music()));
  audio_music_volume_changed(m.music_slider);

  m.effects_slider = make_volume_slider(0.625, &m.effects_track, &m.effects_bar,
                                        audio_effects_volume_changed);
  slider_set_value(m.effects_slider, audio_group_volume(audio_group_effects()));
  audio_effects_volume_changed(m.effects_slider);

  m.audio_back_button = menu_make_button(engine_text("Back"), kControlLayer,
                                         menu_button_click<menu_close_audio_page>);
  place(m.audio_back_button, 0.3, 0.825, 0.4, 0.15);

  menu_page_add_item(&m.audio_items, m.mute_button, MENU_ITEM_SWITCH, nullptr);
  menu_page_add_item(&m.audio_items, m.volume_track, MENU_ITEM_SLIDER, m.volume_slider);
  menu_page_add_item(&m.audio_items, m.music_track, MENU_ITEM_SLIDER, m.music_slider);
  menu_page_add_item(&m.audio_items, m.effects_track, MENU_ITEM_SLIDER, m.effects_slider);
  menu_page_add_item(&m.audio_items, m.audio_back_button, MENU_ITEM_BUTTON, nullptr);

  menu_set_audio_page_open(false);
}

void vorlath::menu_destroy_audio_page(void) {
  MenuState& m = menu_state;
  sprite_destroy(m.audio_panel);
  sprite_destroy(m.mute_button);
  slider_destroy(m.volume_slider);
  slider_destroy(m.music_slider);
  slider_destroy(m.effects_slider);
  sprite_destroy(m.audio_back_button);
  m.audio_panel = m.mute_button = m.volume_track = m.volume_bar = m.audio_back_button = nullptr;
  m.music_track = m.music_bar = m.effects_track = m.effects_bar = nullptr;
  m.volume_slider = m.music_slider = m.effects_slider = nullptr;
  m.audio_items.clear();
}

void vorlath::menu_open_audio_page(Sprite*) { menu_set_audio_page_open(true); }
void vorlath::menu_close_audio_page(Sprite*) { menu_set_audio_page_open(false); }

void vorlath::menu_set_audio_page_open(bool open) {
  MenuState& m = menu_state;
  m.audio_page_open = open;
  for (Sprite* s : {m.audio_panel, m.mute_button, m.volume_track, m.volume_bar, m.music_track,
                    m.music_bar, m.effects_track, m.effects_bar, m.audio_back_button}) {
    menu_set_visible(s, open);
  }
}

void vorlath::audio_volume_changed(Slider*) {
  const MenuState& m = menu_state;
  if (!m.volume_slider) return;
  double value = m.volume_slider->value;
  engine_set_master_volume(value);
  label_volume(m.volume_track, N_("Master Volume"), value);
}

void vorlath::audio_music_volume_changed(Slider*) {
  const MenuState& m = menu_state;
  if (!m.music_slider) return;
  audio_group_set_volume(audio_group_music(), m.music_slider->value);
  label_volume(m.music_track, N_("Music Volume"), m.music_slider->value);
}

void vorlath::audio_effects_volume_changed(Slider*) {
  const MenuState& m = menu_state;
  if (!m.effects_slider) return;
  audio_group_set_volume(audio_group_effects(), m.effects_slider->value);
  label_volume(m.effects_track, N_("Effects Volume"), m.effects_slider->value);
}

void vorlath::audio_mute_clicked(Sprite*) {
  engine_set_mute_while_away(!engine_get_mute_while_away());
  if (Sprite* button = menu_state.mute_button) {
    button->texture = texture_from_text(mute_label(), MENU_TEXT_COLOUR);
  }
}

void vorlath::menu_relabel_audio_page(void) {
  const MenuState& m = menu_state;
  if (m.mute_button) m.mute_button->texture = texture_from_text(mute_label(), MENU_TEXT_COLOUR);
  if (m.audio_back_button)
    m.audio_back_button->texture = texture_from_text(engine_text("Back"), MENU_TEXT_COLOUR);
  if (m.volume_slider) label_volume(m.volume_track, N_("Master Volume"), m.volume_slider->value);
  if (m.music_slider) label_volume(m.music_track, N_("Music Volume"), m.music_slider->value);
  if (m.effects_slider)
    label_volume(m.effects_track, N_("Effects Volume"), m.effects_slider->value);
}
