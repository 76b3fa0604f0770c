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

// The corners of a quad's two triangles, in their order.
constexpr int kQuadTriangles[6] = {0, 1, 3, 1, 3, 2};

// Draws `quads` quads (four corners each, round the quad: top left, top right, bottom
// right, bottom left as placed, mirrored ones with their corners swapped) of one texture in
// one tint, with the texture's blend mode; the same pixels as SDL_RenderGeometry of the
// triangles kQuadTriangles of each. False, having drawn nothing, where this path
// does not apply (another renderer, a scale, viewport or clip of SDL's set, a texture
// format or blend mode it does not repeat exactly, no shaders): the caller draws them then.
bool gl_quads_draw(SDL_Renderer* renderer, SDL_Texture* texture, Colour tint,
                   const QuadCorner* corners, size_t quads);

}  // namespace vorlath
