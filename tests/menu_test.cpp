// The pause menu: its button layouts, Escape backing out one level at a time, the
// pre-handler, Resume and Exit, the App Settings hook, and the panel stopping clicks.
#include "menus/menu.h"

#include <gtest/gtest.h>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/sprite.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"

namespace {

constexpr double kEps = 1e-9;

using vt::MenuTest;

const MenuState& m = menu_state;

// Centres of the five buttons of the default layout.
constexpr double kResumeY = 0.265 + 0.041;
constexpr double kVideoY = 0.362 + 0.041;
constexpr double kAudioY = 0.459 + 0.041;
constexpr double kKeybindY = 0.556 + 0.041;
constexpr double kExitY = 0.653 + 0.041;

std::vector<bool> app_calls;
void record_app_call(bool open) { app_calls.push_back(open); }

bool always_consume() { return true; }

int behind_clicks = 0;
void count_behind(Sprite*) { ++behind_clicks; }

TEST_F(MenuTest, StartsHiddenAndTheFirstEscapeShowsFiveButtons) {
  for (Sprite* s : {m.menu_panel, m.resume_button, m.app_settings_button, m.video_button,
                    m.audio_button, m.keybind_button, m.exit_button}) {
    EXPECT_FALSE(s->visible);
  }
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
  for (Sprite* s : {m.menu_panel, m.resume_button, m.video_button, m.audio_button,
                    m.keybind_button, m.exit_button}) {
    EXPECT_TRUE(s->visible);
  }
  EXPECT_FALSE(m.app_settings_button->visible) << "this game registers no settings page";
}

TEST_F(MenuTest, ButtonsShareThePanelBandByHowManyAreShown) {
  struct Case {
    const char* name;
    bool with_app, with_exit;
    double h;
    // Resume, App Settings, Video, Audio, Key Binds, Exit
    double y[6];
  } cases[] = {
      {"five, no App Settings", false, true, 0.082,
       {0.265, 0.362, 0.362, 0.459, 0.556, 0.653}},
      {"six", true, true, 0.43 / 6,
       {0.26, 0.26 + 0.01 + 0.43 / 6, 0.26 + 2 * (0.01 + 0.43 / 6),
        0.26 + 3 * (0.01 + 0.43 / 6), 0.26 + 4 * (0.01 + 0.43 / 6),
        0.26 + 5 * (0.01 + 0.43 / 6)}},
      {"five, no Exit", true, false, 0.082, {0.265, 0.362, 0.459, 0.556, 0.653, 0.75}},
      {"four", false, false, 0.096875, {0.2725, 0.391875, 0.391875, 0.51125, 0.630625, 0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu_set_app_settings_callback(c.with_app ? record_app_call : nullptr);
    menu_set_exit_enabled(c.with_exit);
    Sprite* buttons[] = {m.resume_button, m.app_settings_button, m.video_button,
                         m.audio_button,  m.keybind_button,      m.exit_button};
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(buttons[i]->y, c.y[i], kEps) << "button " << i;
      EXPECT_NEAR(buttons[i]->h, c.h, kEps) << "button " << i;
      EXPECT_NEAR(buttons[i]->x, 0.25, kEps);
      EXPECT_NEAR(buttons[i]->w, 0.5, kEps);
    }
  }
}

TEST_F(MenuTest, HiddenExitStaysHiddenWhileTheMenuIsOpen) {
  menu_set_exit_enabled(false);
  menu_show();
  EXPECT_FALSE(m.exit_button->visible);
  EXPECT_TRUE(m.resume_button->visible);
  menu_set_exit_enabled(true);
  EXPECT_TRUE(m.exit_button->visible);
}

TEST_F(MenuTest, EscapeBacksOutOfEachPageThenTheMenu) {
  struct Case {
    const char* page;
    double button_y;
    const bool* open_flag;
    Sprite* const* page_panel;
  } cases[] = {
      {"video", kVideoY, &m.video_page_open, &m.video_panel},
      {"audio", kAudioY, &m.audio_page_open, &m.audio_panel},
      {"key binds", kKeybindY, &m.keybind_page_open, &m.keybind_panel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    press(SDLK_ESCAPE);
    ASSERT_TRUE(menu_is_open());
    click_at(0.5, c.button_y);
    ASSERT_TRUE(*c.open_flag);
    EXPECT_TRUE((*c.page_panel)->visible);

    press(SDLK_ESCAPE);
    EXPECT_FALSE(*c.open_flag) << "the first Escape closes only the page";
    EXPECT_FALSE((*c.page_panel)->visible);
    EXPECT_TRUE(menu_is_open());

    press(SDLK_ESCAPE);
    EXPECT_FALSE(menu_is_open()) << "the second closes the menu";
    EXPECT_FALSE(m.menu_panel->visible);
  }
}

TEST_F(MenuTest, APrehandlerThatConsumesTheKeyLeavesTheMenuAlone) {
  menu_set_pause_prehandler(always_consume);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(menu_is_open());
  menu_set_pause_prehandler(nullptr);
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
}

TEST_F(MenuTest, ResumeClosesAndEscapeReopensAsItWas) {
  press(SDLK_ESCAPE);
  click_at(0.5, kResumeY);
  EXPECT_FALSE(menu_is_open());
  EXPECT_FALSE(m.menu_panel->visible);

  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
  EXPECT_TRUE(m.resume_button->visible);
  EXPECT_NEAR(m.resume_button->y, 0.265, kEps);
}

TEST_F(MenuTest, ResumeLeavesAnOpenPageAlone) {
  menu_show();
  menu_set_video_page_open(true);
  click_at(0.5, kResumeY);  // lands on the page's panel, in front of Resume
  EXPECT_TRUE(menu_is_open());

  menu_resume(nullptr);
  EXPECT_FALSE(m.menu_panel->visible);
  EXPECT_TRUE(m.video_page_open);
  EXPECT_TRUE(m.video_panel->visible);

  press(SDLK_ESCAPE);  // backs out of the page first
  EXPECT_FALSE(m.video_page_open);
  EXPECT_FALSE(menu_is_open());
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
}

TEST_F(MenuTest, ExitAsksTheEngineToQuit) {
  menu_show();
  EXPECT_FALSE(engine_quit_requested());
  click_at(0.5, kExitY);
  EXPECT_TRUE(engine_quit_requested());
}

TEST_F(MenuTest, ClicksOnThePanelDoNotReachTheGameBehindIt) {
  behind_clicks = 0;
  Sprite* box = sprite_create(nullptr, nullptr);
  sprite_set_rect(box, 0.2, 0.2, 0.6, 0.6);
  box->layer = 10;
  box->on_click = count_behind;

  click_at(0.22, 0.5);  // menu closed: the box takes it
  EXPECT_EQ(behind_clicks, 1);

  menu_show();
  click_at(0.22, 0.5);      // on the panel, beside the buttons
  click_at(0.5, 0.3475);    // on the panel, in the gap between Resume and Video Options
  EXPECT_EQ(behind_clicks, 1);
  EXPECT_TRUE(menu_is_open());
  sprite_destroy(box);
}

TEST_F(MenuTest, AppSettingsHookOpensAndEscapeClosesTheGamesPage) {
  app_calls.clear();
  menu_set_app_settings_callback(record_app_call);
  EXPECT_EQ(app_calls, std::vector<bool>{false}) << "called with false at registration";
  EXPECT_FALSE(m.app_settings_button->visible) << "hidden while the menu is closed";

  press(SDLK_ESCAPE);
  ASSERT_TRUE(m.app_settings_button->visible);
  click_at(0.5, m.app_settings_button->y + m.app_settings_button->h / 2);
  EXPECT_EQ(app_calls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(m.app_page_open) << "the game reports its page itself";

  menu_set_app_page_open(true);
  press(SDLK_ESCAPE);
  EXPECT_EQ(app_calls, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(m.app_page_open);
  EXPECT_TRUE(menu_is_open()) << "Escape closed the game's page, not the menu";

  menu_set_app_settings_callback(nullptr);
  EXPECT_FALSE(m.app_settings_button->visible);
}

TEST_F(MenuTest, DestroyRemovesEverySpriteAndAllowsAnotherBuild) {
  menu_show();
  click_at(0.5, kKeybindY);  // opens the editor, which makes its rows
  menu_destroy();
  EXPECT_EQ(engine.sprites.count, sprites_before_menu);
  EXPECT_EQ(engine.sliders.count, 0u);
  EXPECT_FALSE(menu_is_open());

  menu_build();
  EXPECT_FALSE(m.menu_panel->visible);
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
}

}  // namespace
