// Internal to the engine: the texture collector's passes, which queue the destruction of
// every texture that no body or sprite shows and nothing keeps (texture_collector.cpp).
#pragma once

struct Texture;

namespace vorlath {

// Phase 2: the full collection pass, on worker threads.
void textures_collect(void);
// Phase 2 on other frames while collect_every_frame is set: the pass over pixel
// textures, on the calling thread.
void pixel_textures_collect(void);
// Phase 2 extra: collects early when many unreferenced text textures have piled up.
void textures_collect_if_piling(void);
// Switches the early collection of piled-up text textures (on by default).
void textures_set_early_collection(bool enabled);
// True when no body's texture and no sprite's texture or hover_texture is this one.
bool texture_is_unreferenced(const Texture* texture);
// Queues the texture's destruction when it is unreferenced.
void texture_collect_if_unreferenced(Texture* texture);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
