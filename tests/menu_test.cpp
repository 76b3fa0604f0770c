// The pause menu: its button layouts, Escape backing out one level at a time, the
// pre-handler, Resume and Exit, the App Settings hook, the panel stopping clicks, and the
// click hook told of every button activation.
#include "menus/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/scene/sprite.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/virtual_pad.h"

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

// What a game's open and close callbacks heard, and what the menu showed then.
struct OpenLog {
  std::string calls;  // "o" per open, "c" per close
  bool open_when_told = false;
};
void heard_open(void* context) {
  auto* log = static_cast<OpenLog*>(context);
  log->calls += 'o';
  log->open_when_told = menu_is_open();
}
void heard_close(void* context) {
  auto* log = static_cast<OpenLog*>(context);
  log->calls += 'c';
  log->open_when_told = menu_is_open();
}

TEST_F(MenuTest, AGameIsToldOnceWhenTheMenuOpensAndWhenItCloses) {
  OpenLog log;
  menu_set_open_callbacks(heard_open, heard_close, &log);

  press(SDLK_ESCAPE);  // the pause key and "Menu Back" share it: one change, one call
  EXPECT_EQ(log.calls, "o");
  EXPECT_TRUE(log.open_when_told) << "told after the change";
  click_at(0.5, kVideoY);  // into a page and out again: the menu stays open
  press(SDLK_ESCAPE);
  EXPECT_EQ(log.calls, "o");
  click_at(0.5, kResumeY);
  EXPECT_EQ(log.calls, "oc");
  EXPECT_FALSE(log.open_when_told);

  menu_show();
  menu_show();  // already open: no change
  EXPECT_EQ(log.calls, "oco");
  menu_resume(nullptr);
  menu_resume(nullptr);
  EXPECT_EQ(log.calls, "ococ");

  // Only a close callback: the opening is silent.
  menu_set_open_callbacks(nullptr, heard_close, &log);
  press(SDLK_ESCAPE);
  press(SDLK_ESCAPE);
  EXPECT_EQ(log.calls, "ococc");

  // A rebuilt menu starts without them.
  menu_set_open_callbacks(heard_open, heard_close, &log);
  menu_destroy();
  menu_build();
  press(SDLK_ESCAPE);
  EXPECT_TRUE(menu_is_open());
  EXPECT_EQ(log.calls, "ococc");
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

// ---- the click hook ---------------------------------------------------------------

// What the click hook saw: the button, and whether the menu was open and a quit asked
// for at that moment (so whether the button had acted yet).
struct Report {
  const Sprite* button;
  bool menu_open;
  bool quit_requested;
};
std::vector<Report> reports;
void record_report(Sprite* button) {
  reports.push_back(Report{button, menu_is_open(), engine_quit_requested()});
}

// The menu with the click hook installed, and a controller's presses reaching the
// headless window, which never has the keyboard focus.
class MenuClickHookTest : public MenuTest {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    MenuTest::SetUp();
    reports.clear();
    menu_set_click_hook(record_report);
  }
  void click_sprite(const Sprite* s) { click_at(s->x + s->w / 2, s->y + s->h / 2); }
  // The one report since the last call; fails unless there was exactly one, of `button`.
  Report one_report_of(const Sprite* button) {
    EXPECT_EQ(reports.size(), 1u);
    Report report = reports.empty() ? Report{} : reports.back();
    EXPECT_EQ(report.button, button);
    reports.clear();
    return report;
  }
};

