// One run at a time per device: a run holds an exclusive lock on a file
// named after the device's place on the bus, in the user's runtime
// directory, from before its first request until it ends. The place stays
// the same while the device moves between firmware and bootloader.
#pragma once

#include <chrono>
#include <string>

#include "diagnostic.h"

namespace vl {

class DeviceLock {
 public:
#ifdef _WIN32
  using File = void*;  // a HANDLE
#else
  using File = int;
#endif

  // Waits up to `patience` for another run to let go; then the error names
  // that run's process.
  static Result<DeviceLock> take(const std::string& place, std::chrono::milliseconds patience);

  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&&) = delete;
  DeviceLock(const DeviceLock&) = delete;
  ~DeviceLock();

 private:
  explicit DeviceLock(File file) : file_(file) {}
  File file_;
  bool held_ = true;
};

}  // namespace vl
