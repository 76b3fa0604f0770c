// The game's sounds: the four files the sound maker writes, read back with the engine's
// own reader; and the game playing them through SDL's dummy audio device: which event
// starts which voice, the click of every menu button (and none for the pause key), the
// silence without a device, while away, or for a missing or bad file, and the sweep that
// keeps the burst voices of a long session from piling up.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/input/binding.h"
#include "engine/scene/scene.h"
#include "game/game.h"
#include "game/sounds.h"
#include "menus/menu_internal.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/process.h"

namespace {

// Waits (up to 5 s) for the loader thread; false when it never finished.
bool wait_loaded(const Sound* sound) {
  for (int waited = 0; waited < 5000; ++waited) {
    if (sound->loaded.load(std::memory_order_acquire)) return true;
    SDL_Delay(1);
  }
  return false;
}

// Zero crossings per second over [from, to) of the sound's length (fractions).
double crossing_rate(const Sound* sound, double from, double to) {
  uint64_t a = static_cast<uint64_t>(from * sound->frames);
  uint64_t b = static_cast<uint64_t>(to * sound->frames);
  int crossings = 0;
  for (uint64_t i = a + 1; i < b; ++i)
    crossings += (sound->left[i - 1] < 0) != (sound->left[i] < 0);
  return crossings * static_cast<double>(sound->rate) / static_cast<double>(b - a);
}

// ---- the sound maker's files -------------------------------------------------------------

TEST(SoundMaker, EachSoundDecodesToItsLengthAtItsRateAndStaysBelowClipping) {
  struct Case {
    const char* file;
    double seconds;
  };
  for (Case c : {Case{kBurstSoundFile, kBurstSeconds}, {kChimeSoundFile, kChimeSeconds},
                 {kTimeOutSoundFile, kTimeOutSeconds}, {kClickSoundFile, kClickSeconds}}) {
    SCOPED_TRACE(c.file);
    std::string path = std::string(VORLATH_RUN_DIR) + "/" + c.file;
    Sound* sound = sound_load(path.c_str());
    ASSERT_TRUE(wait_loaded(sound));
    ASSERT_NE(sound->left, nullptr) << "the engine cannot read " << path;
    EXPECT_EQ(sound->right, nullptr) << "one channel";
    EXPECT_EQ(sound->rate, 44100u);
    EXPECT_EQ(sound->frames, static_cast<uint64_t>(std::lround(c.seconds * 44100)));
    float peak = 0;
    for (uint64_t i = 0; i < sound->frames; ++i) peak = std::max(peak, std::fabs(sound->left[i]));
    EXPECT_LT(peak, 0.9f) << "room below clipping";
    EXPECT_GT(peak, 0.5f) << "loud enough to hear";
    // Both ends are quiet, so that a sound neither starts nor stops with a click.
    EXPECT_LT(std::fabs(sound->left[0]), 0.01f);
    EXPECT_LT(std::fabs(sound->left[sound->frames - 1]), 0.01f);
    sound_destroy(sound);
  }
}

TEST(SoundMaker, TheChimeRisesAndTheTimeOutFalls) {
  std::string chime_path = std::string(VORLATH_RUN_DIR) + "/" + kChimeSoundFile;
  std::string time_out_path = std::string(VORLATH_RUN_DIR) + "/" + kTimeOutSoundFile;
  Sound* chime = sound_load(chime_path.c_str());
  Sound* time_out = sound_load(time_out_path.c_str());
  ASSERT_TRUE(wait_loaded(chime) && wait_loaded(time_out));
  ASSERT_TRUE(chime->left && time_out->left);
  EXPECT_GT(crossing_rate(chime, 0.35, 0.6), 1.4 * crossing_rate(chime, 0.0, 0.09))
      << "its last note is higher than its first";
  EXPECT_LT(crossing_rate(time_out, 0.6, 0.9), 0.5 * crossing_rate(time_out, 0.0, 0.3))
      << "it ends lower than it starts";
  sound_destroy(chime);
  sound_destroy(time_out);
}

// ---- the real program, headless ---------------------------------------------------------------

// Whatever the audio system offers, the program starts, runs and ends as before, with its
// files written, and says at most one line about sound.
TEST(GameSoundsProcess, WithAnyAudioDriverTheGameRunsAndSaysAtMostOneLine) {
  struct Case {
    const char* driver;
    int lines;  // -1: at most one (a device may or may not be there)
  };
  for (Case c : {Case{"dummy", 0}, {"no such driver", 1}, {"alsa", -1}}) {
    SCOPED_TRACE(c.driver);
    vt::RunDir dir;
    for (const char* name : {kBurstSoundFile, kChimeSoundFile, kTimeOutSoundFile, kClickSoundFile})
      std::filesystem::copy_file(std::string(VORLATH_RUN_DIR) + "/" + name, dir.file(name));
    vt::GameRun run = vt::run_game(dir.path, 1.5, 30, {std::string("SDL_AUDIODRIVER=") + c.driver});
    EXPECT_EQ(run.exit_code, 0) << vt::describe(run);
    long lines = std::count(run.output.begin(), run.output.end(), '\n');
    if (c.lines >= 0) {
      EXPECT_EQ(lines, c.lines) << run.output;
    } else {
      EXPECT_LE(lines, 1) << run.output;
    }
    for (const char* name : {"settings.txt", "keybinds.txt", "topscore.txt"})
      EXPECT_TRUE(vt::file_exists(dir.file(name))) << name;
  }
}

// ---- the game playing them ------------------------------------------------------------------

// The engine and the pause menu up, the four sound files in the run directory, and the
// game's own state reset after each test.
class GameSoundsTest : public vt::MenuTest {
 protected:
  void SetUp() override {
    vt::MenuTest::SetUp();
    for (const char* name :
         {kBurstSoundFile, kChimeSoundFile, kTimeOutSoundFile, kClickSoundFile, kMusicFile}) {
      std::error_code error;
      std::filesystem::copy_file(std::string(VORLATH_RUN_DIR) + "/" + name, dir() + "/" + name,
                                 error);
      ASSERT_FALSE(error) << name;
    }
  }
  void TearDown() override {
    for (uint64_t i = 0; i < game.boxes.count; ++i)
      sprite_destroy(ptrlist_at<Sprite>(game.boxes, i));
    for (uint64_t i = 0; i < game.fragments.count; ++i) {
      sprite_destroy(ptrlist_at<Fragment>(game.fragments, i)->sprite);
      free(ptrlist_at<Fragment>(game.fragments, i));
    }
    ptrlist_clear(&game.boxes, nullptr);
    ptrlist_clear(&game.fragments, nullptr);
    game.~Game();
    new (&game) Game();
    game_sounds.~GameSounds();
    new (&game_sounds) GameSounds();
    vt::MenuTest::TearDown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  // Starts the sounds as the game does, after a first frame, and waits for the loads.
  void start_sounds() {
    game_sounds_queue_start();
    ASSERT_FALSE(audio_is_open()) << "the device waits until a picture is shown";
    frame();
    ASSERT_TRUE(game_sounds.started);
    ASSERT_TRUE(audio_is_open());
    for (Sound* s : {game_sounds.burst, game_sounds.chime, game_sounds.time_out, game_sounds.click})
      ASSERT_TRUE(wait_loaded(s));
  }

  // The playing voices on the sound.
  static std::vector<Voice*> playing(const Sound* sound) {
    std::vector<Voice*> found;
    SDL_LockAudio();
    for (uint64_t i = 0; i < audio.voices.count; ++i) {
      Voice* v = ptrlist_at<Voice>(audio.voices, i);
      if (v->sound == sound && v->auto_free) found.push_back(v);
    }
    SDL_UnlockAudio();
    return found;
  }
  static size_t started_on(const Sound* sound) { return playing(sound).size(); }

  void click_sprite(const Sprite* s) { click_at(s->x + s->w / 2, s->y + s->h / 2); }
  // Starts level `level` with its boxes, as if the one before had just been cleared.
  void start_level(uint64_t level) {
    game.level = level - 1;
    game_start_level();
  }
};

TEST_F(GameSoundsTest, BurstsClearedLevelsAndTimeOutsPlayTheirSounds) {
  start_sounds();
  start_level(2);

  // The first of two boxes: a burst, at a speed near 1 that differs from burst to burst.
  click_sprite(ptrlist_at<Sprite>(game.boxes, 0));
  ASSERT_EQ(game.boxes.count, 1u);
  ASSERT_EQ(started_on(game_sounds.burst), 1u);
  EXPECT_EQ(started_on(game_sounds.chime), 0u);
  Voice* first = playing(game_sounds.burst)[0];
  EXPECT_TRUE(first->playing && first->auto_free && !first->looping);

  // The last box: a burst and the chime of the cleared level.
  click_sprite(ptrlist_at<Sprite>(game.boxes, 0));
  ASSERT_EQ(game.level, 3u);
  EXPECT_EQ(started_on(game_sounds.burst), 2u);
  EXPECT_EQ(started_on(game_sounds.chime), 1u);
  EXPECT_EQ(started_on(game_sounds.time_out), 0u);

  // The countdown runs out: the time-out sound, and no chime for the new level 1.
  frame(6.0);
  game_update_countdown();
  ASSERT_EQ(game.level, 1u);
  EXPECT_EQ(started_on(game_sounds.time_out), 1u);
  EXPECT_EQ(started_on(game_sounds.chime), 1u);

  std::vector<double> speeds;
  for (int i = 0; i < 200; ++i) speeds.push_back(game_next_burst_speed());
  auto [low, high] = std::minmax_element(speeds.begin(), speeds.end());
  EXPECT_GE(*low, 0.92);
  EXPECT_LE(*high, 1.08);
  EXPECT_GT(*high - *low, 0.1) << "the speeds spread over the range";
}

TEST_F(GameSoundsTest, EveryMenuButtonClicksBeforeItsActionAndThePauseKeyDoesNot) {
  start_sounds();
  const MenuState& m = menu_state;
  const Sound* tick = game_sounds.click;
  size_t clicks = 0;
  auto clicked = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(started_on(tick), ++clicks);
  };

