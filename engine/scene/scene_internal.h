// The scene's operations that only the engine calls: the texture lifecycle that the
// collector, shutdown and the renderer re-creation drive, the click callbacks and drag
// step that sliders and text boxes are wired to, and the routing of failed allocations.
// Engine and test code only: games use engine/scene/scene.h.
#pragma once

struct Slider;
struct Sprite;
struct TextBox;
struct Texture;

// ---- textures -----------------------------------------------------------------------
// Unregisters and releases a texture; nothing for none. Only the collector (through a
// deferred call) and shutdown destroy textures.
void texture_destroy(Texture* texture);
// Destroys the SDL handle of every registered texture, keeping the records.
void textures_release_all(void);
// Makes a new SDL handle for every registered texture on the current renderer.
void textures_recreate_all(void);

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

// ---- allocation ---------------------------------------------------------------------
// Makes every failed operator new (the standard containers' included) end in
// fatal_out_of_memory instead of throwing std::bad_alloc; engine_init calls it.
void route_allocation_failures(void);
