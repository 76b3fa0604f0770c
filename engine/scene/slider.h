// Sliders: a track and a knob (or fill bar) dragged with the mouse, holding a value
// between min and max. A click on either sprite makes the slider the active one; the
// event dispatch then feeds it the mouse position every frame until a button is released.
#pragma once

struct Sprite;
struct Slider;

// Change callback of a slider.
typedef void (*SliderCallback)(Slider* slider);

// Fields in this order, as created by slider_create.
struct Slider {
  Sprite* track;        // owned
  Sprite* knob;         // owned; in fill-bar mode its length is the bar's length
  double min;           // value at the low end
  double max;           // value at the high end (must differ from min)
  double value;         // current value
  bool vertical;        // along y instead of x
  bool fill_bar;        // the knob is a bar anchored at one end
  bool inverted;        // reversed direction
  SliderCallback on_change;  // called by the drag after every update
};

// A new slider owning both sprites; replaces their on_click. Appended to the slider list.
Slider* slider_create(Sprite* track, Sprite* knob, bool vertical, bool fill_bar, bool inverted);
// Destroys both sprites and the slider; clears the active slider if it is this one.
void slider_destroy(Slider* slider);
// Places the knob for a value (clamped to [min, max]) as a drag to that place would.
Slider* slider_set_value(Slider* slider, double value);
