// Rounding half away from zero, saturating at the 64-bit limits.
#include "engine/base/rounding.h"

#include <cmath>

int64_t vorlath::round_half_away(double x) {
  // Values beyond the 64-bit range (a volume of "inf" read from a file, say) saturate
  // and NaN gives 0: converting them as they are would be undefined.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(x)) return 0;
  if (x >= kLimit) return INT64_MAX;
  if (x <= -kLimit) return INT64_MIN;
  return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}