  press(SDLK_ESCAPE);
  ASSERT_TRUE(menu_is_open());
  EXPECT_EQ(started_on(tick), 0u) << "the pause key opens the menu without a click";

  click_sprite(m.audio_button);
  EXPECT_TRUE(m.audio_page_open);
  clicked("Audio Options");
  bool mute = engine_get_mute_while_away();
  click_sprite(m.mute_button);
  EXPECT_NE(engine_get_mute_while_away(), mute);
  clicked("mute switch");
  click_sprite(m.audio_back_button);
  EXPECT_FALSE(m.audio_page_open);
  clicked("audio Back");

  click_sprite(m.video_button);
  EXPECT_TRUE(m.video_page_open);
  clicked("Video Options");
  press(SDLK_ESCAPE);
  EXPECT_FALSE(m.video_page_open);
  EXPECT_EQ(started_on(tick), clicks) << "the pause key closes a page without a click";

  // The key bind editor's rows exist only once it is open; they click too.
  click_sprite(m.keybind_button);
  ASSERT_TRUE(m.keybind_page_open);
  clicked("Edit Key Binds");
  ASSERT_GT(m.keybind_rows.count, 0u);
  // The last row ("Scroll Up Keybinds"): re-binding it leaves Escape as it is.
  KeybindRow* row = ptrlist_at<KeybindRow>(m.keybind_rows, m.keybind_rows.count - 1);
  const Sprite* key = row->key_sprite;
  click(key->x + key->w / 2, key->y + key->h / 2);
  key_down(SDLK_k);  // the input the capture waits for
  frame();
  EXPECT_EQ(row->binding->key, static_cast<uint32_t>(SDLK_k)) << "the row still re-binds";
  clicked("a key bind row");
  click_sprite(m.keybind_back_button);
  EXPECT_FALSE(m.keybind_page_open);
  clicked("editor Back");

