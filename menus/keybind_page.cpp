// The key bind editor: one row per registered binding with its name and its inputs (the
// menu's navigation bindings last, as in the file), sixteen rows at a time, scrolled by
// two arrows or the mouse wheel. Clicking an input
// waits for the next key, mouse button, wheel step, controller button or controller axis
// direction and binds it to the row (Escape or the controller's Back cancels).
#include <SDL.h>

#include <libintl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "engine/text/language_internal.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"

namespace {

constexpr uint8_t kPanelLayer = 6;
constexpr uint8_t kControlLayer = 5;

constexpr double kFirstRowY = 0.01875;
constexpr double kRowStep = 0.05;
constexpr double kRowHeight = 0.0375;

// The page is wider than the other pages, and most of a row is its inputs' column: a
// binding with a key and two controller inputs ("Up, D-pad up, Left stick up") is then
// drawn at the row's full height, 13 pixels at the smallest window the menu allows.
constexpr double kPanelX = 0.15, kPanelW = 0.7;
constexpr double kNameX = 0.18, kNameW = 0.25;
constexpr double kInputX = 0.45, kInputW = 0.37;

constexpr Colour kKeyOutline{127, 127, 127, 127};
constexpr Colour kKeyFill{0, 0, 0, 0};
constexpr Colour kCapturingOutline{255, 255, 255, 255};
constexpr Colour kCapturingFill{63, 63, 63, 255};

uint64_t row_count() { return menu_state.keybind_rows.count; }
KeybindRow* row_at(uint64_t i) { return ptrlist_at<KeybindRow>(menu_state.keybind_rows, i); }

Sprite* make_arrow(const char* image, double x, SpriteCallback on_click) {
  Sprite* arrow = sprite_create(texture_from_image(image), nullptr);
  sprite_set_rect(arrow, x, 0.875, 0.075, 0.1);
  arrow->layer = kControlLayer;
  arrow->texture_outline = Colour{127, 127, 127, 255};
  arrow->hover_texture_outline = Colour{191, 191, 191, 255};
  arrow->hover_enabled = true;
  arrow->on_click = on_click;
  arrow->visible = menu_state.keybind_page_open;
  return arrow;
}

void append_row(Binding* binding) {
  KeybindRow* row = static_cast<KeybindRow*>(mem_alloc(sizeof(KeybindRow)));
  *row = KeybindRow{binding, nullptr, nullptr};
  ptrlist_append(&menu_state.keybind_rows, row);

  row->name_sprite = sprite_create(
      texture_from_text(menu_binding_display_name(binding), MENU_TEXT_COLOUR), nullptr);
  row->key_sprite = sprite_create(nullptr, nullptr);

  Sprite* name = row->name_sprite;
  name->x = kNameX;
  name->w = kNameW;
  name->h = kRowHeight;
  name->layer = kControlLayer;

  Sprite* key = row->key_sprite;
  key->x = kInputX;
  key->w = kInputW;
  key->h = kRowHeight;
  key->layer = kControlLayer;
  key->outline = kKeyOutline;
  key->hover_outline = Colour{191, 191, 191, 127};
  key->hover_enabled = true;
  key->on_click = menu_button_click<keybind_capture_clicked>;
}

// The text that names a binding's inputs: its key, mouse button or wheel step, and its
// controller inputs.
Texture* input_label(const Binding* binding) {
  char* text = binding_input_label(binding);
  Texture* label = texture_from_text(text, MENU_TEXT_COLOUR);
  free(text);
  return label;
}

}  // namespace

void vorlath::menu_build_keybind_page(void) {
  MenuState& m = menu_state;
  m.keybind_panel = menu_make_panel(kPanelX, 0, kPanelW, 1, kPanelLayer, Colour{31, 31, 31, 255});
  m.keybind_panel->visible = m.keybind_page_open;
  m.keybind_down_arrow = make_arrow("arrow_down.png", 0.65, menu_button_click<keybind_scroll_down>);
  m.keybind_up_arrow = make_arrow("arrow_up.png", 0.55, menu_button_click<keybind_scroll_up>);
  m.keybind_back_button = menu_make_button(engine_text("Back"), kControlLayer,
                                           menu_button_click<menu_close_keybind_page>);
  sprite_set_rect(m.keybind_back_button, 0.3, 0.9, 0.2, 0.05);
  m.keybind_back_button->visible = m.keybind_page_open;

  if (Binding* down = binding_register("Scroll Down Keybinds", 0, 0, -1)) {
    down->on_press = keybind_scroll_down;
  }
  if (Binding* up = binding_register("Scroll Up Keybinds", 0, 0, 1)) {
    up->on_press = keybind_scroll_up;
  }
}

const char* vorlath::menu_binding_display_name(const Binding* binding) {
  const char* name = binding->name;
  if (!name || !*name || strcmp(language_current(), "en") == 0) return name;
  const char* shown = engine_text(name);
  // A name the engine's catalogue does not hold may be one of the game's own bindings.
  return shown != name ? shown : gettext(name);
}

void vorlath::menu_relabel_keybind_page(void) {
  MenuState& m = menu_state;
  if (m.keybind_back_button)
    m.keybind_back_button->texture = texture_from_text(engine_text("Back"), MENU_TEXT_COLOUR);
  for (uint64_t k = 0; k < row_count(); ++k) {
    KeybindRow* row = row_at(k);
    row->name_sprite->texture =
        texture_from_text(menu_binding_display_name(row->binding), MENU_TEXT_COLOUR);
    row->key_sprite->texture = input_label(row->binding);
  }
}

