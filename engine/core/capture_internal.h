// The frame step's read-back of the picture it has drawn: for a screenshot the player
// asked for, and for a replay rendered to pictures. Engine code only.
#pragma once

namespace vorlath {

// Called by the frame step after drawing and before presenting: takes the picture for a
// requested screenshot and for the replay's render.
void engine_capture_frame(void);

// Removes from "screenshots" the temporary files of pictures that a killed process was
// writing (start-up); names of any other shape, and files being written, stay.
void screenshots_remove_stale(void);
// Waits until every screenshot taken so far is written (the worker thread stays).
void screenshots_wait(void);
// Waits for the screenshots still being written, ends the worker thread and frees the
// buffers kept for later shots (shutdown).
void screenshots_release(void);

// Replay side: reads VORLATH_RENDER and its companions when a replay starts; a render
// that cannot be made ends the process with one line and status 2. `replay_path` is the
// recording, which a render may not overwrite.
void render_begin(const char* replay_path);
// Whether this replay renders its frames.
bool render_active(void);
// Takes the frame's picture when the recorded clock has reached the next one to render.
void render_capture(void);
// The replay ended with every check passed: completes the file and prints where it is.
void render_finish(void);

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
