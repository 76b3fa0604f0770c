// Keyboard and controller focus in the pause menu and its pages. Each level (the main
// menu, a page) has an order of items; the navigation bindings move the focus through
// it, activate the focused item as a click would, step a slider or flip a switch, and
// back out. A frame around the focused item shows it. Once a frame the mouse over an
// item takes the focus to it, held directions repeat, and the frame follows its item.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/input/navigation.h"
#include "engine/scene/scene.h"
#include "engine/text/language_internal.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"

namespace {

constexpr uint8_t kFrameLayer = 2;  // in front of every control of the menu
constexpr Colour kFrameColour{64, 160, 255, 255};
// A held direction repeats after this long, then this often (seconds).
constexpr double kRepeatDelay = 0.4;
constexpr double kRepeatInterval = 0.08;
// A slider moves by this share of its range per step.
constexpr double kSliderStep = 0.05;

// The navigation bindings with their default inputs.
struct NavDefault {
  const char* name;
  uint32_t key;
  uint8_t pad_button;
  int8_t pad_axis;
};
constexpr NavDefault kNavDefaults[kNavCount] = {
    {N_("Menu Up"), SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP + 1,
     -(SDL_CONTROLLER_AXIS_LEFTY + 1)},
    {N_("Menu Down"), SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN + 1,
     SDL_CONTROLLER_AXIS_LEFTY + 1},
    {N_("Menu Left"), SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT + 1,
     -(SDL_CONTROLLER_AXIS_LEFTX + 1)},
    {N_("Menu Right"), SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1,
     SDL_CONTROLLER_AXIS_LEFTX + 1},
    {N_("Menu Select"), SDLK_RETURN, SDL_CONTROLLER_BUTTON_A + 1, 0},
    {N_("Menu Select Alternate"), SDLK_SPACE, 0, 0},
    {N_("Menu Back"), SDLK_ESCAPE, SDL_CONTROLLER_BUTTON_B + 1, 0},
};

MenuLevel current_level() {
  const MenuState& m = menu_state;
  if (m.keybind_page_open) return MenuLevel::KeyBinds;
  if (m.video_page_open) return MenuLevel::Video;
  if (m.audio_page_open) return MenuLevel::Audio;
  if (m.app_page_open) return MenuLevel::App;
  if (m.menu_open) return MenuLevel::Main;
  return MenuLevel::None;
}

// The focus order of a level, top to bottom.
std::vector<MenuItem> items_of(MenuLevel level) {
  const MenuState& m = menu_state;
  std::vector<MenuItem> items;
  auto button = [&items](Sprite* s) {
    if (s) items.push_back(MenuItem{s, MENU_ITEM_BUTTON, nullptr});
  };
  switch (level) {
    case MenuLevel::Main:
      button(m.resume_button);
      if (m.app_settings_callback) button(m.app_settings_button);
      button(m.video_button);
      button(m.audio_button);
      button(m.keybind_button);
      if (m.exit_enabled) button(m.exit_button);
      break;
    case MenuLevel::Video: items = m.video_items; break;
    case MenuLevel::Audio: items = m.audio_items; break;
    case MenuLevel::App: items = m.app_items; break;
    case MenuLevel::KeyBinds:
      // Every row, shown or scrolled away: the list scrolls to the focus.
      for (uint64_t i = 0; i < m.keybind_rows.count; ++i) {
        button(ptrlist_at<KeybindRow>(m.keybind_rows, i)->key_sprite);
      }
      button(m.keybind_back_button);
      break;
    case MenuLevel::None: break;
  }
  return items;
}

// The button on the main menu that opens a page.
Sprite* opener_of(MenuLevel page) {
  const MenuState& m = menu_state;
  switch (page) {
    case MenuLevel::Video: return m.video_button;
    case MenuLevel::Audio: return m.audio_button;
    case MenuLevel::KeyBinds: return m.keybind_button;
    case MenuLevel::App: return m.app_settings_button;
    default: return nullptr;
  }
}

uint64_t index_of(const std::vector<MenuItem>& items, const Sprite* sprite) {
  for (uint64_t i = 0; i < items.size(); ++i) {
    if (items[i].sprite == sprite) return i;
  }
  return 0;
}

// Scrolls the key bind list so that the focused row is among the rows shown.
void keep_row_in_view() {
  MenuState& m = menu_state;
  if (m.focus_level != MenuLevel::KeyBinds || m.focus_index >= m.keybind_rows.count) return;
  uint64_t& first = m.keybind_first_row;
  if (m.focus_index < first) first = m.focus_index;
  if (m.focus_index >= first + KEYBIND_ROWS_PER_PAGE) {
    first = m.focus_index - KEYBIND_ROWS_PER_PAGE + 1;
  }
  keybind_arrows_update();
  keybind_rows_layout();
}

// Places the frames around the focused item, or hides them.
void place_frames() {
  MenuState& m = menu_state;
  Sprite* item = menu_focused_item();
  const bool shown = item && item->visible;
  for (int k = 0; k < 3; ++k) {
    Sprite* frame = m.focus_frames[k];
    if (!frame) continue;
    frame->visible = shown;
    if (!shown) continue;
    const double dx = (k + 1.0) / engine.frame_w, dy = (k + 1.0) / engine.frame_h;
    sprite_set_rect(frame, item->x - dx, item->y - dy, item->w + 2 * dx, item->h + 2 * dy);
  }
}

// The first input after the focus was hidden only shows it: nothing is moved or
// activated that the player could not see. True when it did so.
bool reveal() {
  MenuState& m = menu_state;
  menu_focus_sync(true);
  if (m.focus_level == MenuLevel::None) return true;
  if (m.focus_shown) return false;
  m.focus_shown = true;
  place_frames();
  return true;
}

// The focused item, when there is one.
bool focused(MenuItem* out) {
  const MenuState& m = menu_state;
  std::vector<MenuItem> items = items_of(m.focus_level);
  if (m.focus_index >= items.size()) return false;
  *out = items[m.focus_index];
  return true;
}

// Moves the focus one item up (step < 0) or down. A fresh press past either end goes
// round to the other end; a held direction's repeats stop at the end, so holding Down
// rests on the last item instead of running round and round.
void move(int step, bool repeated) {
  MenuState& m = menu_state;
  if (reveal()) return;
  const uint64_t count = items_of(m.focus_level).size();
  if (count == 0) return;
  const uint64_t at = m.focus_index;  // past the end when the page lost items
  if (step < 0) {
    m.focus_index = at >= count ? count - 1 : at > 0 ? at - 1 : repeated ? 0 : count - 1;
  } else {
    m.focus_index = at + 1 < count ? at + 1 : repeated ? count - 1 : 0;
  }
  keep_row_in_view();
  place_frames();
}

void side(int direction) {
  if (reveal()) return;
  MenuItem item{};
  if (!focused(&item)) return;
  if (item.kind == MENU_ITEM_SWITCH && item.sprite->on_click) {
    item.sprite->on_click(item.sprite);
  } else if (item.kind == MENU_ITEM_SLIDER && item.slider) {
    // Steps land on the grid of steps, so five steps from 100% read 75%.
    Slider* slider = item.slider;
    const double step = kSliderStep * (slider->max - slider->min);
    const double steps = std::round((slider->value - slider->min) / step) + direction;
    slider_set_value(slider, slider->min + steps * step);
    if (slider->on_change) slider->on_change(slider);
  }
  menu_focus_sync(true);
  place_frames();
}

void select() {
  if (reveal()) return;
  MenuItem item{};
  if (!focused(&item) || item.kind == MENU_ITEM_SLIDER || !item.sprite->on_click) return;
  item.sprite->on_click(item.sprite);  // may open or close a level, or capture an input
  menu_focus_sync(true);
  place_frames();
}

MenuNav nav_of(const Binding* binding) {
  for (int n = 0; n < kNavCount; ++n) {
    if (menu_state.nav[n] == binding) return static_cast<MenuNav>(n);
  }
  return kNavCount;
}

// Does what a navigation input asks; `repeated` when a held direction repeats.
void act(MenuNav nav, bool repeated = false) {
  switch (nav) {
    case kNavUp: move(-1, repeated); break;
    case kNavDown: move(1, repeated); break;
    case kNavLeft: side(-1); break;
    case kNavRight: side(1); break;
    case kNavSelect:
    case kNavSelectAlt: select(); break;
    case kNavBack:
      if (current_level() == MenuLevel::None || !menu_claim_back()) return;
      menu_back_one_level();
      menu_focus_sync(true);
      place_frames();
      break;
    case kNavCount: break;
  }
}

// Press callback of every navigation binding. A key's repeats while it is held are left
// to the frame step's own repeat, the same for every kind of input.
void nav_pressed(Binding* binding) {
  MenuState& m = menu_state;
  const MenuNav nav = nav_of(binding);
  if (nav == kNavCount || m.nav_down[nav]) return;
  if (current_level() == MenuLevel::None) return;  // the game has these inputs then
  m.nav_down[nav] = true;
  m.nav_held[nav] = 0;
  m.nav_repeat[nav] = kRepeatDelay;
  act(nav);
}

void nav_released(Binding* binding) {
  const MenuNav nav = nav_of(binding);
  if (nav != kNavCount) menu_state.nav_down[nav] = false;
}

// Held directions repeat.
void repeat_held(double delta) {
  MenuState& m = menu_state;
  for (int n = 0; n < kNavCount; ++n) {
    if (!m.nav_down[n]) continue;
    if (!m.nav[n] || !m.nav[n]->held) {  // released where this step did not hear it
      m.nav_down[n] = false;
      continue;
    }
    if (n != kNavUp && n != kNavDown && n != kNavLeft && n != kNavRight) continue;
    m.nav_repeat[n] -= delta;
    while (m.nav_repeat[n] <= 0 && m.nav_down[n]) {
      m.nav_repeat[n] += kRepeatInterval;
      act(static_cast<MenuNav>(n), true);
    }
  }
}

// The menus' step of every frame.
void focus_frame(bool mouse_moved) {
  MenuState& m = menu_state;
  if (engine_key_capture()) {  // the input being captured belongs to the capture
    place_frames();
    return;
  }
  menu_focus_sync(false);
  if (m.focus_level == MenuLevel::None) {
    place_frames();
    return;
  }
  if (mouse_moved) {
    double x = 0, y = 0;
    engine_mouse_position(&x, &y);
    std::vector<MenuItem> items = items_of(m.focus_level);
    for (uint64_t i = 0; i < items.size(); ++i) {
      if (items[i].sprite->visible && sprite_hit(items[i].sprite, x, y)) {
        m.focus_index = i;
        break;
      }
    }
  }
  repeat_held(engine_frame_delta());
  place_frames();
}

}  // namespace

