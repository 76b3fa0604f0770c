// The render pass (phases 10 and 12). Placeholder until the scene lands.
#include "engine/core/engine_internal.h"

void engine_draw_bodies(void) {}
void engine_draw_sprites(void) {}
void engine_draw_sprite(Sprite*) {}
