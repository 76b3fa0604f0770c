// Engine start-up, the settings file, the two display switches and shutdown.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "engine/audio/audio_internal.h"
#include "engine/base/atomic_file.h"
#include "engine/core/asset_file.h"
#include "engine/core/capture_internal.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport_internal.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "engine/input/controller_internal.h"
#include "engine/physics/physics_state.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/text/language_internal.h"
#include "engine/scene/tilemap_internal.h"

Engine vorlath::engine;

namespace {

constexpr const char* kSettingsFile = "settings.txt";
constexpr const char* kKeybindsFile = "keybinds.txt";
constexpr const char* kFontFile = "seguisym.ttf";
constexpr const char* kIconFile = "quern_logo-vell.png";
constexpr int kFontPointSize = 64;
// SDL refuses windows larger than this on either side.
constexpr int kMaxWindowSide = 16384;
constexpr uint32_t kInitFlags = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO |
                                SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                                SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
// Video starts on its own after the rest (see start_video).
constexpr uint32_t kInitFlagsBesideVideo = kInitFlags & ~SDL_INIT_VIDEO;
constexpr size_t kContactBufferBytes = 256;

// The game's default size (engine_set_default_window_size), else 1280 by 720.
struct WindowSize {
  int width = 0;
  int height = 0;
  WindowSize() { viewport_default_window_size(&width, &height); }
};

// What follows the six fields of "settings.txt": later settings, each a word and a
// number, where earlier readers (one scan of six values) never look. The vibration
// switch, when written, comes first: the reader before the volumes takes only the first
// word and number after the six fields, and only when that word is its own.
constexpr const char* kVibrationWord = "controller_vibration";
constexpr const char* kMusicVolumeWord = "music_volume";
constexpr const char* kEffectsVolumeWord = "effects_volume";
// The language chosen in the menu, after the volumes; absent while the system's is used.
constexpr const char* kLanguageWord = "language";

// Reads the later settings, word and number after word and number, up to the end of the
// file or the first that does not convert; words it does not know are passed over.
void read_later_settings(FILE* file) {
  char word[32] = {};
  while (fscanf(file, " %31s", word) == 1) {
    if (strcmp(word, kVibrationWord) == 0) {
      int vibration = 1;
      if (fscanf(file, " %d", &vibration) != 1) return;
      controller_set_vibration(vibration != 0);
    } else if (strcmp(word, kMusicVolumeWord) == 0 || strcmp(word, kEffectsVolumeWord) == 0) {
      float volume = 1;
      if (fscanf(file, " %f", &volume) != 1) return;
      audio_group_set_volume(word[0] == 'm' ? audio_group_music() : audio_group_effects(),
                             static_cast<double>(volume));
    } else if (strcmp(word, kLanguageWord) == 0) {
      char code[32] = {};
      if (fscanf(file, " %31s", code) != 1) return;
      language_set_chosen_quietly(code);  // a code that is no language: the system's
    } else if (fscanf(file, " %*s") == EOF) {
      return;
    }
  }
}

// The six fields of the settings file's first line.
struct SettingsLine {
  int fullscreen = 0, width = 0, height = 0, vsync = 0, mute = 0;
  float volume = 0;
};

bool scan_settings_line(FILE* file, SettingsLine* line) {
  return fscanf(file, "%d %d %d %d %d %f", &line->fullscreen, &line->width, &line->height,
                &line->vsync, &line->mute, &line->volume) == 6;
}

// Takes the six settings over only when all six fields convert; the later ones only
// when they follow.
WindowSize read_settings(const char* path) {
  WindowSize size;
  controller_set_vibration(true);
  audio_group_set_volume(audio_group_music(), 1.0);
  audio_group_set_volume(audio_group_effects(), 1.0);
  language_set_chosen_quietly("");
  FILE* file = platform().open_player_file(path);
  if (!file) return size;
  SettingsLine line;
  if (scan_settings_line(file, &line)) {
    const auto [fullscreen, width, height, vsync, mute, volume] = line;
    engine.fullscreen = fullscreen != 0;
    size.width = static_cast<uint16_t>(width);
    size.height = static_cast<uint16_t>(height);
    engine.vsync = vsync != 0;
    engine.mute_while_away = mute != 0;
    engine.master_volume = static_cast<double>(volume);
    read_later_settings(file);
  }
  fclose(file);
  return size;
}

void print_settings(FILE* stream, void*) {
  WindowSize size;
  int width = size.width, height = size.height;
  if (!engine.fullscreen) SDL_GetWindowSize(engine.window, &width, &height);
  fprintf(stream, "%d %d %d %d %d %f", engine.fullscreen ? 1 : 0, width, height,
          engine.vsync ? 1 : 0, engine.mute_while_away ? 1 : 0,
          static_cast<double>(static_cast<float>(engine.master_volume.load())));
  // With every later setting at its default the file is byte for byte as before.
  if (!controller_vibration()) fprintf(stream, "\n%s 0", kVibrationWord);
  for (const char* word : {kMusicVolumeWord, kEffectsVolumeWord}) {
    AudioGroup* group = word == kMusicVolumeWord ? audio_group_music() : audio_group_effects();
    const double volume = audio_group_volume(group);
    if (volume != 1.0) fprintf(stream, "\n%s %f", word, volume);
  }
  if (*language_chosen()) fprintf(stream, "\n%s %s", kLanguageWord, language_chosen());
}

SDL_Renderer* create_renderer() {
  return SDL_CreateRenderer(engine.window, -1, engine.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
}

// The window starts hidden: an OpenGL renderer makes SDL destroy and re-create it, which
// would flash a first window on the screen. It is shown once its renderer exists.
SDL_Window* create_window(const char* title, int width, int height) {
  // High density: the renderer's output has the screen's own pixels (see viewport.cpp).
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (engine.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                          flags);
}

bool usable_side(int side) { return side > 0 && side <= kMaxWindowSide; }

// ---- Video start ------------------------------------------------------------------
// When the window system cannot be reached (a display server that is gone or resetting,
// an ssh session without forwarding, a desktop whose socket is not ready yet), SDL falls
// back on a driver without a screen, and the game would run on where nobody sees it.
// Unless such a driver was asked for (SDL_VIDEODRIVER or its hint, as the tests and
// headless replays do) or a recording is playing, video is started again a few times,
// with a short wait (a server that is resetting takes connections again within a moment),
// and the game ends when there is still no screen.

// SDL's video drivers that show nothing on a screen.
constexpr const char* kScreenlessDrivers[] = {"dummy", "evdev", "offscreen"};
constexpr int kVideoRestarts = 5;
constexpr uint32_t kVideoRestartWaitMs = 100;  // times the restart's number: 1.5 s in all

bool screenless_driver(const char* name, size_t length) {
  for (const char* driver : kScreenlessDrivers)
    if (strlen(driver) == length && SDL_strncasecmp(driver, name, length) == 0) return true;
  return false;
}

bool on_screenless_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || screenless_driver(driver, strlen(driver));
}

// Whether the list of drivers to try (SDL_VIDEODRIVER or its hint, names separated by
// commas) names one without a screen.
bool screenless_driver_asked() {
  const char* list = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  while (list && *list) {
    const char* comma = strchr(list, ',');
    const size_t length = comma ? static_cast<size_t>(comma - list) : strlen(list);
    if (screenless_driver(list, length)) return true;
    list = comma ? comma + 1 : nullptr;
  }
  return false;
}

// `NAME is "value"` or `NAME is not set`, for the message below.
std::string where_seen(const char* name) {
  const char* value = getenv(name);
  return value ? std::string(name) + " is \"" + value + "\"" : std::string(name) + " is not set";
}

// A connection that the window system closes while video starts must make SDL's call
// fail, not end the process with SIGPIPE; the program's own handling is back once the
// object goes.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
#if defined(SIGPIPE)
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGPIPE, &ignore, &previous_) == 0;
#endif
  }
  ~SigpipeIgnored() {
#if defined(SIGPIPE)
    if (saved_) sigaction(SIGPIPE, &previous_, nullptr);
#endif
  }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
