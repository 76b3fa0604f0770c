// Upright textured quads drawn straight through the GL context of SDL's OpenGL and OpenGL
// ES 2 renderers: an engine-owned vertex buffer reused from frame to frame, indexed quads
// of four corners each, after SDL's queued draws have gone out. Internal to the engine.
#pragma once
#include <SDL.h>

#include <cstddef>

#include "engine/base/colour.h"

namespace vorlath {

// One corner of a quad: window pixels and texture coordinates (0 to 1 over the texture).
struct QuadCorner {
  float x, y, u, v;
};

// Draws `quads` quads (four corners each: top-left, top-right, bottom-left, bottom-right,
// as placed, mirrored ones with their corners swapped) of one texture in one tint, each as
// the triangles (0, 1, 2) and (1, 2, 3), with the texture's blend mode; the same pixels as
// SDL_RenderGeometry of the same triangles. False, having drawn nothing, where this path
// does not apply (another renderer, a scale, viewport or clip of SDL's set, a texture
// format or blend mode it does not repeat exactly, no shaders): the caller draws them then.
bool gl_quads_draw(SDL_Renderer* renderer, SDL_Texture* texture, Colour tint,
                   const QuadCorner* corners, size_t quads);

}  // namespace vorlath
