// The engine's public operations: start-up and shutdown, settings, the frame step,
// input state, hooks. One engine per process; everything runs on the main thread
// unless a declaration says otherwise.
#pragma once
#include <cstdint>

#include "engine/core/fps.h"
#include "engine/core/viewport.h"
#include "engine/replay/replay.h"
#include "engine/core/workers.h"
#include "engine/input/binding.h"

struct SDL_Window;
struct SDL_Renderer;
struct Sprite;
struct Binding;

// Drawing hook: called inside the frame with the window and renderer.
typedef void (*EngineHook)(SDL_Window* window, SDL_Renderer* renderer);
// Frame hook: the program's per-frame work, called at the end of every frame step.
typedef void (*EngineFrameHook)(void);

// ---- start-up, shutdown, settings ------------------------------------------
// The engine's version, "major.minor.patch"; a static string.
const char* engine_version(void);
// Reads "settings.txt" and "keybinds.txt", opens the window titled `title`, the
// renderer and the font "seguisym.ttf" (from the working directory, else from the
// program's folder); on failure shows "Fatal Engine Error" and exits (-1..-5), printing
// the message on stderr too. From then on any failed allocation, on any thread, is the
// out-of-memory stop, and SIGXFSZ is ignored: a write past the file-size limit (ulimit -f)
// fails with EFBIG, as a full disk does, instead of ending the process.
void engine_init(const char* title);
// Writes "settings.txt" and "keybinds.txt", releases everything, exits with status 0.
[[noreturn]] void engine_shutdown(void);
// Prints "Fatal Engine Error: " and the message on stderr, shows the "Fatal Engine Error"
// box with the message (where there is a screen to show it on) and exits with the status.
[[noreturn]] void engine_fatal(const char* message, int status);
// The folder the program's executable lies in, ending in '/'; "" when the platform cannot
// tell. A static string, valid for the whole run; may be called before engine_init.
// Relative paths of images (texture_from_image), sounds (sound_load), the font and the
// window icon are looked up in the working directory first and then in this folder, so
// a game finds the assets it keeps beside itself wherever it is started.
const char* engine_program_folder(void);
// The path of `name` in the program's folder: a new string the caller frees with free().
char* engine_program_path(const char* name);
// The player's own writable folder for this game, created when missing and ending in '/'
// ($XDG_DATA_HOME/organisation/game, by default ~/.local/share/organisation/game; an
// absent or empty organisation leaves that level out): the place for saves a game keeps
// of its own. "" when it cannot be made or `game` is absent. Valid until the next call.
const char* engine_player_folder(const char* organisation, const char* game);
// Sets the window icon from an image file; a missing file is no error.
void engine_set_window_icon(const char* path);
bool engine_is_fullscreen(void);  // kept in "settings.txt"
// Flips fullscreen (desktop fullscreen or windowed).
void engine_toggle_fullscreen(void);
void engine_set_fullscreen(bool fullscreen);  // desktop fullscreen, or windowed
bool engine_is_vsync(void);  // kept in "settings.txt"
// Flips v-sync and re-creates the renderer; every texture keeps its record and content.
void engine_toggle_vsync(void);
void engine_set_vsync(bool vsync);  // re-creates the renderer when it changes
// Whether the sound is muted while the window lacks the input focus (in "settings.txt").
bool engine_get_mute_while_away(void);
void engine_set_mute_while_away(bool mute);  // see engine_get_mute_while_away
// The colour every frame is cleared to before anything is drawn, red in the lowest byte
// and alpha in the highest (colour_rgba builds one); 0, transparent black, by default.
// With a logical size it fills the picture and the bars keep their own colour. The
// program's setting: it may be set before engine_init and holds until set again.
void engine_set_clear_colour(uint32_t colour);
uint32_t engine_get_clear_colour(void);  // see engine_set_clear_colour
// Master volume factor; no range is enforced.
double engine_get_master_volume(void);
void engine_set_master_volume(double volume);  // kept in "settings.txt"

// ---- the frame step ---------------------------------------------------------
// Runs one frame: timing, upkeep, pacing, events, drawing, present, deferred calls.
// May be entered again from a click callback; each inner call is a complete frame.
void engine_frame(void);
// Whether the program should end its loop: the window was closed or Exit was chosen.
bool engine_quit_requested(void);
// Sets the quit flag (shaped as a sprite click callback; the sprite is ignored).
void engine_request_quit(Sprite* ignored);
void engine_cancel_quit(void);  // clears the quit flag
// The drawing hooks (none: remove one), called every frame before the bodies are drawn,
// before the sprites are drawn, and after the sprites, before the present.
void engine_set_hook_before_bodies(EngineHook hook);
void engine_set_hook_before_sprites(EngineHook hook);  // see above
void engine_set_hook_after_sprites(EngineHook hook);   // see above
// Sets the frame hook (none: remove it), called at the very end of every engine_frame,
// after the present and the deferred calls, with engine_frame_delta() giving that frame's
// time. It runs in every frame step, the ones a click callback runs while it waits (the key
// bind editor's capture) included, so work done there never stands still. It may create
// and destroy sprites, bodies and bindings, but must not call engine_frame itself.
void engine_set_frame_hook(EngineFrameHook hook);
// Whether the window had input focus when this frame started.
bool engine_has_focus(void);
// Seconds between the starts of the previous and the current frame.
double engine_frame_delta(void);
// Window height divided by window width; right from engine_init on, refreshed every frame.
double engine_height_per_width(void);
// Also frees the unused raw-pixel textures in every frame between the periodic upkeeps
// (false at start).
void engine_set_collect_every_frame(bool every_frame);
// Seconds between periodic upkeeps (default 20); no range is enforced.
void engine_set_collect_interval(double seconds);

// ---- screenshots ---------------------------------------------------------------
// Saves the picture this frame draws as a PNG in the folder "screenshots" of the working
// directory (made when missing), named by the local date and time
// ("2026-12-17_07-43-29.png"; "2026-12-17_07-43-29-2.png" when that is taken), never over
// a file. The frame step reads the pixels; a worker thread writes the file and prints one
// line naming it, or one line saying why it could not (nothing partial is left). During a
// replay it does nothing.
void engine_screenshot(void);

// ---- input state -------------------------------------------------------------
// The mouse position in window fractions; either pointer may be null.
void engine_mouse_position(double* x, double* y);
// The capture of the next input for a binding: engine_set_key_capture (binding.h).
