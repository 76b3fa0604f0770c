// The game's sounds: opening the audio device after the first picture, loading the four
// sounds, playing them as fire-and-forget voices that the periodic sweep releases, and
// the click that every menu button plays before its action.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "game/sounds.h"
#include "menus/menu.h"

GameSounds game_sounds;

namespace {

constexpr double kBurstGain = 0.7;
constexpr double kChimeGain = 0.6;
constexpr double kTimeOutGain = 0.7;
constexpr double kClickGain = 0.5;
constexpr double kBurstSpread = 0.08;  // a burst's speed lies within 1 +- this

// Opens the device with the output of SDL and of the sound system's libraries (an
// audio library may print several lines while it fails to find a device) kept off the
// console. Whether it opened is read with audio_is_open.
void open_device_quietly() {
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool redirected = saved >= 0 && null_fd >= 0 && dup2(null_fd, STDERR_FILENO) >= 0;
  audio_open(true, true, kGameAudioRate, AUDIO_F32LSB);
  fflush(stderr);
  if (redirected) dup2(saved, STDERR_FILENO);
  if (null_fd >= 0) close(null_fd);
  if (saved >= 0) close(saved);
}

// Starts loading the sound and keeps it loaded with a stopped voice without auto_free,
// which neither plays nor is ever swept.
Sound* load_and_keep(const char* path) {
  Sound* sound = sound_load(path);
  voice_play(sound, false, false, false, 0.0, 1.0);
  return sound;
}

void play(Sound* sound, double gain, double speed) {
  if (!game_sounds.started || !sound) return;
  // The mixer would hold the voice until focus returns and play it late.
  if (!engine_has_focus() && engine_get_mute_while_away()) return;
  // A sound whose file is missing or bad plays nothing: no voice for it.
  if (sound->loaded.load(std::memory_order_acquire) && !sound->left) return;
  voice_play(sound, true, true, false, gain, speed);
}

// The menu's click hook: every menu button clicks before it acts.
void click_menu_button(Sprite*) { game_play_click(); }

}  // namespace

void game_sounds_queue_start(void) { defer_call(game_sounds_start, nullptr); }

void game_sounds_start(void*) {
  if (game_sounds.started) return;
  open_device_quietly();
  if (!audio_is_open()) {
    fprintf(stderr, "Vorlath: no sound (%s)\n", SDL_GetError());
    return;
  }
  game_sounds.variation = static_cast<uint32_t>(SDL_GetPerformanceCounter()) | 1u;
  game_sounds.burst = load_and_keep(kBurstSoundFile);
  game_sounds.chime = load_and_keep(kChimeSoundFile);
  game_sounds.time_out = load_and_keep(kTimeOutSoundFile);
  game_sounds.click = load_and_keep(kClickSoundFile);
  // The music streams for the whole run from a voice of its own that is never swept.
  game_sounds.music = sound_stream(kMusicFile, true, 0, 0);
  game_sounds.music_voice = voice_play(game_sounds.music, false, false, false, kMusicGain, 1.0);
  voice_set_group(game_sounds.music_voice, audio_group_music());
  voice_fade_in(game_sounds.music_voice, kMusicFadeInSeconds);
  game_sounds.started = true;
  menu_set_click_hook(click_menu_button);
}

double game_next_burst_speed(void) {
  // xorshift32: its own sequence, so that the boxes' places from rand() stay as they were.
  uint32_t x = game_sounds.variation ? game_sounds.variation : 1u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  game_sounds.variation = x;
  double unit = static_cast<double>(x) / 4294967296.0;  // [0, 1)
  return 1.0 + kBurstSpread * (2.0 * unit - 1.0);
}

void game_play_burst(void) {
  if (!game_sounds.started) return;
  play(game_sounds.burst, kBurstGain, game_next_burst_speed());
}

void game_play_chime(void) { play(game_sounds.chime, kChimeGain, 1.0); }
void game_play_time_out(void) { play(game_sounds.time_out, kTimeOutGain, 1.0); }
void game_play_click(void) { play(game_sounds.click, kClickGain, 1.0); }
