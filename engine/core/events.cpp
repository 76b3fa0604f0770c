// Event dispatch (phases 5 and 6 of the frame step): every pending input event, as the
// platform gives it, becomes binding presses and releases, sprite clicks, text-box
// editing or the end of a slider drag; the capture of an input for a binding takes its
// events first (engine/input/key_capture.cpp), and controller events go to
// engine/input/controller.cpp. Then the mouse position is read.
//
// Callbacks run from here may destroy or create sprites, text boxes and sliders, and may
// even run whole frames (the key bind editor waits for its input that way). So each
// event is a local copy, and after any callback every step reads the engine's state
// afresh: no pointer into a list is kept across a call.
#include <SDL.h>

#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/core/viewport_internal.h"
#include "engine/input/binding.h"
#include "engine/input/binding_internal.h"
#include "engine/input/controller_internal.h"
#include "engine/input/key_capture.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

namespace {

constexpr uint8_t kLeftButton = SDL_BUTTON_LEFT;
constexpr uint16_t kLayers = 256;

// A position in window units as fractions of the picture (see viewport.cpp).
void set_mouse_pixels(int x, int y) {
  viewport_window_to_fraction(x, y, &engine.mouse_x, &engine.mouse_y);
}

// Moves the dragged slider to the mouse and tells its owner.
void feed_slider(Slider* slider) {
  slider_set_from_position(slider, slider->vertical ? engine.mouse_y : engine.mouse_x);
  if (slider->on_change) slider->on_change(slider);
}

// Ends the editing of the active text box with one of its callbacks; whichever box is
// active once the callback returns loses the keyboard and shows its idle look.
void end_editing(TextBoxCallback TextBox::*callback) {
  TextBox* box = engine.active_text_box;
  SDL_StopTextInput();
  if (TextBoxCallback call = box->*callback) call();
  TextBox* after = engine.active_text_box;
  engine.active_text_box = nullptr;
  if (after) textbox_refresh(after);
}

void key_down(uint32_t key) {
  if (TextBox* box = engine.active_text_box) {
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
      end_editing(&TextBox::on_enter);
    } else if (key == SDLK_BACKSPACE) {
      string_drop_last_utf8_in_place(&box->text);
      textbox_refresh(box);
    }
    return;  // every other key is the text box's, and it ignores them
  }
  binding_press(key, 0, 0);
}

void text_input(const char* typed) {
  TextBox* box = engine.active_text_box;
  if (!box) return;
  char* longer = string_concat(box->text, typed);
  free(box->text);
  // An empty piece of text must not leave an empty string where "no text" is meant.
  if (longer && !*longer) {
    free(longer);
    longer = nullptr;
  }
  box->text = longer;
  textbox_refresh(box);
  if (box->on_change) box->on_change();
}

// The clickable sprite in front at the point: lowest layer first, list order within a
// layer. One pass over the list; only sprites on a layer in front of the best so far
// are hit-tested.
Sprite* sprite_at(double x, double y) {
  Sprite* best = nullptr;
  uint16_t best_layer = kLayers;
  for (uint64_t i = 0; i < engine.sprites.count && best_layer > 0; ++i) {
    Sprite* sprite = ptrlist_at<Sprite>(engine.sprites, i);
    if (!sprite->visible || !sprite->on_click || sprite->layer >= best_layer) continue;
    if (!sprite_hit(sprite, x, y)) continue;
    best = sprite;
    best_layer = sprite->layer;
  }
  return best;
}

void mouse_down(const InputEvent& event) {
  set_mouse_pixels(event.x(), event.y());
  engine_pointer_press(event.button());
}

void mouse_up(const InputEvent& event) {
  if (engine.active_slider) set_mouse_pixels(event.x(), event.y());
  engine_pointer_release(event.button());
}

void mouse_wheel(int amount) {
  const int8_t direction = amount < 0 ? -1 : 1;
  const int64_t steps = amount < 0 ? -static_cast<int64_t>(amount) : amount;
  for (int64_t i = 0; i < steps; ++i) binding_press_mouse(0, direction);
}

void handle(const InputEvent& event) {
  // A text box being edited has the keys; otherwise a capture takes the next input.
  const bool key_for_text_box = engine.active_text_box && event.type == SDL_KEYDOWN;
  if (!key_for_text_box && key_capture_take(event)) return;
  switch (event.type) {
    case SDL_QUIT:
      engine.quit_requested = true;
      break;
    case SDL_KEYDOWN:
      key_down(event.key());
      break;
    case SDL_KEYUP:
      binding_release(event.key(), 0);
      break;
    case SDL_TEXTINPUT:
      text_input(event.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_down(event);
      break;
    case SDL_MOUSEBUTTONUP:
      mouse_up(event);
      break;
    case SDL_MOUSEWHEEL:
      mouse_wheel(event.wheel_y());
      break;
    default:
      controller_handle_event(event);  // every other type is dropped there
      break;
  }
}

}  // namespace

void vorlath::engine_pointer_press(uint8_t button) {
  if (button == kLeftButton) {
    if (Sprite* taker = sprite_at(engine.mouse_x, engine.mouse_y)) {
      // The callback may destroy the sprite: nothing of it is touched afterwards.
      taker->on_click(taker);
      binding_press_mouse(kClickTakenBySprite, 0);
      return;  // a click a sprite took leaves a text box active
    }
  }
  binding_press_mouse(button, 0);
  if (engine.active_text_box) end_editing(&TextBox::on_leave);
}

void vorlath::engine_pointer_release(uint8_t button) {
  if (Slider* slider = engine.active_slider) {
    feed_slider(slider);
    engine.active_slider = nullptr;  // any button ends a drag
  }
  binding_release_mouse(button);
}

void vorlath::engine_dispatch_events(void) {
  InputEvent event;
  while (platform().poll_event(&event)) handle(event);
}

void vorlath::engine_read_pointer(void) {
  int x = 0, y = 0;
  engine_mouse_state(&x, &y);
  set_mouse_pixels(x, y);
  controller_pointer_frame(PointerFrame{x, y, engine.frame_w, engine.frame_h, engine.frame_delta,
                                        &engine.mouse_x, &engine.mouse_y});
  if (Slider* slider = engine.active_slider) feed_slider(slider);
}

void engine_mouse_position(double* x, double* y) {
  if (x) *x = engine.mouse_x;
  if (y) *y = engine.mouse_y;
}
