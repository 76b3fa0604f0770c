// Test-only stand-in controller for the real game binary. The end-to-end tests preload
// this library into the unchanged game (LD_PRELOAD); it wraps two SDL entry points:
// after SDL_Init it opens the command file named by VORLATH_PAD_SCRIPT, and before each
// SDL_PollEvent it carries out the lines appended to that file since, on an SDL virtual
// joystick that SDL maps as a game controller:
//   attach | attach playstation | detach | button <index> <0|1> | tap <index> |
//   axis <index> <value>
// (indices in SDL's controller order: button 0 is A, 6 Start; axis 0 the left stick
// across, 1 down). "tap" presses a button and lets it go at the very next poll, so the
// game sees a press as short as it can be, whatever the speed of its frames. "attach playstation" attaches one with a DualShock 4's ids, which SDL
// reports as a PlayStation controller, and with rumble motors: each rumble request is
// appended to the file named by VORLATH_PAD_RUMBLE_LOG as "rumble <low> <high>". Every
// text the game renders (TTF_RenderUTF8_Blended) is appended, one per line, to the file
// named by VORLATH_TEXT_LOG, so a test can tell which names the game shows. Nothing of
// this is in the game or the engine: without the preload the game sees only real
// controllers.
#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int script = -1;
std::string pending;
SDL_Joystick* pad = nullptr;
int tapped = -1;  // the button a tap lets go at the next poll

// Appends a line to the file an environment variable names, if it names one.
void append_line(const char* variable, const std::string& line) {
  const char* path = getenv(variable);
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) {
    // nothing to do: the test sees the line missing
  }
  close(fd);
}

int SDLCALL log_rumble(void*, Uint16 low, Uint16 high) {
  append_line("VORLATH_PAD_RUMBLE_LOG",
              "rumble " + std::to_string(low) + " " + std::to_string(high));
  return 0;
}

int attach_playstation() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.vendor_id = 0x054C;
  desc.product_id = 0x09CC;
  desc.name = "Virtual PlayStation Pad";
  desc.Rumble = log_rumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

void attach(bool playstation) {
  if (pad) return;
  int index = playstation ? attach_playstation()
                          : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  if (index < 0) return;
  pad = SDL_JoystickOpen(index);
  if (!pad) return;
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
}

void detach() {
  if (!pad) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(pad);
  SDL_JoystickClose(pad);
  pad = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  }
}

void run(const std::string& line) {
  char what[16] = {};
  int a = 0, b = 0;
  if (sscanf(line.c_str(), "%15s %d %d", what, &a, &b) < 1) return;
  if (strcmp(what, "attach") == 0) {
    attach(line.find("playstation") != std::string::npos);
  } else if (strcmp(what, "detach") == 0) {
    detach();
  } else if (strcmp(what, "tap") == 0 && pad) {
    SDL_JoystickSetVirtualButton(pad, a, 1);
    tapped = a;
  } else if (strcmp(what, "button") == 0 && pad) {
    SDL_JoystickSetVirtualButton(pad, a, static_cast<Uint8>(b != 0));
  } else if (strcmp(what, "axis") == 0 && pad) {
    SDL_JoystickSetVirtualAxis(pad, a, static_cast<Sint16>(b));
  }
}

// Carries out every complete line appended since the last call.
void follow_script() {
  if (script < 0) return;
  char buffer[512];
  ssize_t n;
  while ((n = read(script, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<size_t>(n));
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    run(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_Init(Uint32 flags) {
  static auto real = next<int (*)(Uint32)>("SDL_Init");
  const int result = real(flags);
  if (result == 0 && script < 0) {
    if (const char* path = getenv("VORLATH_PAD_SCRIPT")) script = open(path, O_RDONLY | O_CLOEXEC);
  }
  return result;
}

extern "C" SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg) {
  static auto real =
      next<SDL_Surface* (*)(TTF_Font*, const char*, SDL_Color)>("TTF_RenderUTF8_Blended");
  if (text) append_line("VORLATH_TEXT_LOG", text);
  return real(font, text, fg);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
  static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
  if (tapped >= 0 && pad) SDL_JoystickSetVirtualButton(pad, tapped, 0);
  tapped = -1;
  follow_script();
  return real(event);
}