void vorlath::menu_destroy_keybind_page(void) {
  MenuState& m = menu_state;
  sprite_destroy(m.keybind_down_arrow);
  sprite_destroy(m.keybind_up_arrow);
  sprite_destroy(m.keybind_back_button);
  sprite_destroy(m.keybind_panel);
  m.keybind_down_arrow = m.keybind_up_arrow = m.keybind_back_button = m.keybind_panel = nullptr;
  while (m.keybind_rows.count > 0) {
    KeybindRow* row = row_at(0);
    ptrlist_remove(&m.keybind_rows, row);
    sprite_destroy(row->name_sprite);
    sprite_destroy(row->key_sprite);
    free(row);
  }
}

void vorlath::menu_open_keybind_page(Sprite*) {
  menu_state.keybind_page_open = true;
  keybind_page_apply();
}

void vorlath::menu_close_keybind_page(Sprite*) {
  menu_state.keybind_page_open = false;
  keybind_page_apply();
}

void vorlath::keybind_page_apply(void) {
  MenuState& m = menu_state;
  if (m.keybind_page_open) {
    keybind_rows_refresh();
  } else {
    for (uint64_t i = 0; i < row_count(); ++i) {
      menu_set_visible(row_at(i)->name_sprite, false);
      menu_set_visible(row_at(i)->key_sprite, false);
    }
  }
  menu_set_visible(m.keybind_panel, m.keybind_page_open);
  menu_set_visible(m.keybind_back_button, m.keybind_page_open);
  keybind_arrows_update();
}

void vorlath::keybind_rows_refresh(void) {
  Binding** bindings = nullptr;
  uint64_t count = 0;
  binding_list(&bindings, &count);
  // The file's order: the bindings of the counted lines in registry order, then the
  // navigation bindings, which the file keeps last. A row whose place a binding
  // registered since took over shows its new binding.
  std::vector<Binding*> order;
  order.reserve(count);
  for (int navigation = 0; navigation < 2; ++navigation) {
    for (uint64_t j = 0; j < count; ++j) {
      if (bindings[j]->navigation == (navigation == 1)) order.push_back(bindings[j]);
    }
  }
  for (uint64_t k = 0; k < row_count(); ++k) {
    KeybindRow* row = row_at(k);
    if (row->binding == order[k]) continue;
    row->binding = order[k];
    row->name_sprite->texture =
        texture_from_text(menu_binding_display_name(order[k]), MENU_TEXT_COLOUR);
  }
  for (uint64_t j = row_count(); j < count; ++j) append_row(order[j]);

  keybind_arrows_update();
  keybind_rows_layout();

  for (uint64_t k = 0; k < row_count() && k < count; ++k) {
    KeybindRow* row = row_at(k);
    row->key_sprite->texture = input_label(row->binding);
  }
}

void vorlath::keybind_rows_layout(void) {
  const MenuState& m = menu_state;
  uint64_t first = m.keybind_first_row;
  for (uint64_t i = 0; i < row_count(); ++i) {
    KeybindRow* row = row_at(i);
    bool shown = m.keybind_page_open && i >= first && i < first + KEYBIND_ROWS_PER_PAGE;
    row->name_sprite->visible = shown;
    row->key_sprite->visible = shown;
    if (shown) {
      double y = kFirstRowY + kRowStep * static_cast<double>(i - first);
      row->name_sprite->y = y;
      row->key_sprite->y = y;
    }
  }
}

void vorlath::keybind_arrows_update(void) {
  const MenuState& m = menu_state;
  bool open = m.keybind_page_open;
  uint64_t first = m.keybind_first_row;
  menu_set_visible(m.keybind_down_arrow, open && first + KEYBIND_ROWS_PER_PAGE < row_count());
  menu_set_visible(m.keybind_up_arrow, open && first > 0);
}

void vorlath::keybind_scroll_down(Sprite*) {
  MenuState& m = menu_state;
  if (m.keybind_first_row + KEYBIND_ROWS_PER_PAGE < row_count()) {
    ++m.keybind_first_row;
    keybind_arrows_update();
  }
  keybind_rows_layout();
}

void vorlath::keybind_scroll_up(Sprite*) {
  MenuState& m = menu_state;
  if (m.keybind_first_row > 0) {
    --m.keybind_first_row;
    keybind_arrows_update();
  }
  keybind_rows_layout();
}

void vorlath::keybind_scroll_down(Binding*) { keybind_scroll_down(static_cast<Sprite*>(nullptr)); }
void vorlath::keybind_scroll_up(Binding*) { keybind_scroll_up(static_cast<Sprite*>(nullptr)); }

void vorlath::keybind_capture_clicked(Sprite* sprite) {
  KeybindRow* row = nullptr;
  for (uint64_t i = 0; i < row_count() && !row; ++i) {
    if (row_at(i)->key_sprite == sprite) row = row_at(i);
  }
  if (!row) return;

  engine_set_key_capture(row->binding);
  row->key_sprite->texture = nullptr;
  row->key_sprite->outline = kCapturingOutline;
  row->key_sprite->fill = kCapturingFill;

  // The engine keeps running whole frames while it waits; the event dispatch writes the
  // next input into the binding and empties the slot. Closing the window ends the wait
  // too, with the binding as it was, so the game can shut down without a key press.
  while (engine_key_capture() != nullptr) {
    if (engine_quit_requested()) {
      engine_set_key_capture(nullptr);
      break;
    }
    engine_frame();
  }

  row->key_sprite->outline = kKeyOutline;
  row->key_sprite->fill = kKeyFill;
  keybind_rows_refresh();
}
