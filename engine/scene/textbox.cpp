// Text boxes: creation, the click that activates one, and the renewal of its look.
// Typing, Backspace and the end of the editing are handled by the event dispatch.
#include <SDL.h>

#include <cstdlib>
#include <new>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"

namespace {

constexpr Colour kIdle{191, 191, 191, 255};
constexpr Colour kHover{223, 223, 223, 255};
constexpr Colour kActive{255, 255, 255, 255};

bool registered(const TextBox* box) {
  for (uint64_t i = 0; i < engine.text_boxes.count; ++i) {
    if (ptrlist_at<TextBox>(engine.text_boxes, i) == box) return true;
  }
  return false;
}

}  // namespace

TextBox* textbox_create(Sprite* sprite, bool activate) {
  if (sprite) sprite->on_click = textbox_clicked;
  TextBox* box = new (mem_alloc(sizeof(TextBox)))
      TextBox{sprite, nullptr, nullptr, nullptr, nullptr, nullptr, kIdle, kHover, kActive, true};
  ptrlist_append(&engine.text_boxes, box);
  if (activate) {
    SDL_StartTextInput();
    engine.active_text_box = box;
  }
  return box;
}

void textbox_destroy(TextBox* box) {
  if (!box) return;
  if (engine.active_text_box == box) {
    engine.active_text_box = nullptr;
    SDL_StopTextInput();  // nothing can take typed text any more
  }
  ptrlist_remove(&engine.text_boxes, box);
  sprite_destroy(box->sprite);
  free(box->text);
  free(box);
}

void textbox_set_text(TextBox* box, const char* text) {
  if (!box) return;
  // Copy first: the new text may be the box's own.
  char* copy = string_dup(text);
  free(box->text);
  box->text = copy;
  textbox_refresh(box);
}

void vorlath::textbox_refresh(TextBox* box) {
  if (!box || !box->sprite) return;
  if (engine.active_text_box == box) {
    Texture* shown = texture_from_text(box->text, colour_value(box->active_colour));
    box->sprite->texture = shown;
    box->sprite->hover_texture = shown;
  } else {
    box->sprite->texture = texture_from_text(box->text, colour_value(box->idle_colour));
    box->sprite->hover_texture = texture_from_text(box->text, colour_value(box->hover_colour));
  }
}

void vorlath::textbox_clicked(Sprite* sprite) {
  TextBox* box = nullptr;
  for (uint64_t i = 0; i < engine.text_boxes.count && !box; ++i) {
    TextBox* candidate = ptrlist_at<TextBox>(engine.text_boxes, i);
    if (candidate->sprite == sprite) box = candidate;
  }
  if (!box) return;
  SDL_StartTextInput();
  engine.active_text_box = box;
  if (box->on_focus) {
    box->on_focus();
    // The callback may have destroyed the box.
    if (!registered(box)) return;
  }
  if (box->clear_on_focus && box->text) {
    free(box->text);
    box->text = nullptr;
  }
  textbox_refresh(box);
}

void textbox_deactivate(void) {
  TextBox* box = engine.active_text_box;
  if (!box) return;
  engine.active_text_box = nullptr;
  SDL_StopTextInput();  // nothing can take typed text any more
  textbox_refresh(box);
}
