// Sliders: a track and a knob (or fill bar) that turn a mouse position along one axis
// into a value between min and max. The event dispatch feeds the active slider; this
// file places the knob, computes the value and hands out the grab callbacks.
#include "engine/scene/slider.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/memory.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/sprite.h"

namespace {

// The slider's extent along its axis: where the track starts and how long it is.
double track_start(const Slider* s) { return s->vertical ? s->track->y : s->track->x; }
double track_length(const Slider* s) { return s->vertical ? s->track->h : s->track->w; }

// The knob's position and length along the axis, as references into its sprite.
double& knob_position(Slider* s) { return s->vertical ? s->knob->y : s->knob->x; }
double& knob_length(Slider* s) { return s->vertical ? s->knob->h : s->knob->w; }

// A knob: its centre follows the position but stays on the track.
void place_knob(Slider* s, double position) {
  double start = track_start(s);
  double length = track_length(s);
  double half = knob_length(s) * 0.5;
  double lo = start + half;
  double hi = start + length - half;

  // A position that is not a number (from a volume of "nan" in a file, say) counts as
  // lying before the track: the low end.
  if (std::isnan(position)) position = -INFINITY;
  double centre;
  if (position > hi) {
    centre = hi;
    s->value = s->max;
  } else if (position < lo) {
    centre = lo;
    s->value = s->min;
  } else {
    centre = position;
    // A knob exactly as long as the track has no room to move: the low end.
    double room = length - knob_length(s);
    s->value = room > 0 ? s->min + (s->max - s->min) * (position - lo) / room : s->min;
  }
  knob_position(s) = centre - half;

  // Measured from the track's start, a horizontal knob has min at the left; a vertical
  // one has min at the bottom, so its value runs the other way. Inverting flips it again.
  if (s->vertical != s->inverted) s->value = s->min + s->max - s->value;
}

// A fill bar: anchored at one end, its far edge follows the position. The bar's length
// is the value in every direction, so a value set is the value read back.
void place_bar(Slider* s, double position) {
  double start = track_start(s);
  double length = track_length(s);
  double end = start + length;
  // Horizontal bars grow rightward from their own start edge; vertical ones grow upward
  // from the track's bottom end. Inverting swaps the anchor.
  bool anchored_at_end = s->vertical != s->inverted;

  double a = anchored_at_end ? end - position : position - knob_position(s);
  if (std::isnan(a)) a = -INFINITY;  // not a number: the low end
  double bar;
  if (a > length) {
    bar = length;
    s->value = s->max;
  } else if (a < 0) {
    bar = 0;
    s->value = s->min;
  } else {
    bar = a;
    // A track of no length holds an empty bar at the low end.
    s->value = length > 0 ? s->min + (a / length) * (s->max - s->min) : s->min;
  }
  knob_length(s) = bar;
  if (anchored_at_end) knob_position(s) = end - bar;
}

// Makes every slider whose track (or knob) is this sprite active in turn: the last wins.
void grab(Sprite* sprite, bool by_knob) {
  for (uint64_t i = 0; i < engine.sliders.count; ++i) {
    Slider* s = ptrlist_at<Slider>(engine.sliders, i);
    if ((by_knob ? s->knob : s->track) == sprite) engine.active_slider = s;
  }
}

}  // namespace

Slider* slider_create(Sprite* track, Sprite* knob, bool vertical, bool fill_bar, bool inverted) {
  Slider* s = static_cast<Slider*>(mem_alloc(sizeof(Slider)));
  // Until the creator sets the range, the slider runs from 0 to 1 and holds 0.
  *s = Slider{track, knob, 0.0, 1.0, 0.0, vertical, fill_bar, inverted, nullptr};
  if (track) track->on_click = slider_grab_by_track;
  if (knob) knob->on_click = slider_grab_by_knob;
  ptrlist_append(&engine.sliders, s);
  return s;
}

void slider_destroy(Slider* slider) {
  if (!slider) return;
  // A frame after this must never feed a freed slider.
  if (engine.active_slider == slider) engine.active_slider = nullptr;
  sprite_destroy(slider->track);
  sprite_destroy(slider->knob);
  ptrlist_remove(&engine.sliders, slider);
  free(slider);
}

Slider* vorlath::slider_set_from_position(Slider* slider, double position) {
  if (!slider) return nullptr;
  if (slider->fill_bar) {
    place_bar(slider, position);
  } else {
    place_knob(slider, position);
  }
  return slider;
}

Slider* slider_set_value(Slider* slider, double value) {
  if (!slider) return nullptr;
  double f = (value - slider->min) / (slider->max - slider->min);
  double t = slider->vertical ? 1.0 - f : f;
  if (slider->inverted) t = 1.0 - t;

  double start = track_start(slider);
  double length = track_length(slider);
  double position;
  if (slider->fill_bar) {
    position = start + t * length;
  } else {
    double knob = knob_length(slider);
    position = start + knob * 0.5 + t * (length - knob);
  }
  return slider_set_from_position(slider, position);
}

void vorlath::slider_grab_by_track(Sprite* sprite) { grab(sprite, false); }
void vorlath::slider_grab_by_knob(Sprite* sprite) { grab(sprite, true); }
