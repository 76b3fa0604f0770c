// Textures made from image files, lines of text in the engine font, or raw pixels.
// Image and text textures are cached; every texture survives a renderer re-creation
// with the same record address. Users never free a texture: the collector does.
//
// What a game may hold, and until when: a texture pointer stays valid while a sprite or
// a body shows it (texture or hover_texture), while the game keeps it (texture_keep until
// the matching texture_release), while a sheet cuts it (until sheet_destroy) and so while
// an animation plays frames of such a sheet. The collector frees any other texture at the
// end of a frame in which nothing of the above held it, so a pointer the game merely
// stores must be kept. Every texture, kept or not, is gone after engine_shutdown.
#pragma once
#include <cstdint>

#include "engine/base/colour.h"

struct SDL_Texture;

// Width and height of a pixel texture, in pixels.
struct PixelSize {
  uint64_t width;   // pixels
  uint64_t height;  // pixels
};

// One texture on the engine renderer plus what is needed to make it again.
struct Texture {
  SDL_Texture* handle;     // the SDL texture; briefly dead during a renderer re-creation
  char* lookup_key;        // owned: image path or text; none for pixel textures
  double aspect_ratio;     // width / height
  uint8_t is_text;         // image 0, text 1; for pixel textures the layout: 0 RGB bytes,
                           // 1 RGBA 32-bit values (texture_from_pixels with has_alpha),
                           // 2 R, G, B, A bytes (texture_from_rgba_bytes), 3 the same
                           // for laid-out text and glyph atlases (best filtering)
  Colour colour;           // text colour (text textures only)
  void* source;            // image: kept SDL_Surface; pixels: owned copy; text: none (the
                           // text is rendered again from lookup_key and colour when needed)
  PixelSize* pixel_size;   // owned; present exactly for pixel textures
  uint32_t keep_count;     // texture_keep calls not yet released; kept textures are not collected
};

// A part of a texture in texels: x, y its top-left corner, w, h its size. A region without
// area (w or h 0 or less) stands for the whole texture.
struct TextureRegion {
  int32_t x, y, w, h;  // texels: top-left corner, width, height
};

// How a picture is mirrored as it is drawn (the values combine; SDL's flip values).
enum : uint8_t {
  FLIP_NONE = 0,        // as it is
  FLIP_HORIZONTAL = 1,  // left and right swapped
  FLIP_VERTICAL = 2,    // top and bottom swapped
};

// The texture of an image file, cached by path; none when absent or unloadable.
// Valid until the collector frees it (at the end of a frame in which nothing used it).
Texture* texture_from_image(const char* path);
// The texture of a text in a colour (red lowest byte), cached by text and colour;
// none for no text or an empty one.
Texture* texture_from_text(const char* text, uint32_t colour);
// A new, uncached texture of width x height pixels, rows top first, the buffer copied;
// none when SDL cannot create it. With has_alpha each pixel is one 32-bit value
// 0xRRGGBBAA (red in the highest byte, alpha in the lowest; SDL's RGBA8888) in the
// machine's byte order, so on a little-endian machine the bytes in memory are A, B, G, R;
// without it each pixel is the 3 bytes R, G, B in memory order (SDL's RGB24).
Texture* texture_from_pixels(uint64_t width, uint64_t height, const void* pixels,
                             uint8_t has_alpha);
// Like texture_from_pixels, for the layout image libraries produce: each pixel the 4 bytes
// R, G, B, A in memory order, whatever the machine (SDL's RGBA32).
Texture* texture_from_rgba_bytes(uint64_t width, uint64_t height, const void* bytes);
// Keeps the texture from the collector until a matching texture_release, whether or not
// anything shows it; calls are counted. None: nothing.
void texture_keep(Texture* texture);
// Undoes one texture_keep; once every keep is released the texture falls back under the
// collector's usual rules (freed after a pass that finds nothing showing it). A texture
// that is not kept, or none: nothing.
void texture_release(Texture* texture);
// The texture's size in texels, written to the optional width and height; 0 by 0 for
// none or a texture without a handle.
void texture_get_size(const Texture* texture, int32_t* width, int32_t* height);
// True for a texture made from raw pixels.
inline bool texture_is_pixels(const Texture* t) { return t->pixel_size != nullptr; }
