// Frame animation: a list of a sheet's frames played at a rate onto a sprite or a body
// (or both). Every frame step advances each animation by the step's own time before
// anything is drawn, so a replayed run shows the same frames; the frame each animation
// shows is part of the replay's checksum.
#pragma once
#include <cstdint>

struct Animation;
struct Body;
struct Sheet;
struct Sprite;

// How an animation goes on after its last frame.
enum : uint8_t {
  ANIMATION_LOOP = 0,            // starts again at the first frame
  ANIMATION_ONCE = 1,            // holds the last frame; on_end runs once
  ANIMATION_BACK_AND_FORTH = 2,  // plays backwards to the first frame, then forwards again
};

// Called at the end of the frame in which a once-through animation ended (through the
// deferred calls, like other callbacks); it may destroy the animation.
typedef void (*AnimationCallback)(Animation* animation);

// A frame list playing onto a sprite and/or a body. The fields marked "set" may be changed
// directly at any time; the others are read-only (use the functions below).
struct Animation {
  Sprite* sprite;            // set: shows the frames (texture and source); none: no sprite
  Body* body;                // set: shows the frames; none: no body
  AnimationCallback on_end;  // set: see AnimationCallback; none: nothing is called
  const Sheet* sheet;        // the frames' sheet; none once the sheet is destroyed (stopped)
  uint32_t* frames;          // owned: indexes into the sheet's frames, in playing order
  uint32_t frame_count;      // at least 1
  double fps;                // frames per second; 0 or less stands still
  uint8_t mode;              // ANIMATION_*
  bool paused;               // see animation_set_paused
  uint32_t position;         // index into frames of the frame shown
  uint32_t phase;            // back and forth: steps into the forward-and-back round
  double elapsed;            // seconds the frame shown has been shown
  bool ended;                // a once-through animation has passed its last frame
  bool end_pending;          // on_end is queued for the end of the frame
};

// A new animation of `count` frames of the sheet (indexes into its frames; frames none:
// all the sheet's frames in order, count ignored) at `fps` frames per second, showing its
// first frame; none when a frame index lies outside the sheet or there is no frame. Set
// `sprite` and/or `body` to show it. Valid until animation_destroy or engine_shutdown.
Animation* animation_create(const Sheet* sheet, const uint32_t* frames, uint32_t count,
                            double fps, uint8_t mode);
// Stops and frees the animation (its sprite and body keep the frame they show); a queued
// on_end is not called. None: nothing.
void animation_destroy(Animation* animation);
// Pauses (true) or resumes the animation; a paused animation keeps its frame and the time
// already spent on it.
void animation_set_paused(Animation* animation, bool paused);
// Shows the frame at `position` in the frame list (clamped to the last) from its start,
// playing forwards; a once-through animation that had ended plays again.
void animation_set_frame(Animation* animation, uint32_t position);
// Changes the rate, frames per second; the time already spent on the frame shown is kept.
void animation_set_fps(Animation* animation, double fps);
// The sheet frame index shown now.
uint32_t animation_current_frame(const Animation* animation);
