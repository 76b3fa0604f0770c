// Textures made from image files, lines of text in the engine font, or raw pixels.
// Image and text textures are cached; every texture survives a renderer re-creation
// with the same record address. Users never free a texture: the collector does.
#pragma once
#include <cstdint>

#include "engine/scene/colour.h"

struct SDL_Texture;

// Width and height of a pixel texture, in pixels.
struct PixelSize {
  uint64_t width;
  uint64_t height;
};

// One texture on the engine renderer plus what is needed to make it again.
struct Texture {
  SDL_Texture* handle;     // the SDL texture; briefly dead during a renderer re-creation
  char* lookup_key;        // owned: image path or text; none for pixel textures
  double aspect_ratio;     // width / height
  uint8_t is_text;         // image 0, text 1; for pixel textures the layout: 0 RGB bytes,
                           // 1 RGBA 32-bit values (texture_from_pixels with has_alpha),
                           // 2 R, G, B, A bytes (texture_from_rgba_bytes)
  Colour colour;           // text colour (text textures only)
  void* source;            // image: kept SDL_Surface; pixels: owned copy; text: none (the
                           // text is rendered again from lookup_key and colour when needed)
  PixelSize* pixel_size;   // owned; present exactly for pixel textures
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
// True for a texture made from raw pixels.
inline bool texture_is_pixels(const Texture* t) { return t->pixel_size != nullptr; }
