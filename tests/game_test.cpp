// The game's rules through the engine, with the frame time and the random generator
// under the test's control: levels and their countdowns, the countdown text, timeouts,
// bursts and their fragments, the title flash, the best-level file and the 'p' toggle.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/core/texture_collector.h"
#include "engine/scene/scene.h"
#include "game/game.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"

namespace {

std::string text_of(const Sprite* sprite) {
  if (!sprite || !sprite->texture || !sprite->texture->lookup_key) return "";
  return sprite->texture->lookup_key;
}

Fragment* fragment_at(uint64_t i) { return ptrlist_at<Fragment>(game.fragments, i); }
Sprite* box_at(uint64_t i) { return ptrlist_at<Sprite>(game.boxes, i); }

// Back to the state the program starts with, destroying what the game made on the
// engine that is still up.
void reset_game() {
  for (uint64_t i = 0; i < game.fragments.count; ++i) {
    sprite_destroy(fragment_at(i)->sprite);
    free(fragment_at(i));
  }
  for (uint64_t i = 0; i < game.boxes.count; ++i) sprite_destroy(box_at(i));
  ptrlist_clear(&game.fragments, nullptr);
  ptrlist_clear(&game.boxes, nullptr);
  sprite_destroy(game.title_sprite);
  sprite_destroy(game.timer_sprite);
  game.~Game();
  new (&game) Game();
}

class GameTest : public vt::EngineTest {
 protected:
  void SetUp() override {
    vt::EngineTest::SetUp();
    srand(1);
    game_create_texts();
  }
  void TearDown() override {
    reset_game();
    vt::EngineTest::TearDown();
  }

  // Starts level `level` as if the one before it had just been played.
  void start_level_number(uint64_t level) {
    while (game.boxes.count != 0) {
      Sprite* box = box_at(0);
      ptrlist_remove(&game.boxes, box);
      sprite_destroy(box);
    }
    game.level = level - 1;
    game_start_level();
  }

  // The game's per-frame work with a given frame time, as the loop runs it before
  // the engine's frame step.
  void game_step(double delta) {
    engine.frame_delta = delta;
    game_update();
  }

  // Only the fragments' part of the game's per-frame work.
  void fragments_step(double delta) {
    engine.frame_delta = delta;
    game_update_fragments();
  }

  // One iteration of the real loop once game_start_frames has run: a frame of `seconds`,
  // which ends with the counter and the game's work with that frame's time.
  void loop_iteration(double seconds) {
    advance_clock(seconds);
    game_frame();
  }

  // Puts the only box of a level at a known place so a test can aim at it.
  Sprite* place_single_box(double x, double y) {
    Sprite* box = box_at(0);
    box->x = x;
    box->y = y;
    return box;
  }
};

// ---- levels -------------------------------------------------------------------------

TEST_F(GameTest, TheFirstLevelHasOneBoxAndFiveSeconds) {
  game_start_level();
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.boxes.count, 1u);
  EXPECT_EQ(game.time_left, 5.0);
  EXPECT_EQ(game.best_level, 1u);
  EXPECT_EQ(text_of(game.title_sprite), "Level 1 (Best: 1)");

  const Sprite* box = box_at(0);
  EXPECT_EQ(box->w, 0.1);
  EXPECT_EQ(box->h, 0.1);
  EXPECT_EQ(box->layer, 120);
  EXPECT_EQ(box->fill, (Colour{95, 95, 95, 95}));
  EXPECT_EQ(box->on_click, game_box_clicked);
}

TEST_F(GameTest, EveryFiveLevelsAddOneSecond) {
  const struct {
    uint64_t level;
    double seconds;
  } cases[] = {{1, 5}, {5, 5}, {6, 6}, {10, 6}, {11, 7}, {16, 8}};
  for (const auto& c : cases) {
    start_level_number(c.level);
    EXPECT_EQ(game.boxes.count, c.level) << "level " << c.level;
    EXPECT_EQ(game.time_left, c.seconds) << "level " << c.level;
  }
}

TEST_F(GameTest, BoxesLieWhollyInsideTheWindow) {
  start_level_number(200);
  for (uint64_t i = 0; i < game.boxes.count; ++i) {
    const Sprite* box = box_at(i);
    EXPECT_GE(box->x, 0.0);
    EXPECT_LE(box->x + box->w, 1.0);
    EXPECT_GE(box->y, 0.0);
    EXPECT_LE(box->y + box->h, 1.0);
  }
}

// ---- the countdown ---------------------------------------------------------------------