TEST_F(MenuClickHookTest, EveryButtonReportsEachActivationOnceBeforeItActs) {
  // Enough bindings that the key bind editor can scroll, so that its arrows show.
  for (int i = 0; i < 20; ++i) binding_register(("Extra " + std::to_string(i)).c_str(), 0, 0, 0);
  menu_set_app_settings_callback(record_app_call);

  press(SDLK_ESCAPE);
  ASSERT_TRUE(menu_is_open());
  EXPECT_TRUE(reports.empty()) << "the pause key activates no button";
  click_at(0.22, 0.5);
  EXPECT_TRUE(reports.empty()) << "the panel is no button";

  // Each click: the button, and what must hold after it acted.
  struct Step {
    const char* what;
    Sprite* const* button;
    const bool* open_after;  // this flag is true afterwards
  };
  const Step steps[] = {
      {"App Settings", &m.app_settings_button, nullptr},
      {"Audio Options", &m.audio_button, &m.audio_page_open},
      {"mute switch", &m.mute_button, &m.audio_page_open},
      {"audio Back", &m.audio_back_button, &m.menu_open},
      {"Video Options", &m.video_button, &m.video_page_open},
      {"fullscreen switch", &m.fullscreen_button, &m.video_page_open},
      {"v-sync switch", &m.vsync_button, &m.video_page_open},
      {"video Back", &m.video_back_button, &m.menu_open},
      {"Edit Key Binds", &m.keybind_button, &m.keybind_page_open},
      {"down arrow", &m.keybind_down_arrow, &m.keybind_page_open},
      {"up arrow", &m.keybind_up_arrow, &m.keybind_page_open},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE((*step.button)->visible);
    click_sprite(*step.button);
    one_report_of(*step.button);
    if (step.open_after) {
      EXPECT_TRUE(*step.open_after);
    }
  }
  EXPECT_EQ(m.keybind_first_row, 0u) << "both arrows acted";

  // The wheel scrolls the editor without activating a button.
  wheel(-1);
  frame();
  EXPECT_EQ(m.keybind_first_row, 1u);
  EXPECT_TRUE(reports.empty()) << "the wheel activates no button";

  // An input row: one report, though the capture runs frames of its own.
  KeybindRow* row = nullptr;
  for (uint64_t i = 0; i < m.keybind_rows.count && !row; ++i) {
    KeybindRow* r = ptrlist_at<KeybindRow>(m.keybind_rows, i);
    if (std::string(r->binding->name) == "Extra 0") row = r;
  }
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->key_sprite->visible);
  click(row->key_sprite->x + row->key_sprite->w / 2, row->key_sprite->y + row->key_sprite->h / 2);
  key_down(SDLK_k);  // the input the capture waits for
  frame();
  EXPECT_EQ(row->binding->key, static_cast<uint32_t>(SDLK_k)) << "the row still re-binds";
  one_report_of(row->key_sprite);

  click_sprite(m.keybind_back_button);
  one_report_of(m.keybind_back_button);
  click_sprite(m.resume_button);
  EXPECT_TRUE(one_report_of(m.resume_button).menu_open) << "reported before Resume acted";
  EXPECT_FALSE(menu_is_open());

  press(SDLK_ESCAPE);
  click_sprite(m.exit_button);
  EXPECT_FALSE(one_report_of(m.exit_button).quit_requested) << "reported before Exit acted";
  EXPECT_TRUE(engine_quit_requested());
  engine_cancel_quit();
}

TEST_F(MenuClickHookTest, TheControllersPointerClickReportsOnce) {
  controller_pointer_enable();
  vt::VirtualPad pad;
  press(SDLK_ESCAPE);
  move_mouse(0.5, kVideoY);
  frame();
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  frame();
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  frame();
  EXPECT_TRUE(m.video_page_open) << "A clicked Video Options";
  one_report_of(m.video_button);
}

TEST_F(MenuClickHookTest, NoneRemovesTheHookAndSoDoesDestroy) {
  press(SDLK_ESCAPE);
  menu_set_click_hook(nullptr);
  click_at(0.5, kAudioY);
  EXPECT_TRUE(m.audio_page_open) << "the button still acts";
  EXPECT_TRUE(reports.empty());

  menu_set_click_hook(record_report);
  menu_destroy();
  menu_build();
  press(SDLK_ESCAPE);
  click_at(0.5, kAudioY);
  EXPECT_TRUE(m.audio_page_open);
  EXPECT_TRUE(reports.empty()) << "a rebuilt menu starts without a hook";
}

}  // namespace
