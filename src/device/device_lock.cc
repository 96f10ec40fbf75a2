#include "device/device_lock.h"

#include <thread>
#include <utility>

namespace vl {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(100);

Error in_use(const std::string& place, const std::string& holder) {
  std::string message = "the device at " + place + " is in use by another run of vistalume";
  if (!holder.empty()) message += " (process " + holder + ")";
  return Error(message);
}

}  // namespace

Result<DeviceLock> DeviceLock::take(const std::string& place, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    Result<HeldPtr> held = try_take(place);
    if (!held) return held.error();
    if (*held) return DeviceLock(std::move(*held));
    if (std::chrono::steady_clock::now() >= give_up) return in_use(place, holder(place));
    std::this_thread::sleep_for(kRetry);
  }
}

}  // namespace vl
