// Frame counting and the frames-per-second readout in the top-left corner.
#pragma once

// Counts one frame; call once per frame: right after engine_frame, or from the frame hook
// (engine_set_frame_hook), which also runs in the frames a key capture runs while it waits.
void fps_update(void);
// Frames per second over the last completed window of at least one second.
double fps_current(void);
// Frames per second since start; 0 before the first frame.
double fps_average(void);
// Shows the readout (idempotent).
void fps_show(void);
// Hides the readout (idempotent).
void fps_hide(void);
// fps_show or fps_hide.
void fps_set_shown(bool shown);