TEST_F(GameTest, TheCountdownShowsTheTimeLeftRoundedToTheMillisecond) {
  game_start_level();
  const struct {
    double time_left;
    const char* text;
  } cases[] = {{0.0004, "0 ms"}, {0.0006, "1 ms"}, {4.9996, "5000 ms"}, {5.0, "5000 ms"}};
  for (const auto& c : cases) {
    game.time_left = c.time_left;
    game_step(0);
    EXPECT_EQ(text_of(game.timer_sprite), c.text) << c.time_left;
  }
}

TEST_F(GameTest, TheTextShowsTheTimeBeforeThisFramesStepAndZeroIsNotYetATimeout) {
  game_start_level();
  game_step(0.25);
  EXPECT_EQ(text_of(game.timer_sprite), "5000 ms");
  EXPECT_EQ(game.time_left, 4.75);

  game.time_left = 0.5;
  game_step(0.5);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.time_left, 0.0);
}

TEST_F(GameTest, ATimeoutFallsBackToLevelOneAndFlashesTheTitleRed) {
  game.best_level = 9;
  start_level_number(7);
  uint64_t sprites_at_level_7 = engine.sprites.count;
  game.time_left = 0.01;

  game_step(0.02);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.best_level, 9u);
  EXPECT_EQ(game.boxes.count, 1u);
  EXPECT_EQ(engine.sprites.count, sprites_at_level_7 - 6) << "the six other boxes are gone";
  EXPECT_EQ(game.time_left, 5.0);
  EXPECT_EQ(text_of(game.title_sprite), "Level 1 (Best: 9)");
  EXPECT_TRUE(game.level_failed);

  // The flash starts pure red and fades to white within half a second.
  const struct {
    double delta;
    Colour tint;
  } flash[] = {{0.0, {255, 0, 0, 255}}, {0.25, {255, 127, 127, 255}}, {0.25, {255, 255, 255, 255}}};
  game.flash_time = 0;
  for (const auto& f : flash) {
    engine.frame_delta = f.delta;
    game_update_flash();
    EXPECT_EQ(game.title_sprite->tint, f.tint) << "at " << game.flash_time << " s";
  }
}

TEST_F(GameTest, TheFirstLevelDoesNotFlash) {
  game_start_level();
  game_step(1.0 / 60);
  EXPECT_EQ(game.title_sprite->tint, (Colour{255, 255, 255, 255}));
}

// ---- bursts and fragments -------------------------------------------------------------

struct Piece {
  double x, y, w, h, vx, vy;
};

void expect_pieces(const std::vector<Piece>& expected) {
  ASSERT_EQ(game.fragments.count, expected.size());
  for (uint64_t i = 0; i < expected.size(); ++i) {
    const Fragment* f = fragment_at(i);
    const Piece& p = expected[i];
    EXPECT_NEAR(f->sprite->x, p.x, 1e-12) << "piece " << i;
    EXPECT_NEAR(f->sprite->y, p.y, 1e-12) << "piece " << i;
    EXPECT_NEAR(f->sprite->w, p.w, 1e-12) << "piece " << i;
    EXPECT_NEAR(f->sprite->h, p.h, 1e-12) << "piece " << i;
    EXPECT_NEAR(f->vx, p.vx, 1e-12) << "piece " << i;
    EXPECT_NEAR(f->vy, p.vy, 1e-12) << "piece " << i;
    EXPECT_EQ(f->sprite->layer, 130);
    EXPECT_EQ(f->sprite->fill, (Colour{95, 95, 95, 95}));
  }
}

TEST_F(GameTest, ACentreClickCutsFourEqualPiecesFlyingApartAtTheSameSpeed) {
  start_level_number(2);  // two boxes, so the burst does not start another level
  Sprite* box = place_single_box(0.4, 0.2);
  engine.mouse_x = 0.45;
  engine.mouse_y = 0.25;
  game_burst_box(box);
  expect_pieces({{0.4, 0.2, 0.05, 0.05, -0.1875, -0.1875},
                 {0.4, 0.25, 0.05, 0.05, -0.1875, 0.1875},
                 {0.45, 0.2, 0.05, 0.05, 0.1875, -0.1875},
                 {0.45, 0.25, 0.05, 0.05, 0.1875, 0.1875}});
}

TEST_F(GameTest, ALeftEdgeClickSendsTheWholeWidthRightAtFullSpeed) {
  start_level_number(2);
  Sprite* box = place_single_box(0.4, 0.2);
  engine.mouse_x = 0.4;
  engine.mouse_y = 0.25;
  game_burst_box(box);
  expect_pieces({{0.4, 0.2, 0.0, 0.05, 0.0, -0.1875},
                 {0.4, 0.25, 0.0, 0.05, 0.0, 0.1875},
                 {0.4, 0.2, 0.1, 0.05, 0.375, -0.1875},
                 {0.4, 0.25, 0.1, 0.05, 0.375, 0.1875}});
}

