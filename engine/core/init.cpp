// Engine start-up, the settings file, the two display switches and shutdown.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "engine/audio/audio_internal.h"
#include "engine/core/atomic_file.h"
#include "engine/core/engine_internal.h"
#include "engine/core/replay_internal.h"
#include "engine/input/binding.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/scene.h"

Engine engine;

namespace {

constexpr const char* kSettingsFile = "settings.txt";
constexpr const char* kKeybindsFile = "keybinds.txt";
constexpr const char* kFontFile = "seguisym.ttf";
constexpr const char* kIconFile = "quern_logo-vell.png";
constexpr int kFontPointSize = 64;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
// SDL refuses windows larger than this on either side.
constexpr int kMaxWindowSide = 16384;
constexpr uint32_t kInitFlags = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO |
                                SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                                SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
constexpr size_t kContactBufferBytes = 256;

struct WindowSize {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
};

// Takes the six settings over only when all six fields convert.
WindowSize read_settings(const char* path) {
  WindowSize size;
  FILE* file = engine_open_player_file(path);
  if (!file) return size;
  int fullscreen = 0, width = 0, height = 0, vsync = 0, mute = 0;
  float volume = 0;
  if (fscanf(file, "%d %d %d %d %d %f", &fullscreen, &width, &height, &vsync, &mute,
             &volume) == 6) {
    engine.fullscreen = fullscreen != 0;
    size.width = static_cast<uint16_t>(width);
    size.height = static_cast<uint16_t>(height);
    engine.vsync = vsync != 0;
    engine.mute_while_away = mute != 0;
    engine.master_volume = static_cast<double>(volume);
  }
  fclose(file);
  return size;
}

void print_settings(FILE* stream, void*) {
  int width = kDefaultWidth, height = kDefaultHeight;
  if (!engine.fullscreen) SDL_GetWindowSize(engine.window, &width, &height);
  fprintf(stream, "%d %d %d %d %d %f", engine.fullscreen ? 1 : 0, width, height,
          engine.vsync ? 1 : 0, engine.mute_while_away ? 1 : 0,
          static_cast<double>(static_cast<float>(engine.master_volume.load())));
}

SDL_Renderer* create_renderer() {
  return SDL_CreateRenderer(engine.window, -1, engine.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
}

// The window starts hidden: an OpenGL renderer makes SDL destroy and re-create it, which
// would flash a first window on the screen. It is shown once its renderer exists.
SDL_Window* create_window(const char* title, int width, int height) {
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (engine.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                          flags);
}

bool usable_side(int side) { return side > 0 && side <= kMaxWindowSide; }

void destroy_sprite(void* sprite) { sprite_destroy(static_cast<Sprite*>(sprite)); }
void destroy_texture(void* texture) { texture_destroy(static_cast<Texture*>(texture)); }

}  // namespace

void settings_read_file(const char* path, int* width, int* height) {
  WindowSize size = read_settings(path);
  *width = size.width;
  *height = size.height;
}

void engine_fatal(const char* message, int status) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fatal Engine Error", message, nullptr);
  exit(status);
}

void engine_set_window_icon(const char* path) {
  SDL_Surface* icon = IMG_Load(path);
  if (!icon) return;
  SDL_SetWindowIcon(engine.window, icon);
  SDL_FreeSurface(icon);
}

void engine_init(const char* title) {
  // A replay starts from the recorded seed; a recording notes this one.
  srand(replay_begin(static_cast<unsigned>(time(nullptr))));
  WindowSize size = read_settings(kSettingsFile);
  bindings_read_file(kKeybindsFile);

  if (SDL_Init(kInitFlags) != 0) engine_fatal("Could not initialize SDL.", -1);

  // A size the window cannot have (0 after the cut to 16 bits, or over SDL's limit)
  // falls back to the default size instead of keeping the game from starting.
  if (!usable_side(size.width) || !usable_side(size.height)) size = WindowSize{};
  engine.window = create_window(title, size.width, size.height);
  if (!engine.window && (size.width != kDefaultWidth || size.height != kDefaultHeight))
    engine.window = create_window(title, kDefaultWidth, kDefaultHeight);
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
  SDL_ShowWindow(engine.window);

  if (TTF_Init() != 0) {
    SDL_DestroyRenderer(engine.renderer);
    SDL_DestroyWindow(engine.window);
    SDL_Quit();
    engine_fatal("Could not initialize SDL_ttf.", -4);
  }
  engine.font = TTF_OpenFont(kFontFile, kFontPointSize);
  if (!engine.font) {
    SDL_DestroyRenderer(engine.renderer);
    SDL_DestroyWindow(engine.window);
    SDL_Quit();
    TTF_Quit();
    engine_fatal("Could not load font.", -5);
  }

  engine_set_window_icon(kIconFile);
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

void engine_release_all(void) {
  // A replay leaves the player's files as they are on disk.
  const bool save_files = !engine_is_replaying();
  replay_finish();
  collision_drop_queued_callbacks();
  if (engine.deferred_calls.count != 0) ptrlist_clear(&engine.deferred_calls, free);
  SDL_DestroyMutex(engine.engine_mutex);
  engine.engine_mutex = nullptr;
  audio_release_device();

  if (save_files) {
    write_file_atomically(kSettingsFile, print_settings, nullptr);
    bindings_write_file(kKeybindsFile);
  }
  bindings_free_all();

  free(engine.contact_points);
  engine.contact_points = nullptr;

  bodies_destroy_all();
  ptrlist_drain(&engine.sprites, destroy_sprite);
  ptrlist_drain(&engine.textures, destroy_texture);
  audio_release_voices_and_sounds();

  SDL_DestroyRenderer(engine.renderer);
  SDL_DestroyWindow(engine.window);
  SDL_Quit();
  IMG_Quit();
  TTF_CloseFont(engine.font);
  TTF_Quit();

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