  click_sprite(m.resume_button);
  EXPECT_FALSE(menu_is_open());
  clicked("Resume");
  press(SDLK_ESCAPE);
  click_sprite(m.exit_button);
  EXPECT_TRUE(engine_quit_requested());
  clicked("Exit");
  engine_cancel_quit();
}

TEST_F(GameSoundsTest, WithoutADeviceNothingPlaysAndOneLineSaysSo) {
  // No driver at all: SDL's audio cannot start, so the device cannot open.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "no such driver", 1);
  testing::internal::CaptureStderr();
  game_sounds_queue_start();
  frame();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(game_sounds.started);
  EXPECT_FALSE(audio_is_open());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(menu_state.click_hook, nullptr) << "the menu is left as it was";

  start_level(1);
  click_sprite(ptrlist_at<Sprite>(game.boxes, 0));
  EXPECT_EQ(game.level, 2u) << "the game plays on";
  game_play_click();
  game_play_time_out();
  EXPECT_EQ(audio.voices.count, 0u);
  EXPECT_EQ(audio.sounds.count, 0u);
}

TEST_F(GameSoundsTest, NothingStartsWhileAwayWithMuteWhileAwayOn) {
  start_sounds();
  set_focus(false);
  frame();
  engine_set_mute_while_away(true);
  game_play_burst();
  game_play_time_out();
  EXPECT_EQ(started_on(game_sounds.burst) + started_on(game_sounds.time_out), 0u)
      << "a sound held back until focus returns would play late";
  engine_set_mute_while_away(false);
  game_play_time_out();
  EXPECT_EQ(started_on(game_sounds.time_out), 1u) << "heard in the background";
  engine_set_mute_while_away(true);
  set_focus(true);
  frame();
  game_play_burst();
  EXPECT_EQ(started_on(game_sounds.burst), 1u);
}

TEST_F(GameSoundsTest, AMissingOrBadSoundFileOnlySilencesItsOwnSound) {
  std::filesystem::remove(dir() + "/" + kClickSoundFile);
  vt::write_file(dir() + "/" + kChimeSoundFile, "not a sound\n");
  start_sounds();
  start_level(1);
  click_sprite(ptrlist_at<Sprite>(game.boxes, 0));
  EXPECT_EQ(game.level, 2u);
  EXPECT_EQ(started_on(game_sounds.burst), 1u);
  EXPECT_EQ(started_on(game_sounds.chime), 0u);
  press(SDLK_ESCAPE);
  click_sprite(menu_state.audio_button);
  EXPECT_TRUE(menu_state.audio_page_open) << "the button still works";
  EXPECT_EQ(started_on(game_sounds.click), 0u);
}

TEST_F(GameSoundsTest, TheMusicStreamsInItsGroupFadingInAndLoops) {
  start_sounds();
  ASSERT_NE(game_sounds.music, nullptr);
  ASSERT_TRUE(wait_loaded(game_sounds.music));
  ASSERT_NE(game_sounds.music->left, nullptr) << "music.ogg streams";
  Voice* v = game_sounds.music_voice;
  EXPECT_EQ(v->group, audio_group_music());
  EXPECT_TRUE(v->playing);
  EXPECT_TRUE(game_sounds.music->stream->looping);
  // The device plays it: its position moves on.
  for (int waited = 0; waited < 10000 && sound_stream_position(game_sounds.music) == 0; ++waited)
    SDL_Delay(1);
  EXPECT_GT(sound_stream_position(game_sounds.music), 0u);
  frame(21.0);  // the sweeps leave the music alone
  EXPECT_EQ(game_sounds.music_voice->sound, game_sounds.music);
  EXPECT_EQ(audio.sounds.count, 5u);
}

TEST_F(GameSoundsTest, FinishedVoicesAreSweptWhileTheFourSoundsStay) {
  start_sounds();
  for (int i = 0; i < 300; ++i) game_play_burst();
  game_play_chime();
  ASSERT_EQ(started_on(game_sounds.burst), 300u);
  // The device plays them out in real time.
  auto all_stopped = [&] {
    for (Voice* v : playing(game_sounds.burst))
      if (v->playing) return false;
    return true;
  };
  for (int waited = 0; waited < 10000 && !all_stopped(); waited += 10) SDL_Delay(10);
  ASSERT_TRUE(all_stopped());

  frame(21.0);  // the periodic upkeep: the voice sweep, then the sound sweep
  EXPECT_EQ(started_on(game_sounds.burst), 0u);
  EXPECT_EQ(audio.voices.count, 5u + started_on(game_sounds.chime))
      << "one stopped voice holds each sound, and the music has its own";
  EXPECT_EQ(audio.sounds.count, 5u) << "the four sounds and the music's stream";
  game_play_burst();
  EXPECT_EQ(started_on(game_sounds.burst), 1u) << "the sound is still there to play";
}

}  // namespace
