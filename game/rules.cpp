// The rules of the game: levels of grey boxes, bursts into fading fragments, the
// countdown with its timeout back to level 1, the flashing level title, the best
// level kept in "topscore.txt", and the binding that toggles the FPS readout.
#include <SDL_keycode.h>
#include <libintl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/scene/scene.h"
#include "engine/text/language.h"
#include "game/game.h"
#include "game/sounds.h"

// The engine's helpers the game uses, from the engine's namespace.
using vorlath::mem_alloc;
using vorlath::string_format;

Game game;

namespace {

constexpr const char* kBestFile = "topscore.txt";
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kKeyP = 112;
constexpr uint32_t kKeyF12 = SDLK_F12;

constexpr double kBoxSize = 0.1;
constexpr uint8_t kBoxLayer = 120;
constexpr uint8_t kFragmentLayer = 130;
constexpr uint8_t kTextLayer = 100;
constexpr uint8_t kGrey = 95;
constexpr double kFragmentSpeed = 0.375;  // window sizes per second at a factor of 1
constexpr double kFragmentLife = 1.0;     // seconds
constexpr double kFlashSeconds = 0.5;
// The controller's rumble: a short light knock on a burst, a long heavy one when the
// countdown runs out (motor strengths 0 to 1, seconds).
constexpr double kBurstRumbleLow = 0.2, kBurstRumbleHigh = 0.5, kBurstRumbleSeconds = 0.08;
constexpr double kTimeOutRumble = 0.8, kTimeOutRumbleSeconds = 0.5;

// A random position from 0 to 0.9 in steps of 0.0009, so a box stays inside.
double random_spot() { return static_cast<double>(rand() % 1001) / 1000.0 * 0.9; }

Sprite* create_box() {
  Sprite* box = sprite_create(nullptr, nullptr);
  box->fill = Colour{kGrey, kGrey, kGrey, kGrey};
  box->outline = Colour{191, 191, 191, 191};
  box->hover_enabled = true;
  box->hover_fill = Colour{127, 127, 127, 127};
  box->hover_outline = Colour{255, 255, 255, 255};
  box->on_click = game_box_clicked;
  box->layer = kBoxLayer;
  box->w = kBoxSize;
  box->h = kBoxSize;
  box->x = random_spot();
  box->y = random_spot();
  return box;
}

Sprite* create_text_sprite(double y) {
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite->x = 0.0;
  sprite->y = y;
  sprite->w = 1.0;
  sprite->h = 0.05;
  sprite->layer = kTextLayer;
  return sprite;
}

// Points the sprite at the text in opaque white; the cache keeps its own copy.
void show_text(Sprite* sprite, char* text) {
  if (sprite) sprite->texture = texture_from_text(text, kWhite);
  free(text);
}

void print_best(FILE* stream, void*) {
  fprintf(stream, "%u", static_cast<unsigned>(game.best_level));
}

void free_fragment(Fragment* fragment) {
  sprite_destroy(fragment->sprite);
  free(fragment);
}

}  // namespace

void game_register_fps_toggle(void) {
  Binding* binding = binding_register("Toggle FPS Display", kKeyP, 0, 0);
  binding->on_press = game_toggle_fps;
}

void game_register_screenshot(void) {
  Binding* binding = binding_register("Screenshot", kKeyF12, 0, 0);
  binding->on_press = [](Binding*) { engine_screenshot(); };
  // Saved after the counted lines of "keybinds.txt", where earlier builds never look:
  // they read the file as they wrote it.
  binding->navigation = true;
}

void game_toggle_fps(Binding*) {
  game.fps_shown = !game.fps_shown;
  fps_set_shown(game.fps_shown);
}

// The level's title in the language shown now.
void show_title(void) {
  // TRANSLATORS: the title at the top: the level played and the best level reached
  show_text(game.title_sprite,
            string_format(gettext("Level %u (Best: %u)"), static_cast<unsigned>(game.level),
                          static_cast<unsigned>(game.best_level)));
}

// A new language: the title is written again at once (the countdown is every frame).
void relabel_title(void*) {
  if (game.level != 0) show_title();
}

void game_create_texts(void) {
  game.title_sprite = create_text_sprite(0.0125);
  game.timer_sprite = create_text_sprite(0.9375);
  language_add_listener(relabel_title, nullptr);
}

void game_load_best(void) {
  FILE* file = engine_open_player_file(kBestFile);
  if (!file) return;
  unsigned best = 0;
  game.best_level = fscanf(file, "%u", &best) == 1 ? best : 0;
  fclose(file);
}

// Written to a temporary file and renamed over the old one, so a crash mid-write
// never leaves a truncated best level; a file that cannot be written is skipped.
// A replay writes nothing.
void game_save_best(void) { engine_write_player_file(kBestFile, print_best, nullptr); }

