// The engine's pause menu on a small scene: Escape opens and closes it and backs out
// of its pages; the key bind editor lists the menu's own bindings and a "Say Hello"
// binding on 'h'; every button the menu activates is reported by its click hook (where a
// game plays its click sound). The game is told when the menu opens and closes, and
// stops its spinning square meanwhile. App Settings opens a page of the game's own (a
// switch, a slider and Back) that the keyboard and a controller walk like the engine's
// pages. Exit ends the program. Run it from the run directory.
#include <vorlath/vorlath.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

// The game's own state, handed to the menu's callbacks as their context.
struct Game {
  Sprite* square = nullptr;
  bool paused = false;  // the menu is open: the square stands still
  int opened = 0;       // how often the menu opened
};
Game game;

// The game's settings page: a panel, a switch, a slider and Back.
struct SettingsPage {
  Sprite* panel = nullptr;
  Sprite* spin_switch = nullptr;
  Sprite* speed_track = nullptr;
  Sprite* speed_bar = nullptr;
  Slider* speed = nullptr;
  Sprite* back = nullptr;
  bool clockwise = true;
};
SettingsPage page;

void say_hello(Binding* binding) {
  printf("hello from \"%s\"\n", binding->name);
  fflush(stdout);
}

// Called by the menu just before any of its buttons acts.
void on_menu_click(Sprite*) {
  printf("menu button clicked\n");
  fflush(stdout);
}

// The menu opened or closed: the context is the game's own record.
void on_menu_open(void* context) {
  Game* g = static_cast<Game*>(context);
  g->paused = true;
  ++g->opened;
  printf("menu opened (%d)\n", g->opened);
  fflush(stdout);
}
void on_menu_close(void* context) {
  static_cast<Game*>(context)->paused = false;
  printf("menu closed\n");
  fflush(stdout);
}

// ---- the game's settings page ---------------------------------------------------------
constexpr uint32_t kWhite = colour_rgba(255, 255, 255, 255);  // text: red in the lowest byte

const char* spin_label() { return page.clockwise ? "Spin: Clockwise" : "Spin: Anticlockwise"; }

void spin_clicked(Sprite*) {
  page.clockwise = !page.clockwise;
  page.spin_switch->texture = texture_from_text(spin_label(), kWhite);
}

// The label is written over the whole track, so it reads at every value.
void speed_changed(Slider* slider) {
  char text[32];
  snprintf(text, sizeof text, "Speed: %.0f deg/s", slider->value);
  page.speed_track->texture = texture_from_text(text, kWhite);
}

// Shows or hides the page; the menu is told, so that Escape closes the page first.
void show_page(bool open) {
  for (Sprite* s : {page.panel, page.spin_switch, page.speed_track, page.speed_bar, page.back})
    s->visible = open;
  menu_set_app_page_open(open);
}

void back_clicked(Sprite*) { show_page(false); }

Sprite* make_button(const char* label, double y, SpriteCallback on_click) {
  Sprite* button = sprite_create(texture_from_text(label, kWhite), nullptr);
  sprite_set_rect(button, 0.3, y, 0.4, 0.075);
  button->layer = 5;  // a page's controls (menu.h lists the layers)
  button->fill = Colour{31, 31, 31, 191};
  button->outline = Colour{255, 255, 255, 255};
  button->hover_fill = Colour{63, 63, 63, 191};
  button->hover_enabled = true;
  button->on_click = on_click;
  return button;
}

void build_page() {
  page.panel = sprite_create(nullptr, nullptr);
  sprite_set_rect(page.panel, 0.25, 0.25, 0.5, 0.5);
  page.panel->layer = 6;  // in front of the main menu (layers 8 and 7)
  page.panel->fill = Colour{31, 31, 31, 255};
  page.panel->outline = Colour{191, 191, 191, 255};
  page.panel->on_click = sprite_absorb_click;  // clicks on it never reach the menu behind

  page.spin_switch = make_button(spin_label(), 0.3, spin_clicked);

  // A fill bar (layer 5) behind its track (layer 4), which carries the label.
  page.speed_track = sprite_create(nullptr, nullptr);
  sprite_set_rect(page.speed_track, 0.3, 0.45, 0.4, 0.075);
  page.speed_track->layer = 4;
  page.speed_track->outline = Colour{255, 255, 255, 255};
  page.speed_bar = sprite_create(nullptr, nullptr);
  sprite_set_rect(page.speed_bar, 0.3, 0.45, 0.4, 0.075);
  page.speed_bar->layer = 5;
  page.speed_bar->fill = Colour{63, 127, 63, 255};
  page.speed = slider_create(page.speed_track, page.speed_bar, false, true, false);
  page.speed->min = 0;
  page.speed->max = 360;
  page.speed->on_change = speed_changed;
  slider_set_value(page.speed, 90);
  speed_changed(page.speed);

  page.back = make_button("Back", 0.625, back_clicked);

  // The focus order, top to bottom: Up, Down, Left, Right and Select work on it.
  menu_app_page_add_item(page.spin_switch, MENU_ITEM_SWITCH, nullptr);
  menu_app_page_add_item(page.speed_track, MENU_ITEM_SLIDER, page.speed);
  menu_app_page_add_item(page.back, MENU_ITEM_BUTTON, nullptr);
}

void destroy_page() {
  menu_app_page_clear_items();
  slider_destroy(page.speed);  // with its track and bar
  for (Sprite* s : {page.panel, page.spin_switch, page.back}) sprite_destroy(s);
}

// The game's per-frame work: the square spins unless the menu is open.
void spin() {
  if (game.paused) return;
  const double step = page.speed->value * engine_frame_delta();
  game.square->angle += page.clockwise ? step : -step;
  fps_update();
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, then the menu (which registers "Pause Menu" and the two
  // scroll bindings), the game's page, then a binding of our own to re-bind in the editor.
  engine_init("Pause menu");
  menu_build();
  menu_set_click_hook(on_menu_click);
  menu_set_open_callbacks(on_menu_open, on_menu_close, &game);
  build_page();
  menu_set_app_settings_callback(show_page);  // calls show_page(false): hidden at first
  Binding* hello = binding_register("Say Hello", 'h', 0, 0);
  hello->on_press = say_hello;

  Sprite* backdrop = sprite_create(texture_from_text("Press Escape", kWhite), nullptr);
  sprite_set_rect(backdrop, 0.3, 0.05, 0.4, 0.1);
  backdrop->layer = 20;
  game.square = sprite_create(nullptr, nullptr);
  sprite_set_rect(game.square, 0.45, 0.45, 0.1, 0.1);
  game.square->fill = Colour{200, 120, 40, 255};
  game.square->rotated = true;
  game.square->layer = 20;

  // The spinning is the program's per-frame work: as the frame hook it also runs in the
  // frames the key bind editor runs while it waits for a key.
  engine_set_frame_hook(spin);

  // Loop: the menu lives entirely in the frame step's click and key dispatch.
  while (!engine_quit_requested()) engine_frame();

  // Tear-down: the game's page and the menu before the engine; bindings and settings are
  // saved by shutdown.
  sprite_destroy(backdrop);
  sprite_destroy(game.square);
  menu_set_app_settings_callback(nullptr);
  destroy_page();
  menu_destroy();
  engine_shutdown();
}
