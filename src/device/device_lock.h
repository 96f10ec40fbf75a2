// One run at a time per device, for the whole machine: a run holds a lock
// named after the device's place on the bus from before its first request
// until it ends, whoever runs it and in whatever environment. The place
// stays the same while the device moves between firmware and bootloader.
// The system lets go of the lock when the process ends, however it ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/diagnostic.h"

namespace vl {

class DeviceLock {
 public:
  // Waits up to `patience` for another run to let go; then the error names
  // that run's process where the system tells it.
  static Result<DeviceLock> take(const std::string& place, std::chrono::milliseconds patience);

  DeviceLock(DeviceLock&& other) noexcept = default;
  DeviceLock& operator=(DeviceLock&&) = delete;
  DeviceLock(const DeviceLock&) = delete;

 private:
  // What the system holds the lock by, in device_lock_linux.cc,
  // device_lock_posix.cc or device_lock_win32.cc as the build chooses.
  struct Held;
  // Shared only in that it knows, where Held is not defined, how to let go.
  using HeldPtr = std::shared_ptr<Held>;

  explicit DeviceLock(HeldPtr held) : held_(std::move(held)) {}
  // One try: the lock, nothing when another run holds it, or why it cannot
  // be had.
  static Result<HeldPtr> try_take(const std::string& place);
  // The process id of the run that holds it, or "" where unknown.
  static std::string holder(const std::string& place);

  HeldPtr held_;
};

}  // namespace vl
