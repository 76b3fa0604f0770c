// Replays and captures: a ball bounces around the window, and each left click drops a
// square of a random colour at the mouse. The session is recorded to "session.vrp"
// unless VORLATH_REPLAY names a recording to play back instead, which then shows the same
// frames: the bounces, the clicks and the colours drawn from the engine's random seed.
// F12 saves a screenshot into "screenshots/" (none during a replay). The program adds the
// number of squares to every checksum and names it in the replay's closing line.
// Run it from the run directory (it reads the font there); play the session back with
//   VORLATH_REPLAY=session.vrp ./example_replay
#include <vorlath/vorlath.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

Sprite* ball = nullptr;
double ball_vx = 0.35, ball_vy = 0.25;  // window fractions per second
int squares = 0;

// A square where the mouse is, its colour from rand(): a replay starts from the recorded
// seed, so it draws the same colours.
void drop_square(Binding*) {
  double x = 0, y = 0;
  engine_mouse_position(&x, &y);
  Sprite* square = sprite_create(nullptr, nullptr);
  sprite_set_rect(square, x - 0.03, y - 0.03, 0.06, 0.06);
  square->aspect_correct = true;
  square->layer = 1;  // behind the ball
  square->fill = Colour{static_cast<uint8_t>(64 + rand() % 192),
                        static_cast<uint8_t>(64 + rand() % 192),
                        static_cast<uint8_t>(64 + rand() % 192), 255};
  ++squares;
}

void take_screenshot(Binding*) { engine_screenshot(); }

// Moves the ball by this frame's time, which a replay feeds from the recording.
void move_ball() {
  double dt = engine_frame_delta();
  ball->x += ball_vx * dt;
  ball->y += ball_vy * dt;
  if (ball->x < 0 || ball->x + ball->w > 1) ball_vx = -ball_vx;
  if (ball->y < 0.1 || ball->y + ball->h > 1) ball_vy = -ball_vy;
}

// What the game adds to each checksum: a replay that drops another number of squares
// stops at the first checksum that differs.
void add_state(ReplayState* state) { replay_state_add(state, "squares", squares); }

void write_summary(char* text, size_t size) { snprintf(text, size, "%d squares", squares); }

}  // namespace

int main(int, char**) {
  // Set-up: record unless a recording is to be played back (VORLATH_REPLAY).
  const char* replay = getenv("VORLATH_REPLAY");
  if (!replay || !*replay) engine_record("session.vrp");
  replay_set_state_hook(add_state);
  replay_set_summary_hook(write_summary);
  engine_init("Replays and captures");
  binding_register("Drop Square", 0, 1, 0)->on_press = drop_square;
  binding_register("Screenshot", SDLK_F12, 0, 0)->on_press = take_screenshot;

  Sprite* title = sprite_create(
      texture_from_text(engine_is_replaying() ? "playing back session.vrp"
                                              : "recording to session.vrp (F12: screenshot)",
                        colour_rgba(255, 255, 255, 255)),
      nullptr);
  sprite_set_rect(title, 0.05, 0.02, 0.9, 0.06);

  ball = sprite_create(nullptr, nullptr);
  sprite_set_rect(ball, 0.2, 0.3, 0.05, 0.05);
  ball->aspect_correct = true;
  ball->fill = Colour{240, 200, 60, 255};

  // Loop: the program's own work first, then one frame step.
  while (!engine_quit_requested()) {
    move_ball();
    engine_frame();
  }

  // Tear-down: the recording ends with the summary; the engine writes the settings.
  engine_shutdown();
}
