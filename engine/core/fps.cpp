// Frame counting and the FPS readout. Placeholder.
#include "engine/core/engine_internal.h"
#include "engine/core/fps.h"

void fps_update(void) {}
double fps_current(void) { return 0; }
double fps_average(void) { return 0; }
void fps_show(void) {}
void fps_hide(void) {}
void fps_set_shown(bool) {}
void fps_refresh_text(void) {}
