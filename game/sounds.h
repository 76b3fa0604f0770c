// The game's sounds: a burst for every box burst, a chime for a cleared level, a falling
// tone when the countdown runs out and a click on every menu button. The sound files are
// made at build time (tools/make_sounds.cpp) and read from the working directory. Without
// an audio device, or with a sound file missing or bad, the game plays on in silence.
#pragma once
#include <cstdint>

struct Sound;

// ---- the sound files ------------------------------------------------------------
inline constexpr const char* kBurstSoundFile = "burst.snd";
inline constexpr const char* kChimeSoundFile = "chime.snd";
inline constexpr const char* kTimeOutSoundFile = "timeout.snd";
inline constexpr const char* kClickSoundFile = "click.snd";
// The music: a loop of two channels at 44100 frames per second in Ogg Vorbis, streamed.
inline constexpr const char* kMusicFile = "music.ogg";
inline constexpr double kMusicGain = 0.5;
// Seconds the music takes to fade in when it starts.
inline constexpr double kMusicFadeInSeconds = 2.0;
// Frames per second of every sound file (one channel each).
inline constexpr int kGameSoundRate = 44100;
// Lengths of the four sounds in seconds.
inline constexpr double kBurstSeconds = 0.25;
inline constexpr double kChimeSeconds = 0.9;
inline constexpr double kTimeOutSeconds = 0.8;
inline constexpr double kClickSeconds = 0.03;

// ---- playing them ---------------------------------------------------------------------
// Frequency in Hz the game asks of the audio device (two channels, 32-bit float).
inline constexpr int kGameAudioRate = 48000;

// The game's audio state (a single instance). The four sounds stay loaded for the whole
// run: each is held by a stopped voice of its own that the sweeps leave alone.
struct GameSounds {
  bool started = false;         // the device is open and the sounds are loading
  Sound* burst = nullptr;       // owned by the engine, like every sound
  Sound* chime = nullptr;
  Sound* time_out = nullptr;
  Sound* click = nullptr;
  Sound* music = nullptr;       // the music's stream, looping over the whole file
  struct Voice* music_voice = nullptr;  // its voice, in the "music" group
  uint32_t variation = 0;       // state of the generator behind the bursts' speeds
};

extern GameSounds game_sounds;

// Queues game_sounds_start for the end of the next frame, after its picture is shown.
void game_sounds_queue_start(void);
// Opens the audio device, starts loading the four sounds on loader threads and the music
// streaming (fading in, looping), and makes every menu button click (the menu's click
// hook); when no device opens, prints one line and does nothing more.
// The argument is ignored (the shape of a deferred call).
void game_sounds_start(void* ignored);
// Each plays its sound once, from the start, over whatever else is playing. Nothing
// plays before game_sounds_start succeeded, or while the window is in the background
// with mute-while-away on. A burst plays at a slightly different speed every time.
void game_play_burst(void);
void game_play_chime(void);
void game_play_time_out(void);
void game_play_click(void);
// The speed of the next burst: within 8 percent either side of 1.
double game_next_burst_speed(void);
