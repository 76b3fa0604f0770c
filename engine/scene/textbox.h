// Text boxes: a sprite turned into a one-line text entry field. A click on the sprite
// makes the box the engine's active text box and turns on SDL's text input; the event
// dispatch then appends typed text, removes a byte on Backspace and ends the editing on
// Return, keypad Enter or a click that no sprite takes.
#pragma once

#include "engine/base/colour.h"

struct Sprite;

// Focus, change, Enter and leave callbacks of a text box; they take nothing.
typedef void (*TextBoxCallback)(void);

// Fields in this order.
struct TextBox {
  Sprite* sprite;             // owned; shows the text and takes the click
  char* text;                 // owned; none when empty
  TextBoxCallback on_change;  // after typed text was appended (not after Backspace)
  TextBoxCallback on_enter;   // when Return or keypad Enter ends the editing
  TextBoxCallback on_focus;   // when a click makes the box active
  TextBoxCallback on_leave;   // when a click that no sprite takes ends the editing
  Colour idle_colour;         // text colour while not active (191 grey)
  Colour hover_colour;        // text colour while not active and hovered (223 grey)
  Colour active_colour;       // text colour while being edited (white)
  bool clear_on_focus;        // a click that activates the box empties its text first
};

// A new text box on the sprite (whose on_click becomes the box's click callback), appended to the
// text-box list; with activate it takes the keyboard at once. The look is not renewed.
TextBox* textbox_create(Sprite* sprite, bool activate);
// Destroys the box, its sprite and its text; it stops being the active box. None: nothing.
void textbox_destroy(TextBox* box);
// Replaces the text by a copy of `text` (none empties the box) and renews the look.
void textbox_set_text(TextBox* box, const char* text);
// Makes no box active; the box that was active shows its idle look. No callback.
void textbox_deactivate(void);