TEST_F(GameTest, FragmentsMoveFadeAndAreGoneAfterOneSecond) {
  game_add_fragment(0.5, 0.5, 0.55, 0.55, 1.0, -1.0);
  Fragment* f = fragment_at(0);
  uint64_t sprites_with_fragment = engine.sprites.count;

  fragments_step(0.5);
  EXPECT_EQ(f->sprite->fill.a, 47) << "47.5 truncated";
  EXPECT_DOUBLE_EQ(f->sprite->x, 0.5 + 0.375 * 0.5);
  EXPECT_DOUBLE_EQ(f->sprite->y, 0.5 - 0.375 * 0.5);

  fragments_step(0.5);
  ASSERT_EQ(game.fragments.count, 1u) << "an elapsed time of exactly 1 s is not past it";
  EXPECT_EQ(f->sprite->fill.a, 0);

  fragments_step(0.001);
  EXPECT_EQ(game.fragments.count, 0u);
  EXPECT_EQ(engine.sprites.count, sprites_with_fragment - 1);
}

TEST_F(GameTest, RemovingAFragmentSkipsNoneOfTheOthers) {
  game_add_fragment(0, 0, 0.1, 0.1, 0, 0);
  fragments_step(0.6);
  game_add_fragment(0, 0, 0.1, 0.1, 0, 0);
  game_add_fragment(0, 0, 0.1, 0.1, 0, 0);
  fragments_step(0.5);  // the first passes 1 s; the two behind it must still age
  ASSERT_EQ(game.fragments.count, 2u);
  EXPECT_EQ(fragment_at(0)->elapsed, 0.5);
  EXPECT_EQ(fragment_at(1)->elapsed, 0.5);
}

TEST_F(GameTest, ClickingTheLastBoxOfLevelThreeStartsLevelFourInTheSameFrame) {
  start_level_number(3);
  // Two boxes go first, directly; the last one is clicked for real.
  for (int i = 0; i < 2; ++i) {
    engine.mouse_x = box_at(0)->x + 0.05;
    engine.mouse_y = box_at(0)->y + 0.05;
    game_box_clicked(box_at(0));
  }
  ASSERT_EQ(game.level, 3u);
  place_single_box(0.1, 0.1);
  game_start_frames();
  loop_iteration(1.0 / 60);

  // The click bursts the box in the frame's events; the frame then ends with the game's
  // work, which takes this frame's time off the new level's countdown.
  click(0.15, 0.15);
  frame(1.0 / 60);
  EXPECT_EQ(game.level, 4u);
  EXPECT_EQ(game.boxes.count, 4u);
  EXPECT_EQ(game.best_level, 4u);
  EXPECT_EQ(game.time_left, 5.0 - engine_frame_delta());
  EXPECT_EQ(text_of(game.title_sprite), "Level 4 (Best: 4)");
  EXPECT_FALSE(game.level_failed);
  EXPECT_EQ(game.flash_time, engine_frame_delta());
  // One frame into the flash: green, whitening as it fades (8 of 255 after 1/60 s).
  EXPECT_EQ(game.title_sprite->tint, (Colour{8, 255, 8, 255})) << "flashing green";
  EXPECT_EQ(game.fragments.count, 12u) << "four pieces for each of the three boxes";
}

// The game's work runs in every frame step, the ones a click callback runs while it waits
// included: the countdown falls while the key bind editor waits for an input. The wait
// here is a callback running frames of 0.1 s until its count runs out, as the editor runs
// frames until an input comes.
int frames_to_wait = 0;
std::function<void()> one_frame_of_the_wait;
void wait_in_frames(Sprite*) {
  while (frames_to_wait > 0) {
    --frames_to_wait;
    one_frame_of_the_wait();
  }
}

TEST_F(GameTest, TheCountdownRunsOnInTheFramesACallbackRunsWhileItWaits) {
  game_start_level();
  game_start_frames();
  loop_iteration(0.1);
  const double before = game.time_left;

  Sprite* button = sprite_create(nullptr, nullptr);
  sprite_set_rect(button, 0, 0, 1, 1);
  button->on_click = wait_in_frames;  // layer 0: in front of the box
  one_frame_of_the_wait = [this] { frame(0.1); };
  frames_to_wait = 20;
  click(0.5, 0.5);
  loop_iteration(0.1);
  EXPECT_EQ(frames_to_wait, 0);
  // Twenty frames of 0.1 s inside, and the outer frame's end: 2.1 s off the countdown.
  EXPECT_NEAR(game.time_left, before - 2.1, 1e-6);
  EXPECT_EQ(game.level, 1u);
  sprite_destroy(button);
}

