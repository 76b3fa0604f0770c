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
  uint8_t is_text;         // image 0, text 1; for pixel textures: has_alpha (1: RGBA, 0: RGB)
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
// A new, uncached texture of width x height pixels (4 bytes RGBA with has_alpha,
// else 3 bytes RGB); the buffer is copied. None when SDL cannot create it.
Texture* texture_from_pixels(uint64_t width, uint64_t height, const void* pixels,
                             uint8_t has_alpha);
// True for a texture made from raw pixels.
inline bool texture_is_pixels(const Texture* t) { return t->pixel_size != nullptr; }
