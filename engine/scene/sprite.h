// Sprites: drawable, clickable rectangles placed in window fractions
// (0..1 across and down the window). Every live sprite is in the engine's sprite list.
#pragma once
#include <cstdint>

#include "engine/base/colour.h"
#include "engine/scene/texture.h"

struct Texture;
struct Sprite;

// Click callback of a sprite.
typedef void (*SpriteCallback)(Sprite* sprite);

// A rectangle with an optional texture, fill, frames and a hover look.
struct Sprite {
  double x = 0, y = 0, w = 0, h = 0;   // window fractions; x, y is the top-left corner
  Texture* texture = nullptr;           // shared, not owned
  Texture* hover_texture = nullptr;     // shown instead of texture while hovered
  bool rotated = false;                 // drawn and hit turned by angle
  double angle = 0;                     // degrees, clockwise on screen
  bool pivot_at_centre = true;          // else rotate about (pivot_x, pivot_y)
  double pivot_x = 0, pivot_y = 0;      // window fractions
  uint8_t layer = 0;                    // 0 front .. 255 back
  SpriteCallback on_click = nullptr;    // left click
  bool visible = true;                  // drawn and clicked only while set
  bool keep_aspect = true;              // texture keeps its proportions, centred
  Colour fill{}, outline{}, hover_fill{}, hover_outline{};  // rectangle, border; hovered
  Colour bar_colour{};                  // strips beside a keep_aspect texture
  Colour texture_outline{}, hover_texture_outline{};  // border round the texture; hovered
  bool hover_enabled = false;           // the hover look shows under the mouse
  Colour tint{255, 255, 255, 255}, hover_tint{255, 255, 255, 255};  // texture colour factors
  bool aspect_correct = false;          // x and w scaled by height_per_width about 0.5
  TextureRegion source{};               // part of the texture shown, texels; no area: all
  uint8_t flip = FLIP_NONE;             // FLIP_HORIZONTAL and/or FLIP_VERTICAL
  void* user = nullptr;                 // the program's own; the engine never reads or changes it
};

// A new sprite with the defaults above, appended to the sprite list.
// Owned by the caller until sprite_destroy (or shutdown).
Sprite* sprite_create(Texture* texture, Texture* hover_texture);
// Removes the sprite from the list and frees it; its textures are left alone. None: nothing.
void sprite_destroy(Sprite* sprite);
// Stores x, y, w, h (window fractions).
void sprite_set_rect(Sprite* sprite, double x, double y, double w, double h);
// Turns a rectangle given in fractions of the parent's rectangle into window fractions.
void sprite_place_in(Sprite* sprite, const Sprite* parent);
// Whether the point (window fractions) lies on the sprite as drawn (its rectangle, turned
// when rotated; a source region or a flip changes the picture, not the rectangle);
// ignores visible. With a logical size, no point outside the picture (on the bars) is on
// any sprite.
bool sprite_hit(const Sprite* sprite, double px, double py);
// Does nothing: the on_click of panels that stop clicks.
void sprite_absorb_click(Sprite* sprite);
