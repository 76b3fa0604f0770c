// Sliders. Placeholder.
#include "engine/core/engine_internal.h"
#include "engine/scene/slider.h"

Slider* slider_create(Sprite*, Sprite*, bool, bool, bool) { return nullptr; }
void slider_destroy(Slider*) {}
Slider* slider_set_from_position(Slider* s, double) { return s; }
Slider* slider_set_value(Slider* s, double) { return s; }
void slider_grab_by_track(Sprite*) {}
void slider_grab_by_knob(Sprite*) {}
