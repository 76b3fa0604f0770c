// Music, groups, pan and fades: streams the game's music ("music.ogg", Ogg Vorbis, made
// by the build) in the "music" group, fading in, and plays the click sound as an effect.
// Space plays the click, panned from left to right in turn; 'm' and 'e' step the music
// and effects volumes down (and round to full again); 'f' fades the music out or in;
// 'x' cross-fades to a second stream of the same file that starts half-way through.
// Run it from the run directory (it reads the font and the sounds there).
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cstdio>

namespace {

Sound* click = nullptr;
Voice* music = nullptr;       // the voice that plays now
Voice* other = nullptr;       // the one a cross-fade goes to
double pan = -1;
bool faded_out = false;

void play_click(Binding*) {
  Voice* v = voice_play(click, true, true, false, 0.8, 1.0);
  voice_set_pan(v, pan);  // the voice is in "effects", as every new voice
  pan = pan >= 1 ? -1 : pan + 0.5;
}

// Steps a group's volume down by a quarter; from nothing back to full.
void step_volume(AudioGroup* group, const char* name) {
  double volume = audio_group_volume(group) - 0.25;
  if (volume < 0) volume = 1;
  audio_group_set_volume(group, volume);
  printf("%s volume %.2f\n", name, volume);
}
void step_music(Binding*) { step_volume(audio_group_music(), "music"); }
void step_effects(Binding*) { step_volume(audio_group_effects(), "effects"); }

void toggle_fade(Binding*) {
  faded_out = !faded_out;
  audio_group_fade(audio_group_music(), faded_out ? 0.0 : 1.0, 1.5);
}

void cross_fade(Binding*) {
  voice_crossfade(music, other, 3.0);  // `music` stops when its fade ends
  Voice* swap = music;
  music = other;
  other = swap;
  printf("position of the new stream: frame %llu\n",
         static_cast<unsigned long long>(sound_stream_position(music->sound)));
}

void bind(const char* name, char key, BindingCallback on_press) {
  binding_register(name, static_cast<uint32_t>(key), 0, 0)->on_press = on_press;
}

}  // namespace

int main(int, char**) {
  // Set-up: the engine, the device, two streams of the music (the second one stopped,
  // moved half-way), the click, and the keys.
  engine_init("Music, groups and fades");
  audio_open(true, true, 48000, AUDIO_F32LSB);
  if (!audio_is_open()) printf("no audio device: %s\n", SDL_GetError());
  Sound* first = sound_stream("music.ogg", true, 0, 0);  // loops over the whole file
  Sound* second = sound_stream("music.ogg", true, 0, 0);
  sound_stream_seek(second, 44100 * 19);
  music = voice_play(first, false, false, false, 0.7, 1.0);
  other = voice_play(second, false, false, false, 0.7, 1.0);
  voice_set_group(music, audio_group_music());
  voice_set_group(other, audio_group_music());
  voice_fade_in(music, 2.0);
  click = sound_load("click.snd");
  sound_keep(click);  // held across the sweeps: Space may come long after the last click
  bind("Click", ' ', play_click);
  bind("Music Volume", 'm', step_music);
  bind("Effects Volume", 'e', step_effects);
  bind("Fade Music", 'f', toggle_fade);
  bind("Cross-fade", 'x', cross_fade);
  printf("keys: space clicks, m and e step the volumes, f fades, x cross-fades\n");

  // Loop: the streams decode on their own threads; the frame step only sweeps.
  while (!engine_quit_requested()) engine_frame();

  // Tear-down: shutdown closes the device, stops the streams' decoders and frees all.
  engine_shutdown();
}
