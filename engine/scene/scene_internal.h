// The scene's operations that only the engine calls: the texture lifecycle that the
// collector, shutdown and the renderer re-creation drive, the click callbacks and drag
// step that sliders and text boxes are wired to.
// Engine and test code only: games use engine/scene/scene.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct Body;
struct Sheet;
struct Slider;
struct Sprite;
struct TextBox;
struct Texture;

namespace vorlath {

// ---- textures -----------------------------------------------------------------------
// Unregisters and releases a texture; nothing for none. Only the collector (through a
// deferred call) and shutdown destroy textures.
void texture_destroy(Texture* texture);
// Destroys the SDL handle of every registered texture, keeping the records.
void textures_release_all(void);
// Makes a new SDL handle for every registered texture on the current renderer.
void textures_recreate_all(void);
// Renders every text texture again in the font as it is now (its size follows the pixel
// density), keeping the records; the aspect ratios follow the new pictures.
void textures_rerender_text(void);
// A new pixel texture of laid-out text or a glyph atlas: R, G, B, A bytes, sampled with
// the best filtering as text is; none as texture_from_rgba_bytes.
Texture* texture_from_text_pixels(uint64_t width, uint64_t height, const void* bytes);
// Replaces the pixels of a laid-out text's texture with a new picture of any size, keeping
// the record (a density change); nothing for any other texture or when SDL refuses.
void texture_replace_pixels(Texture* texture, uint64_t width, uint64_t height, const void* bytes);
// Overwrites a part of such a texture (x, y, w, h in texels, inside it) from RGBA bytes
// with `pitch` bytes a row: its kept pixels and its handle, so that it survives a renderer
// re-creation as it is now. A part outside the texture: nothing.
void texture_update_pixels(Texture* texture, int x, int y, int w, int h, const void* bytes,
                           int pitch);

// ---- sheets and animations ---------------------------------------------------------
// Reads a sheet description of `size` bytes for an image of image_w by image_h texels; the
// sheet it makes keeps the texture (which may be none). None, with sheet_error set, when
// the description is refused.
Sheet* sheet_parse_description(Texture* texture, int32_t image_w, int32_t image_h,
                               const char* text, size_t size);
// Destroys every sheet (shutdown).
void sheets_destroy_all(void);
// Moves every animation on by a frame step of `seconds` and shows its frame.
void animations_advance(double seconds);
// Folds the frame each animation shows into a replay hash, in creation order.
uint64_t animations_hash(uint64_t hash);
// How many animations are live.
uint64_t animations_count(void);
// Animations drop a sprite, a body or a sheet that is being destroyed.
void animations_forget_sprite(const Sprite* sprite);
void animations_forget_body(const Body* body);
void animations_forget_sheet(const Sheet* sheet);
// Destroys every animation (shutdown).
void animations_destroy_all(void);

// ---- sliders ------------------------------------------------------------------------
// Moves or resizes the knob for a position (window fraction along the axis) and sets value.
Slider* slider_set_from_position(Slider* slider, double position);
// Click callback of tracks: the last slider with this track becomes active.
void slider_grab_by_track(Sprite* sprite);
// Click callback of knobs: the last slider with this knob becomes active.
void slider_grab_by_knob(Sprite* sprite);

// ---- text boxes ---------------------------------------------------------------------
// Renews the sprite's two textures from the text in the colours of the box's state.
void textbox_refresh(TextBox* box);
// Click callback of every text box's sprite: the box becomes the active one.
void textbox_clicked(Sprite* sprite);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
