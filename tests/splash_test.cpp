// The logo splash: three seconds of logo and name fading out in the last one, ended
// early by Escape (without opening the pause menu) or by closing the window.
// The splash runs its own loop, so a drawing hook drives the clock: every frame it
// advances the clock by a quarter second, notes what the splash shows, and may queue
// an input for the next frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "game/game.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"

namespace {

constexpr double kStep = 0.25;  // exact in binary, so the splash's time adds up exactly

// What one frame of the splash showed (copies: the sprites are gone afterwards).
struct Seen {
  Sprite logo;
  Sprite name;
  bool menu_open;
};

class SplashTest : public vt::MenuTest {
 protected:
  void SetUp() override {
    vt::MenuTest::SetUp();
    game_register_fps_toggle();
    current = this;
    sprites_before = engine.sprites.count;
    engine_set_hook_after_sprites(on_frame);
  }
  void TearDown() override {
    engine_set_hook_after_sprites(nullptr);
    vt::MenuTest::TearDown();
  }

  // The splash's two sprites are the last two created.
  static void on_frame(SDL_Window*, SDL_Renderer*) {
    SplashTest* t = current;
    const PtrList& sprites = engine.sprites;
    if (sprites.count >= t->sprites_before + 2) {
      Sprite* logo = ptrlist_at<Sprite>(sprites, sprites.count - 2);
      Sprite* name = ptrlist_at<Sprite>(sprites, sprites.count - 1);
      t->seen.push_back(Seen{*logo, *name, menu_is_open()});
    }
    int frame_number = static_cast<int>(t->seen.size()) - 1;
    if (frame_number == t->escape_after) t->key_down(SDLK_ESCAPE);
    if (frame_number == t->quit_after) t->quit_event();
    t->advance_clock(kStep);
  }

  static inline SplashTest* current = nullptr;
  uint64_t sprites_before = 0;
  std::vector<Seen> seen;
  int escape_after = -1;  // queue Escape after this frame
  int quit_after = -1;    // queue a window close after this frame
};

class SplashWithoutLogoTest : public SplashTest {
 protected:
  void before_init() override { std::remove((dir() + "/Morvane.png").c_str()); }
};

TEST_F(SplashTest, ShowsLogoAndNameForThreeSecondsFadingInTheLast) {
  game_splash();

  // The first frame measures no time; then t = 0, 0.25, ..., 2.75.
  ASSERT_EQ(seen.size(), 13u);
  const Seen& first = seen.front();
  EXPECT_NE(first.logo.texture, nullptr);
  EXPECT_EQ(first.name.texture, texture_from_text("Morvane Games", 0xFFFF3F00));
  EXPECT_DOUBLE_EQ(first.logo.x, 0.2);
  EXPECT_DOUBLE_EQ(first.logo.w, 0.6);
  EXPECT_DOUBLE_EQ(first.logo.h, 0.6);
  EXPECT_DOUBLE_EQ(first.name.y, 0.8);
  EXPECT_DOUBLE_EQ(first.name.h, 0.1);

  std::vector<int> alphas;
  for (const Seen& s : seen) {
    EXPECT_EQ(s.logo.tint, s.name.tint);
    alphas.push_back(s.logo.tint.a);
  }
  std::vector<int> expected(10, 255);  // t from 0 to 2.0: opaque
  expected.insert(expected.end(), {191, 127, 63});  // t = 2.25, 2.5, 2.75
  EXPECT_EQ(alphas, expected);

  EXPECT_EQ(engine.sprites.count, sprites_before) << "both sprites are gone";
  EXPECT_FALSE(game.splash_skipped);
}

TEST_F(SplashTest, EscapeSkipsItWithoutOpeningTheMenu) {
  escape_after = 2;
  game_splash();
  EXPECT_EQ(seen.size(), 4u) << "the frame that handles Escape is the last";
  EXPECT_TRUE(game.splash_skipped);
  for (const Seen& s : seen) EXPECT_FALSE(s.menu_open);
  EXPECT_FALSE(menu_is_open());
  EXPECT_EQ(engine.sprites.count, sprites_before);

  // Afterwards Escape is the pause key again, and the skip binding stays behind, inert.
  game.splash_skipped = false;
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
  EXPECT_FALSE(game.splash_skipped);
  Binding* skip = binding_register("Skip Logo Screen", 0, 0, 0);
  EXPECT_EQ(skip->key, 27u);
  EXPECT_EQ(skip->on_press, nullptr);
}

TEST_F(SplashTest, ClosingTheWindowEndsItAtOnce) {
  quit_after = 1;
  game_splash();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(engine_quit_requested());
  EXPECT_EQ(engine.sprites.count, sprites_before);
}

TEST_F(SplashWithoutLogoTest, AMissingLogoLeavesOnlyTheNameForTheSameTime) {
  game_splash();
  ASSERT_EQ(seen.size(), 13u);
  EXPECT_EQ(seen.front().logo.texture, nullptr);
  EXPECT_NE(seen.front().name.texture, nullptr);
}

}  // namespace
