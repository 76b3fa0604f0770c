// Shared by the physics tests: the engine up headless, bodies made in one line, and a
// log of the collision callbacks as they run at the end of the frame.
#pragma once
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "tests/support/harness.h"

namespace vt {

// A body at (x, y) of w by h world units with the mask; dynamic when asked.
Body* make_body(double x, double y, double w, double h, uint8_t mask = 1, bool dynamic = false);

// One collision callback run: which callback ("A" for callback_a, "B" for callback_b)
// and the body it was handed.
struct CallbackRun {
  std::string callback;
  Body* other;
  friend bool operator==(const CallbackRun&, const CallbackRun&) = default;
};
std::ostream& operator<<(std::ostream& out, const CallbackRun& run);

// Two collision callbacks that only record their runs in `callback_log`.
void callback_a(Body* other);
void callback_b(Body* other);
extern std::vector<CallbackRun> callback_log;

// The engine up for physics tests; the callback log starts empty.
class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override;
};

}  // namespace vt
