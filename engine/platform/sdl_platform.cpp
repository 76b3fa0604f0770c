// The plain platform: the machine as SDL reports it, with the seams through which tests
// stand in for the clock, the focus, the mouse, the window size, the window's show and
// the processor count.
#include <SDL.h>

#include "engine/base/atomic_file.h"
#include "engine/platform/platform.h"

namespace {

// The seams that tests install. Each null member makes the matching function below call SDL
// directly, so a value-initialised set means the machine itself; engine_set_seams replaces all
// five together.
EngineSeams seams{};
void (*window_size_seam)(SDL_Window*, int*, int*) = nullptr;
void (*show_window_seam)(SDL_Window*) = nullptr;
int (*cpu_count_source)(void) = nullptr;

uint64_t counter() { return seams.counter ? seams.counter() : SDL_GetPerformanceCounter(); }
uint64_t frequency() {
  return seams.frequency ? seams.frequency() : SDL_GetPerformanceFrequency();
}
bool has_focus(SDL_Window* window) {
  // Only the input-focus bit counts, whether the flags come from a seam or from SDL.
  const uint32_t flags = seams.window_flags ? seams.window_flags(window) : SDL_GetWindowFlags(window);
  return (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}
void window_size(SDL_Window* window, int* w, int* h) {
  if (window_size_seam) {
    window_size_seam(window, w, h);
  } else {
    SDL_GetWindowSize(window, w, h);
  }
}
uint32_t mouse(int* x, int* y) {
  return seams.mouse_state ? seams.mouse_state(x, y) : SDL_GetMouseState(x, y);
}

// Events of types the engine does not handle are dropped here.
bool poll_event(InputEvent* event) {
  SDL_Event sdl;
  // SDL events that input_event_from_sdl does not convert are skipped in this loop. One call
  // therefore drops every unhandled event ahead of the first handled one, and returns false once
  // SDL's queue is empty.
  while (SDL_PollEvent(&sdl))
    if (input_event_from_sdl(sdl, event)) return true;
  return false;
}

void sleep(uint32_t ms) {
  if (seams.delay) {
    seams.delay(ms);
  } else {
    SDL_Delay(ms);
  }
}
void show_window(SDL_Window* window) {
  if (show_window_seam) {
    show_window_seam(window);
  } else {
    SDL_ShowWindow(window);
  }
}
int cpu_count() { return cpu_count_source ? cpu_count_source() : SDL_GetCPUCount(); }

FILE* open_player_file(const char* name) { return fopen(name, "r"); }
bool write_player_file(const char* name, void (*write)(FILE*, void*), void* context) {
  return write_file_atomically(name, write, context);
}

SDL_GameController* open_controller(int device_index, bool (*is_open)(int32_t),
                                    FoundController* found) {
  *found = FoundController{};
  if (!SDL_IsGameController(device_index)) return nullptr;  // no mapping: not a controller
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // A negative instance id means SDL gave no id for the device. A device that is_open reports by
  // id is left alone, so a controller already held is not opened a second time.
  if (id < 0 || is_open(id)) return nullptr;
  SDL_GameController* handle = SDL_GameControllerOpen(device_index);
  if (!handle) return nullptr;
  found->opened = true;
  // The id is read again from the opened handle, since that is the one its events carry.
  found->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
  found->type = static_cast<uint8_t>(SDL_GameControllerGetType(handle));
  // The name points into SDL's memory while the device is open. The mapping stays empty here; the
  // recorder fills it.
  found->name = SDL_GameControllerName(handle);
  found->name_length = found->name ? SDL_strlen(found->name) : 0;
  return handle;
}

// Serves as both frame_begin and frame_end, because the plain platform has nothing to do at a
// frame's edges.
void nothing() {}

// The members are in Platform's declared order. plays_back is false because the machine's readings
// reach the game.
constexpr Platform kSdl{counter,          frequency,         has_focus,  window_size,
                        mouse,            poll_event,        sleep,      show_window,
                        cpu_count,        open_player_file,  write_player_file,
                        open_controller,  nothing,           nothing,    false};

}  // namespace

// Points at the plain implementation before platform_begin runs, so platform() can be called at
// any time.
const Platform* vorlath::platform_in_use = &kSdl;

// A null argument puts the plain implementation back, so platform_in_use is never null.
void vorlath::platform_use(const Platform* implementation) {
  platform_in_use = implementation ? implementation : &kSdl;
}
const Platform* vorlath::platform_sdl(void) { return &kSdl; }

void vorlath::engine_set_seams(EngineSeams replacement) { seams = replacement; }
void vorlath::engine_set_window_size_seam(void (*seam)(SDL_Window*, int*, int*)) {
  window_size_seam = seam;
}
void vorlath::engine_set_show_window_seam(void (*show)(SDL_Window*)) { show_window_seam = show; }
void vorlath::bulk_set_cpu_count_source(int (*source)(void)) { cpu_count_source = source; }
