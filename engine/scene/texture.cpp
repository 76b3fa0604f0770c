// Textures. Placeholder.
#include "engine/core/engine_internal.h"
#include "engine/scene/texture.h"

Texture* texture_from_image(const char*) { return nullptr; }
Texture* texture_from_text(const char*, uint32_t) { return nullptr; }
Texture* texture_from_pixels(uint64_t, uint64_t, const void*, uint8_t) { return nullptr; }
void texture_destroy(Texture*) {}
void textures_release_all(void) {}
void textures_recreate_all(void) {}