void vorlath::menu_build_focus(void) {
  MenuState& m = menu_state;
  for (int k = 0; k < 3; ++k) {
    Sprite* frame = sprite_create(nullptr, nullptr);
    frame->layer = kFrameLayer;
    frame->outline = kFrameColour;
    frame->visible = false;
    m.focus_frames[k] = frame;
  }
  for (int n = 0; n < kNavCount; ++n) {
    const NavDefault& d = kNavDefaults[n];
    Binding* binding = binding_register_pad(d.name, d.key, 0, 0, d.pad_button, d.pad_axis);
    binding->navigation = true;
    binding->on_press = nav_pressed;
    binding->on_release = nav_released;
    m.nav[n] = binding;
  }
  navigation_set_frame(focus_frame);
}

void vorlath::menu_destroy_focus(void) {
  MenuState& m = menu_state;
  navigation_set_frame(nullptr);
  controller_pointer_suspend(false);
  for (Sprite*& frame : m.focus_frames) {
    sprite_destroy(frame);
    frame = nullptr;
  }
  for (Binding* binding : m.nav) {
    if (binding && binding->on_press == nav_pressed) {
      binding->on_press = nullptr;
      binding->on_release = nullptr;
    }
  }
}

void vorlath::menu_page_add_item(std::vector<MenuItem>* page, Sprite* sprite, MenuItemKind kind,
                        Slider* slider) {
  if (page && sprite) page->push_back(MenuItem{sprite, kind, slider});
}

