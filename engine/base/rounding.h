// Rounding of doubles to whole numbers, half away from zero, as drawing and readouts use it.
#pragma once
#include <cstdint>

namespace vorlath {

// x + 0.5 (x >= 0) or x - 0.5 (x < 0), truncated toward zero; NaN gives 0 and values
// beyond the 64-bit range saturate.
int64_t round_half_away(double x);

}  // namespace vorlath
