// SDL's virtual joystick as a stand-in controller for the headless tests: attached as a
// game controller (buttons and axes in SDL's controller order) or as a joystick without a
// mapping or with an unusual one, then driven button by button and axis by axis.
#pragma once
#include <SDL.h>

#include <vector>

namespace vt {

// One virtual joystick, attached on construction and detached when the object goes.
// Its state reaches the engine through the events of the next engine_frame.
class VirtualPad {
 public:
  enum Kind {
    kController,  // the 6 axes and 15 buttons SDL maps automatically, in its order
    kSparse,      // a controller with only A, Start and D-pad left (raw buttons 0 to 2)
                  // and the right trigger (raw axis 0)
    kNoMapping,   // a plain joystick (2 axes, 2 buttons, a hat) SDL has no mapping for
    kPlayStation,  // as kController, with Sony's ids (SDL reports a PS4 controller) and
                   // rumble motors whose requests rumbles() keeps
  };
  // A rumble request that reached a kPlayStation pad: both motors' strengths.
  struct Rumble {
    int low, high;
  };
  // Attaches one; triggers start released.
  explicit VirtualPad(Kind kind = kController);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // Sets a raw button (for kController its SDL_GameControllerButton, up to the d-pad).
  void button(int which, bool down);
  // Sets a raw axis (for kController its SDL_GameControllerAxis) to a value.
  void axis(int which, int value);
  // Unplugs it now (the destructor does nothing more).
  void detach();
  bool attached() const { return joystick_ != nullptr; }
  // The rumble requests of kPlayStation pads since the last call, oldest first.
  static std::vector<Rumble> rumbles();

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

}  // namespace vt