void menu_app_page_add_item(Sprite* sprite, MenuItemKind kind, Slider* slider) {
  menu_page_add_item(&menu_state.app_items, sprite, kind, slider);
}

void menu_app_page_clear_items(void) {
  menu_state.app_items.clear();
  if (menu_state.focus_level == MenuLevel::App) menu_state.focus_index = 0;
}

Sprite* menu_focused_item(void) {
  const MenuState& m = menu_state;
  if (!m.focus_shown || m.focus_level == MenuLevel::None) return nullptr;
  MenuItem item{};
  return focused(&item) ? item.sprite : nullptr;
}

void vorlath::menu_focus_sync(bool by_nav) {
  MenuState& m = menu_state;
  const MenuLevel now = current_level();
  if (now == m.focus_level) return;
  const MenuLevel before = m.focus_level;
  m.focus_level = now;
  m.focus_index = 0;
  if (now == MenuLevel::Main) m.focus_index = index_of(items_of(now), opener_of(before));
  // The key bind list keeps its scrolling: the focus starts on the first row shown.
  if (now == MenuLevel::KeyBinds && m.keybind_first_row < m.keybind_rows.count) {
    m.focus_index = m.keybind_first_row;
  }
  m.focus_shown = by_nav && now != MenuLevel::None;
  // In the menus the focus takes the place of the controller's pointer.
  controller_pointer_suspend(now != MenuLevel::None);
}

bool vorlath::menu_claim_back(void) {
  const uint64_t serial = binding_press_serial();
  if (serial == menu_state.back_serial) return false;
  menu_state.back_serial = serial;
  return true;
}
