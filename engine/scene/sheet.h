// Sprite sheets: one texture cut into frames, either a grid of equal cells or named
// regions listed in a small text description kept beside the image. A sprite or a body
// shows a frame by pointing at the sheet's texture with the frame as its source region;
// an animation (animation.h) does that for it, frame after frame.
//
// The description, one region per line after a header (blank lines and lines starting
// with '#' are skipped; at most 4096 regions, names of 1 to 63 letters, digits, '_', '-'
// or '.', each used once; x y w h in texels, every region inside the image):
//
//   sheet 2
//   stand 0 0 32 48
//   walk 32 0 32 48
#pragma once
#include <cstdint>

#include "engine/scene/texture.h"

// A texture and the frames cut from it.
struct Sheet {
  Texture* texture;       // kept (texture_keep) by the sheet until sheet_destroy
  uint32_t frame_count;   // at least 1
  TextureRegion* frames;  // owned: frame_count regions, each inside the texture
  char** names;           // owned: one name per frame for a described sheet; none for a grid
};

// Cuts the texture into cells of cell_w by cell_h texels, left to right and then top to
// bottom, starting `margin` texels in from the top-left corner with `spacing` texels
// between cells; every whole cell that fits is a frame. None (see sheet_error) for no
// texture, a size of 0 or less, a negative margin or spacing, no whole cell, or more than
// 65536 cells. Valid until sheet_destroy or engine_shutdown.
Sheet* sheet_create_grid(Texture* texture, int32_t cell_w, int32_t cell_h, int32_t margin,
                         int32_t spacing);
// Cuts the texture into the named regions of the description file at `path` (format
// above). None, with the one message sheet_error gives, for an unreadable, cut, binary or
// malformed file, a region outside the texture or without area, a name missing or used
// twice, or an absurd count. Valid until sheet_destroy or engine_shutdown.
Sheet* sheet_load(Texture* texture, const char* path);
// Releases the sheet's keep on its texture and frees the sheet; animations playing it stop
// and forget it. None: nothing.
void sheet_destroy(Sheet* sheet);
// The index of the frame with this name, or -1 (a grid sheet has no names).
int32_t sheet_find(const Sheet* sheet, const char* name);
// Why the last sheet_create_grid or sheet_load refused, in one sentence; "" after one that
// succeeded. Valid until the next of those calls.
const char* sheet_error(void);
