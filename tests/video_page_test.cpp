// The video options page: labels that name the next change, the fullscreen and v-sync
// switches (the latter re-creating the renderer with every texture), Back.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/engine_internal.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"

namespace {

// Tests the video options page by reaching it the way a player does, clicking the menu through the
// harness, and then reading the menu's sprites and flags back. Each button's text is checked by
// comparing its texture pointer with the record that `label` gets for the expected words.
// Fullscreen and v-sync clicks flip the engine state and the button text. The v-sync test checks
// that the same texture records still have handles and still draw after the switch. Back hides the
// page, and opening it again shows the same sprites.
constexpr double kEps = 1e-9;
// A read-only alias for the global menu state, so each test reads the live sprites and flags.
const MenuState& m = menu_state;

class VideoPageTest : public vt::MenuTest {
 protected:
  // Opens the menu and the page the way a player does.
  void open_page() {
    menu_show();
    // ASSERT_TRUE in this void helper ends only `open_page` on failure, and the calling test
    // carries on.
    click_at(0.5, 0.403);  // Video Options
    ASSERT_TRUE(m.video_page_open);
  }
};

// Pointer equality works as a text check because the text cache gives back the same record for the
// same text and colour.
Texture* label(const char* text) { return texture_from_text(text, 0xFFFFFFFF); }

// Starts fullscreen with v-sync on.
class VideoPageFromSettingsTest : public VideoPageTest {
 protected:
  // Written before the engine starts, so the menu builds its first labels from these settings.
  void before_init() override { vt::write_file(dir() + "/settings.txt", "1 1280 720 1 1 1.0"); }
};

TEST_F(VideoPageTest, ButtonsArePlacedInThePanelAndStartHidden) {
  // The button rects are centred in the panel (0.25 to 0.75): fullscreen runs from 0.3 to 0.7,
  // with its middle at 0.5; Back runs from 0.4 to 0.6, also with its middle at 0.5.
  struct Case {
    const char* name;
    Sprite* sprite;
    double x, y, w, h;
    int layer;
  } cases[] = {
      {"panel", m.video_panel, 0.25, 0.25, 0.5, 0.5, 6},
      {"fullscreen", m.fullscreen_button, 0.3, 0.2625, 0.4, 0.075, 5},
      {"v-sync", m.vsync_button, 0.3, 0.3625, 0.4, 0.075, 5},
      {"back", m.video_back_button, 0.4, 0.6625, 0.2, 0.075, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.sprite->x, c.x, kEps);
    EXPECT_NEAR(c.sprite->y, c.y, kEps);
    EXPECT_NEAR(c.sprite->w, c.w, kEps);
    EXPECT_NEAR(c.sprite->h, c.h, kEps);
    EXPECT_EQ(c.sprite->layer, c.layer);
    EXPECT_FALSE(c.sprite->visible);
  }
  EXPECT_EQ(m.video_back_button->texture, label("Back"));
}

TEST_F(VideoPageTest, WindowedWithoutVsyncOffersToEnableBoth) {
  EXPECT_EQ(m.fullscreen_button->texture, label("Enable Fullscreen"));
  EXPECT_EQ(m.vsync_button->texture, label("Enable V-Sync"));
}

TEST_F(VideoPageFromSettingsTest, FullscreenWithVsyncOffersToDisableBoth) {
  EXPECT_EQ(m.fullscreen_button->texture, label("Disable Fullscreen"));
  EXPECT_EQ(m.vsync_button->texture, label("Disable V-Sync"));
}

TEST_F(VideoPageTest, FullscreenClicksSwitchTheWindowAndTheLabel) {
  open_page();
  // y 0.3 lies inside the fullscreen button's 0.2625 to 0.3375.
  click_at(0.5, 0.3);
  EXPECT_TRUE(engine_is_fullscreen());
  EXPECT_TRUE(SDL_GetWindowFlags(engine.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(m.fullscreen_button->texture, label("Disable Fullscreen"));

  click_at(0.5, 0.3);
  EXPECT_FALSE(engine_is_fullscreen());
  EXPECT_EQ(m.fullscreen_button->texture, label("Enable Fullscreen"));
}

TEST_F(VideoPageTest, VsyncClickRecreatesTheRendererAndKeepsEveryTexture) {
  open_page();
  Texture* back = m.video_back_button->texture;
  Texture* fullscreen = m.fullscreen_button->texture;
  ASSERT_NE(back, nullptr);

  // y 0.4 lies inside the v-sync button's 0.3625 to 0.4375.
  click_at(0.5, 0.4);
  EXPECT_TRUE(engine_is_vsync());
  EXPECT_EQ(m.vsync_button->texture, label("Disable V-Sync"));
  // The same records, alive on the new renderer.
  EXPECT_EQ(m.video_back_button->texture, back);
  EXPECT_EQ(m.fullscreen_button->texture, fullscreen);
  for (Texture* t : {back, fullscreen, m.vsync_button->texture}) {
    ASSERT_NE(t->handle, nullptr);
  }

  // "Back" is still drawn: bright text pixels inside its button.
  frame();
  int bright = 0;
  // Every second pixel of a strip inside Back's rect (y 0.6625 to 0.7375) is sampled; one bright
  // pixel is enough to show the text was drawn.
  int x0 = static_cast<int>(0.4 * window_w()), x1 = static_cast<int>(0.6 * window_w());
  int y0 = static_cast<int>(0.67 * window_h()), y1 = static_cast<int>(0.73 * window_h());
  for (int y = y0; y < y1; y += 2) {
    for (int x = x0; x < x1; x += 2) {
      vt::Rgba p = pixel(x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) ++bright;
    }
  }
  EXPECT_GT(bright, 0);

  click_at(0.5, 0.4);
  EXPECT_FALSE(engine_is_vsync());
  EXPECT_EQ(m.vsync_button->texture, label("Enable V-Sync"));
}

TEST_F(VideoPageTest, BackClosesThePageAndTheSameSpritesReopen) {
  Sprite* panel = m.video_panel;
  // Several rounds check that reopening reuses the panel sprite instead of making a new one.
  for (int round = 0; round < 3; ++round) {
    open_page();
    EXPECT_EQ(m.video_panel, panel);
    for (Sprite* s : {m.video_panel, m.fullscreen_button, m.vsync_button, m.video_back_button}) {
      EXPECT_TRUE(s->visible);
    }
    // Inside the panel, below v-sync's bottom edge at 0.4375 and above Back's top edge at 0.6625.
    click_at(0.6, 0.55);  // on the panel, away from every button: nothing happens
    EXPECT_TRUE(m.video_page_open);
    EXPECT_FALSE(engine_is_fullscreen());

    click_at(0.5, 0.7);  // Back
    EXPECT_FALSE(m.video_page_open);
    EXPECT_FALSE(m.video_panel->visible);
    EXPECT_TRUE(menu_is_open()) << "Back returns to the menu";
  }
}

}  // namespace
