// The logo splash: the maker's logo and name for three seconds, fading out during the
// last one, before the first level. Escape skips it without opening the pause menu.
#include "engine/core/engine.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "game/game.h"
#include "menus/menu.h"

namespace {

constexpr double kSplashSeconds = 3.0;
constexpr double kFadeStart = 2.0;
constexpr uint32_t kNameColour = 0xFFFF3F00;  // red 0, green 63, blue 255, opaque

}  // namespace

void splash_skip_pressed(Binding*) { game.splash_skipped = true; }

bool splash_blocks_pause(void) { return true; }

void game_splash(void) {
  // Escape is also the pause key: the menu must stay shut while the splash runs.
  menu_set_pause_prehandler(splash_blocks_pause);
  game.splash_skipped = false;

  Sprite* logo = sprite_create(texture_from_image("Morvane.png"), nullptr);
  sprite_set_rect(logo, 0.2, 0.2, 0.6, 0.6);
  Sprite* name = sprite_create(texture_from_text("Morvane Games", kNameColour), nullptr);
  sprite_set_rect(name, 0.2, 0.8, 0.6, 0.1);

  Binding* skip = binding_register("Skip Logo Screen", 27, 0, 0);
  if (skip) skip->on_press = splash_skip_pressed;

  double t = 0;
  while (!engine_quit_requested()) {
    t += engine_frame_delta();
    if (t >= kSplashSeconds || game.splash_skipped) break;
    if (t >= kFadeStart) {
      uint8_t alpha = static_cast<uint8_t>(static_cast<int>((kSplashSeconds - t) * 255));
      logo->tint.a = alpha;
      name->tint.a = alpha;
    }
    engine_frame();
    fps_update();
  }

  // The binding stays registered (and saved), but does nothing from now on.
  if (skip) skip->on_press = nullptr;
  sprite_destroy(logo);
  sprite_destroy(name);
  menu_set_pause_prehandler(nullptr);
}
