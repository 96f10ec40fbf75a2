/*
 * Scales device waits: 9000 ms at 0.5 gives 4500 ms, and anything under 1 ms becomes 1 ms.
 */
#include "device/device_options.h"

#include <algorithm>
#include <cmath>

namespace vl {

std::chrono::milliseconds DeviceOptions::scaled(std::chrono::milliseconds real) const {
  const auto shortened = std::chrono::milliseconds(std::llround(static_cast<double>(real.count()) * time_scale));
  return std::max(shortened, std::chrono::milliseconds(1));
}

}  // namespace vl