void game_replay_state(ReplayState* state) {
  replay_state_add(state, "level", game.level);
  uint64_t boxes = replay_hash_bytes(replay_hash_start(), &game.boxes.count, 8);
  for (uint64_t i = 0; i < game.boxes.count; ++i) {
    const Sprite* box = ptrlist_at<Sprite>(game.boxes, i);
    const double place[2] = {box->x, box->y};
    boxes = replay_hash_bytes(boxes, place, sizeof place);
  }
  replay_state_add(state, "boxes", boxes);
  uint64_t time_left = 0;
  memcpy(&time_left, &game.time_left, sizeof time_left);
  replay_state_add(state, "time left", time_left);
  replay_state_add(state, "best level", game.best_level);
}

void game_replay_summary(char* text, size_t size) {
  snprintf(text, size, "final level %u, best level %u", static_cast<unsigned>(game.level),
           static_cast<unsigned>(game.best_level));
}

void game_register_replay(void) {
  engine_add_player_file(kBestFile);
  replay_set_state_hook(game_replay_state);
  replay_set_summary_hook(game_replay_summary);
}

void game_start_level(void) {
  ++game.level;
  for (uint64_t i = 0; i < game.level; ++i) ptrlist_append(&game.boxes, create_box());
  if (game.level > game.best_level) game.best_level = game.level;
  show_title();
  game.time_left = 5.0 + static_cast<double>((game.level - 1) / 5);
}

void game_box_clicked(Sprite* box) {
  game_burst_box(box);
  game_play_burst();
  controller_rumble(kBurstRumbleLow, kBurstRumbleHigh, kBurstRumbleSeconds);
  bool found = false;
  for (uint64_t i = 0; i < game.boxes.count && !found; ++i) found = game.boxes.items[i] == box;
  if (!found) return;
  ptrlist_remove(&game.boxes, box);
  sprite_destroy(box);
  if (game.boxes.count != 0) return;
  game_play_chime();
  game.level_failed = false;
  game.flash_time = 0;
  game_start_level();
}

void game_burst_box(Sprite* box) {
  double px = 0, py = 0;
  engine_mouse_position(&px, &py);
  double x = box->x, y = box->y, w = box->w, h = box->h;
  double gx = (px - x) / w;
  double gy = (py - y) / h;
  double right = x + w, bottom = y + h;
  game_add_fragment(x, y, px, py, -gx, -gy);
  game_add_fragment(x, py, px, bottom, -gx, 1 - gy);
  game_add_fragment(px, y, right, py, 1 - gx, -gy);
  game_add_fragment(px, py, right, bottom, 1 - gx, 1 - gy);
}

void game_add_fragment(double left, double top, double right, double bottom, double fx,
                       double fy) {
  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite->fill = Colour{kGrey, kGrey, kGrey, kGrey};
  sprite->layer = kFragmentLayer;
  sprite->x = left;
  sprite->y = top;
  sprite->w = right - left;
  sprite->h = bottom - top;
  Fragment* fragment = static_cast<Fragment*>(mem_alloc(sizeof(Fragment)));
  *fragment = Fragment{sprite, 0.0, fx * kFragmentSpeed, fy * kFragmentSpeed};
  ptrlist_append(&game.fragments, fragment);
}

void game_update_countdown(void) {
  // The text is made before the step, so a level's first frame shows its full time.
  uint64_t ms = static_cast<uint64_t>(game.time_left * 1000.0 + 0.5);
  // TRANSLATORS: the countdown, in milliseconds
  show_text(game.timer_sprite, string_format(gettext("%u ms"), static_cast<unsigned>(ms)));

  double t = game.time_left - engine_frame_delta();
  if (t >= 0) {
    game.time_left = t;
    return;
  }
  game_play_time_out();
  controller_rumble(kTimeOutRumble, kTimeOutRumble, kTimeOutRumbleSeconds);
  game.time_left = 0;
  game.level = 0;
  while (game.boxes.count != 0) {
    Sprite* box = ptrlist_at<Sprite>(game.boxes, 0);
    ptrlist_remove(&game.boxes, box);
    sprite_destroy(box);
  }
  game.level_failed = true;
  game.flash_time = 0;
  game_start_level();
}

void game_update_fragments(void) {
  double dt = engine_frame_delta();
  uint64_t i = 0;
  while (i < game.fragments.count) {
    Fragment* fragment = ptrlist_at<Fragment>(game.fragments, i);
    fragment->elapsed += dt;
    if (fragment->elapsed > kFragmentLife) {
      // The next fragment moves into this slot, so the index stays.
      ptrlist_remove(&game.fragments, fragment);
      free_fragment(fragment);
      continue;
    }
    Sprite* sprite = fragment->sprite;
    sprite->x += fragment->vx * dt;
    sprite->y += fragment->vy * dt;
    sprite->fill.a = static_cast<uint8_t>((1.0 - fragment->elapsed) * kGrey);
    ++i;
  }
}

void game_update_flash(void) {
  game.flash_time += engine_frame_delta();
  if (!game.title_sprite) return;
  if (game.flash_time >= kFlashSeconds) {
    game.title_sprite->tint = Colour{255, 255, 255, 255};
    return;
  }
  uint8_t e = static_cast<uint8_t>(game.flash_time * 2.0 * 255.0);
  Colour& tint = game.title_sprite->tint;
  tint.r = game.level_failed ? 255 : e;
  tint.g = game.level_failed ? e : 255;
  tint.b = e;
}
