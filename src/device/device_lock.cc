/*
 * Takes a device's lock by retrying try_take every 100 ms until it succeeds, fails outright or
 * patience runs out, and lists held places with their holders.
 */
#include "device/device_lock.h"

#include <thread>
#include <utility>

namespace vl {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(100);

}  // namespace

std::string HeldPlace::run() const {
  return "another run of vistalume" + (holder.empty() ? std::string() : " (process " + holder + ")");
}

Error HeldPlace::in_use() const { return Error("the device at " + place + " is in use by " + run()); }

Result<DeviceLock> DeviceLock::take(const std::string& place, std::chrono::milliseconds patience) {
  // A steady clock, so a change of the wall clock cannot stretch or cut the wait.
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    Result<HeldPtr> held = try_take(place);
    // A system error ends the wait at once; only a lock held by another run is retried.
    if (!held) return held.error();
    if (*held) return DeviceLock(std::move(*held));
    // The deadline is checked after a try, so a patience of 0 still tries once.
    if (std::chrono::steady_clock::now() >= give_up) return HeldPlace{place, holder(place)}.in_use();
    std::this_thread::sleep_for(kRetry);
  }
}

std::vector<HeldPlace> DeviceLock::held() {
  std::vector<HeldPlace> held;
  for (std::string& place : held_places()) {
    std::string run = holder(place);
    held.push_back({std::move(place), std::move(run)});
  }
  return held;
}

}  // namespace vl