#if defined(SIGPIPE)
  struct sigaction previous_ {};
  bool saved_ = false;
#endif
};

// A write past the file-size limit (ulimit -f) fails with EFBIG and takes each writer's
// own error path (a screenshot not saved, a render refused) instead of ending the
// process with SIGXFSZ before the player's files are saved.
void ignore_file_size_limit_signal() {
#if defined(SIGXFSZ)
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

// What the libraries behind SDL's video drivers print while SDL tries them (libwayland
// says "XDG_RUNTIME_DIR is invalid" for every try without a Wayland session) goes
// nowhere: a start that fails says why in one line of ours, and one that works has
// nothing to say. The console is back once the object goes.
class ProbingQuiet {
 public:
  ProbingQuiet() {
    fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && dup2(null, STDERR_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
    close(null);
  }
  ~ProbingQuiet() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  ProbingQuiet(const ProbingQuiet&) = delete;
  ProbingQuiet& operator=(const ProbingQuiet&) = delete;

 private:
  int saved_ = -1;
};

bool init_video_quietly() {
  const ProbingQuiet quiet;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Starts SDL's video, on a screen unless a screenless driver was asked for or a recording
// plays; otherwise ends the game with status -1, saving nothing.
void start_video() {
  const bool headless_allowed = platform().plays_back || screenless_driver_asked();
  for (int restart = 1;; ++restart) {
    if (init_video_quietly()) {
      if (headless_allowed || !on_screenless_driver()) return;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (headless_allowed || restart > kVideoRestarts) break;
    SDL_Delay(kVideoRestartWaitMs * static_cast<uint32_t>(restart));
  }
  SDL_Quit();
  if (headless_allowed) engine_fatal("Could not initialize SDL.", -1);
  // The fatal stop's one line on stderr says why, for a player with no screen to see the box.
  const std::string why = "Could not initialize SDL: no window system could be reached (" +
                          where_seen("DISPLAY") + ", " + where_seen("WAYLAND_DISPLAY") + ").";
  engine_fatal(why.c_str(), -1);
}

// ---- The start-up show watch ------------------------------------------------------
// A window system can lose the request that shows the window (seen with X11 on a busy
// machine), and the game would then run on unseen, paced as a background window. The
// window counts as on the screen once the window system has exposed it, given it the
// focus, or minimised it on its own, and no longer once the window system has hidden it
// again (unless it is minimised); until then each frame looks at the time, and a while
// after the last show the window is hidden and shown again. After a few shows without
// success the game ends with the fatal-error box instead of running unseen. Every
// driver with a screen is watched; drivers without one (dummy, offscreen) expose nothing.

constexpr double kShowWaitSeconds = 1.5;  // from a show until it counts as lost
constexpr int kShowWaitFrames = 2;        // frames whose events were read after a show
constexpr int kMaxShows = 4;              // the first show and three more

struct ShowWatch {
  bool active = false;                 // watching: a screen, and not yet on it
  std::atomic<bool> on_screen{false};  // set by the event watch
  std::atomic<bool> minimised{false};  // set by the event watch
  uint32_t window_id = 0;
  uint64_t shown_at = 0;  // performance counter at the last show
  int shows = 0;
  int frames = 0;  // frames since the last show
};
ShowWatch show_watch;

int SDLCALL note_window_on_screen(void*, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT || event->window.windowID != show_watch.window_id) return 1;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
      show_watch.minimised.store(true, std::memory_order_relaxed);
      show_watch.on_screen.store(true, std::memory_order_relaxed);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      show_watch.minimised.store(false, std::memory_order_relaxed);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      show_watch.on_screen.store(true, std::memory_order_relaxed);
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      if (!show_watch.minimised.load(std::memory_order_relaxed))
        show_watch.on_screen.store(false, std::memory_order_relaxed);
      break;
    default:
      break;
  }
  return 1;
}

// On the screen by what the event watch heard, or by the window's flags (a driver may
// give the focus while it creates the window, before the watch listens).
bool window_on_screen() {
  const uint32_t flags = SDL_GetWindowFlags(engine.window);
  if (flags & SDL_WINDOW_MINIMIZED) return true;
  // A window hidden again is not on the screen, whatever focus news arrives late.
  if (flags & SDL_WINDOW_HIDDEN) return false;
  return show_watch.on_screen.load(std::memory_order_relaxed) ||
         (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void show_window() {
  // Only news of this show counts: what came of an earlier one is stale.
  show_watch.on_screen.store(false, std::memory_order_relaxed);
  platform().show_window(engine.window);
  ++show_watch.shows;
  show_watch.frames = 0;
  show_watch.shown_at = SDL_GetPerformanceCounter();
}

void stop_show_watch() {
  if (show_watch.active) SDL_DelEventWatch(note_window_on_screen, nullptr);
  show_watch.active = false;
}

// Shows the window for the first time, watching it where the window system can lose it.
void first_show() {
  show_watch.active = !on_screenless_driver();
  show_watch.on_screen.store(false, std::memory_order_relaxed);
  show_watch.minimised.store(false, std::memory_order_relaxed);
  show_watch.window_id = SDL_GetWindowID(engine.window);
  show_watch.shows = 0;
  if (show_watch.active) SDL_AddEventWatch(note_window_on_screen, nullptr);
  show_window();
}

// A folder as a message names it: without the trailing '/', "/" itself as it is.
std::string folder_name(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string working_folder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? folder_name(buffer) : std::string(".");
}

// Opens the font from the working directory, else from the program's folder. On failure
// `failure` names the file and every folder searched.
TTF_Font* open_font(std::string* failure) {
  if (SDL_RWops* stream = asset_open_rw(kFontFile)) {
    if (TTF_Font* font = TTF_OpenFontRW(stream, 1, kFontPointSize)) return font;
  }
  const std::string here = working_folder();
  std::string searched = here;
  if (char* beside = engine_path_beside_program(kFontFile)) {
    free(beside);
    const std::string program = folder_name(engine_program_folder());
    if (program != here) searched += " or " + program;
  }
  *failure = std::string("Could not load font \"") + kFontFile + "\" from " + searched + ".";
  return nullptr;
}

void destroy_sprite(void* sprite) { sprite_destroy(static_cast<Sprite*>(sprite)); }
void destroy_texture(void* texture) { texture_destroy(static_cast<Texture*>(texture)); }

}  // namespace

void vorlath::settings_read_file(const char* path, int* width, int* height) {
  WindowSize size = read_settings(path);
  *width = size.width;
  *height = size.height;
}

bool vorlath::settings_window_size(FILE* file, int* width, int* height) {
  SettingsLine line;
  if (!scan_settings_line(file, &line)) return false;
  *width = static_cast<uint16_t>(line.width);
  *height = static_cast<uint16_t>(line.height);
  return true;
}

bool vorlath::engine_window_appearing(void) {
  return show_watch.active && !show_watch.on_screen.load(std::memory_order_relaxed);
}

void vorlath::engine_watch_window_shown(void) {
  if (!show_watch.active) return;
  if (window_on_screen()) {
    stop_show_watch();
    return;
  }
  ++show_watch.frames;
  const double since = static_cast<double>(SDL_GetPerformanceCounter() - show_watch.shown_at) /
                       static_cast<double>(SDL_GetPerformanceFrequency());
  if (show_watch.frames < kShowWaitFrames || since < kShowWaitSeconds) return;
  const char* title = SDL_GetWindowTitle(engine.window);
  if (show_watch.shows >= kMaxShows) {
    stop_show_watch();
    fprintf(stderr, "%s: the window did not appear on the screen after %d attempts; ending.\n",
            title, kMaxShows);
    engine_fatal("The window could not be shown.", -7);
  }
  fprintf(stderr, "%s: the window did not appear on the screen; showing it again.\n", title);
  // SDL believes the window is shown: hiding it first makes the show a real one.
  SDL_HideWindow(engine.window);
  show_window();
}

void engine_fatal(const char* message, int status) {
  // Without a screen (SDL's dummy driver, a server) the box cannot show: stderr still tells.
  fprintf(stderr, "Fatal Engine Error: %s\n", message ? message : "");
  fflush(stderr);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fatal Engine Error", message, nullptr);
  exit(status);
}

void engine_set_window_icon(const char* path) {
  SDL_Surface* icon = asset_load_image(path);
  if (!icon) return;
  SDL_SetWindowIcon(engine.window, icon);
  SDL_FreeSurface(icon);
}

void engine_init(const char* title) {
  route_allocation_failures();
  ignore_file_size_limit_signal();
  engine_program_folder();  // asked once, before any loader thread may look assets up
  // A replay starts from the recorded seed; a recording notes this one.
  srand(platform_begin(static_cast<unsigned>(time(nullptr))));
  // What a killed run was writing (a replay writes nothing, and leaves it too).
  if (!platform().plays_back) screenshots_remove_stale();
  WindowSize size = read_settings(kSettingsFile);
  language_apply(true);
  bindings_read_file(kKeybindsFile);
  // The controller's pointer clicks as the mouse does.
  controller_set_pointer_clicks(PointerClicks{engine_pointer_press, engine_pointer_release});

  // SDL names controller buttons by position (A is the lowest face button) on every
  // controller, so a key-binds file means the same buttons on any of them.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // A machine without any audio driver that works runs the program in silence.
  if (SDL_Init(kInitFlagsBesideVideo) != 0 &&
      SDL_Init(kInitFlagsBesideVideo & ~SDL_INIT_AUDIO) != 0)
    engine_fatal("Could not initialize SDL.", -1);
  // Until the engine is up, the window system may close the connection (see SigpipeIgnored).
  const SigpipeIgnored sigpipe_ignored;
  start_video();

  // A size the window cannot have (0 after the cut to 16 bits, or over SDL's limit)
  // falls back to the default size instead of keeping the game from starting.
  if (!usable_side(size.width) || !usable_side(size.height)) size = WindowSize{};
  engine.window = create_window(title, size.width, size.height);
  if (const WindowSize fallback; !engine.window && (size.width != fallback.width ||
                                                    size.height != fallback.height))
    engine.window = create_window(title, fallback.width, fallback.height);
  if (!engine.window) {
    SDL_Quit();
    engine_fatal("Could not create window.", -2);
  }

  engine.renderer = create_renderer();
  if (!engine.renderer) {
    SDL_DestroyWindow(engine.window);
    SDL_Quit();
    engine_fatal("Could not create renderer.", -3);
  }
  SDL_SetRenderDrawBlendMode(engine.renderer, SDL_BLENDMODE_BLEND);
  first_show();

  if (TTF_Init() != 0) {
    SDL_DestroyRenderer(engine.renderer);
    SDL_DestroyWindow(engine.window);
    SDL_Quit();
    engine_fatal("Could not initialize SDL_ttf.", -4);
  }
  std::string font_failure;
  engine.font = open_font(&font_failure);
  if (!engine.font) {
    SDL_DestroyRenderer(engine.renderer);
    SDL_DestroyWindow(engine.window);
    SDL_Quit();
    TTF_Quit();
    engine_fatal(font_failure.c_str(), -5);
  }

  engine_set_window_icon(kIconFile);
  viewport_window_created(kFontPointSize);
  engine_take_window_size_at_start();
  engine.contact_points = mem_alloc(kContactBufferBytes);
  engine.engine_mutex = SDL_CreateMutex();
  engine.last_counter = engine_counter_now();
}

bool engine_is_fullscreen(void) { return engine.fullscreen; }

void engine_toggle_fullscreen(void) {
  engine.fullscreen = !engine.fullscreen;
  SDL_SetWindowFullscreen(engine.window, engine.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void engine_set_fullscreen(bool fullscreen) {
  if (fullscreen != engine.fullscreen) engine_toggle_fullscreen();
}

bool engine_is_vsync(void) { return engine.vsync; }

void engine_toggle_vsync(void) {
  engine.vsync = !engine.vsync;
  textures_release_all();
  SDL_DestroyRenderer(engine.renderer);
  engine.renderer = create_renderer();
  if (!engine.renderer) engine_fatal("Could not reset renderer.", -6);
  SDL_SetRenderDrawBlendMode(engine.renderer, SDL_BLENDMODE_BLEND);
  textures_recreate_all();
}

void engine_set_vsync(bool vsync) {
  if (vsync != engine.vsync) engine_toggle_vsync();
}

bool engine_get_mute_while_away(void) { return engine.mute_while_away; }
void engine_set_mute_while_away(bool mute) { engine.mute_while_away = mute; }
double engine_get_master_volume(void) { return engine.master_volume; }
void engine_set_master_volume(double volume) { engine.master_volume = volume; }

void vorlath::engine_release_all(void) {
  // A replay leaves the player's files as they are on disk.
  const bool save_files = !platform().plays_back;
  screenshots_release();
  platform_end();
  collision_drop_queued_callbacks();
  if (engine.deferred_calls.count != 0) ptrlist_clear(&engine.deferred_calls, free);
  engine.deferred_taken = 0;
  SDL_DestroyMutex(engine.engine_mutex);
  engine.engine_mutex = nullptr;
  audio_release_device();
  controllers_release();

  if (save_files) {
    write_file_atomically(kSettingsFile, print_settings, nullptr);
    bindings_write_file(kKeybindsFile);
  }
  bindings_free_all();

  free(engine.contact_points);
  engine.contact_points = nullptr;

  emitters_destroy_all();
  tilemaps_destroy_all();  // its bodies before the world is released
  animations_destroy_all();
  sheets_destroy_all();
  fonts_destroy_all();  // their atlases are textures; SDL_ttf must still be open
  physics_release();
  ptrlist_drain(&engine.sprites, destroy_sprite);
  ptrlist_drain(&engine.textures, destroy_texture);
  audio_release_voices_and_sounds();

  stop_show_watch();
  SDL_DestroyRenderer(engine.renderer);
  SDL_DestroyWindow(engine.window);
  SDL_Quit();
  IMG_Quit();
  TTF_CloseFont(engine.font);
  TTF_Quit();
  engine_release_player_folder();
  language_reset();

  // Sliders and text boxes are not released one by one at shutdown (their sprites are
  // gone with the sprite list); their records go with the process, or here, before the
  // state is reset for another start-up in the same process.
  ptrlist_clear(&engine.sliders, free);
  ptrlist_clear(&engine.text_boxes, [](void* box) {
    free(static_cast<TextBox*>(box)->text);
    free(box);
  });
  engine.~Engine();
  new (&engine) Engine();
}

void engine_shutdown(void) {
  engine_release_all();
  exit(0);
}