// ---- the best level on disk -----------------------------------------------------------

class BestFileTest : public GameTest {
 protected:
  void before_init() override {
    if (content_) vt::write_file("topscore.txt", content_);
  }
  const char* content_ = nullptr;
};

struct BestCase {
  const char* name;
  const char* content;  // none: no file
  uint64_t loaded;
  const char* first_title;
  const char* saved;
};

class BestFileCases : public BestFileTest, public ::testing::WithParamInterface<BestCase> {
 protected:
  void before_init() override {
    content_ = GetParam().content;
    BestFileTest::before_init();
  }
};

TEST_P(BestFileCases, LoadStartAndSave) {
  const BestCase& c = GetParam();
  game_load_best();
  EXPECT_EQ(game.best_level, c.loaded);
  game_start_level();
  EXPECT_EQ(text_of(game.title_sprite), c.first_title);
  game_save_best();
  EXPECT_EQ(vt::read_file(dir() + "/topscore.txt"), c.saved) << "just the number";
}

INSTANTIATE_TEST_SUITE_P(
    TopScore, BestFileCases,
    ::testing::Values(BestCase{"missing", nullptr, 0, "Level 1 (Best: 1)", "1"},
                      BestCase{"text", "high score", 0, "Level 1 (Best: 1)", "1"},
                      BestCase{"twelve", "12\n", 12, "Level 1 (Best: 12)", "12"},
                      BestCase{"empty", "", 0, "Level 1 (Best: 1)", "1"}),
    [](const ::testing::TestParamInfo<BestCase>& info) { return std::string(info.param.name); });

// ---- the FPS toggle ----------------------------------------------------------------------

TEST_F(GameTest, PressingPShowsAndHidesTheReadout) {
  game_register_fps_toggle();
  key_down(SDLK_p);
  key_up(SDLK_p);
  frame();
  EXPECT_TRUE(game.fps_shown);
  EXPECT_NE(engine.fps_sprite, nullptr);

  key_down(SDLK_p);
  key_up(SDLK_p);
  frame();
  EXPECT_FALSE(game.fps_shown);
  EXPECT_EQ(engine.fps_sprite, nullptr);

  key_down(SDLK_p);
  key_down(SDLK_p, /*repeat=*/true);
  key_down(SDLK_p, /*repeat=*/true);
  key_up(SDLK_p);
  frame();
  EXPECT_TRUE(game.fps_shown) << "a held key toggles on every repeat: three toggles";
  EXPECT_NE(engine.fps_sprite, nullptr);
  fps_hide();
}

// ---- texture collection while playing --------------------------------------------------

bool registered(const Texture* texture) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    if (engine.textures.items[i] == texture) return true;
  }
  return false;
}

// At a thousand frames a second the countdown makes a new text every frame. The early
// collection keeps their number bounded while the title and the countdown on screen stay
// alive, and the picture is exactly what it is without it.
TEST_F(GameTest, EarlyCollectionBoundsTheCountdownTextsWithoutChangingThePicture) {
  auto play = [&](bool early) {
    textures_set_early_collection(early);
    reset_game();
    srand(7);
    engine.frame_delta = 0;
    game_create_texts();
    game_start_level();
    game_start_frames();
    uint64_t most = 0;
    for (int i = 0; i < 1500; ++i) {
      loop_iteration(0.001);
      if (!registered(game.timer_sprite->texture) || !registered(game.title_sprite->texture)) {
        ADD_FAILURE() << "a text on screen was freed in frame " << i;
        break;
      }
      most = std::max(most, engine.textures.count);
    }
    textures_set_early_collection(true);
    return std::make_pair(most, pixels());
  };
  auto [most_without, picture_without] = play(false);
  auto [most_with, picture_with] = play(true);
  EXPECT_GE(most_without, 1500u);
  EXPECT_LE(most_with, 100u);
  EXPECT_TRUE(picture_with == picture_without) << "the last frame looks the same";
}

// ---- the whole program ---------------------------------------------------------------------

// Start-up always runs to its end: a window closed during the splash still gets level 1,
// and the best level is saved on the way out.
TEST(GameProgram, ClosingDuringTheSplashStillSavesLevelOne) {
  std::string dir = vt::make_run_dir();
  vt::GameRun run = vt::run_game(dir, /*quit_after=*/0.5, /*timeout=*/30);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "1");
  vt::remove_tree(dir);
}

// A best level from an earlier run survives a run that never got that far.
TEST(GameProgram, ABetterEarlierBestIsKept) {
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/topscore.txt", "12");
  vt::GameRun run = vt::run_game(dir, /*quit_after=*/4, /*timeout=*/30);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "12");
  vt::remove_tree(dir);
}

}  // namespace
