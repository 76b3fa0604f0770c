// Shared by the physics tests: body construction and the callback log.
#include "tests/support/physics_fixture.h"

#include <ostream>

namespace vt {

// Filled by callback_a and callback_b, emptied by PhysicsTest::SetUp before each test.
std::vector<CallbackRun> callback_log;

Body* make_body(double x, double y, double w, double h, uint8_t mask, bool dynamic) {
  Body* body = body_create(nullptr);
  // The position, size, mask and dynamic flag are set directly on the body that body_create
  // returns.
  body->x = x;
  body->y = y;
  body->w = w;
  body->h = h;
  body->collision_mask = mask;
  body->dynamic = dynamic;
  return body;
}

std::ostream& operator<<(std::ostream& out, const CallbackRun& run) {
  // The body is shown by address, so a failed comparison prints the callback's letter and a
  // pointer.
  return out << run.callback << "(" << static_cast<const void*>(run.other) << ")";
}

void callback_a(Body* other) { callback_log.push_back({"A", other}); }
void callback_b(Body* other) { callback_log.push_back({"B", other}); }

void PhysicsTest::SetUp() {
  EngineTest::SetUp();
  // The base SetUp comes first, so the engine is up before any test body runs.
  callback_log.clear();
}

}  // namespace vt
