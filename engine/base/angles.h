// Internal to the engine: the one conversion between the degrees that sprites, bodies and
// the gravity angle are given in and the radians the maths library takes.
#pragma once

namespace vorlath {

// Degrees per radian; angles are divided by it before cos, sin and atan2.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace vorlath

// Engine code, its tests and tools use the engine's own names unqualified.
using namespace vorlath;
