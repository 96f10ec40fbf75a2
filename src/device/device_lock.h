// One run at a time per device, for the whole machine: a run holds a lock
// named after the device's place on the bus from before its first request
// until it ends, whoever runs it and in whatever environment. The place
// stays the same while the device moves between firmware and bootloader.
// The system lets go of the lock when the process ends, however it ends.
//
// What the lock is, and which runs it keeps apart:
// - Linux: two locks, both taken. An abstract socket name, which every run
//   in the same network namespace meets whatever files it sees; and a lock
//   file (device_lock_file.h) in /run/lock, or /tmp where /run/lock is not
//   open to every user, which every run meets that sees the same directory,
//   in whatever network namespace (a container, a sandbox, a service with
//   PrivateNetwork=). Runs that share neither do not meet: another network
//   namespace together with a mount namespace that gives its own /run/lock
//   and /tmp (a container with its own file systems and network).
// - Other POSIX systems, such as macOS: the lock file alone, which runs
//   with their own /tmp and /run/lock do not meet.
// - Windows: a named mutex in the Global namespace, which every session of
//   the machine shares.
// The places held can be listed from the lock files, so that a run knows
// which devices other runs have, even while one is off the bus; Windows's
// mutexes cannot be listed.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

// A place that a run holds.
struct HeldPlace {
  std::string place;
  std::string holder;  // the process id, or "" where the system does not tell

  // "another run of vistalume (process 123)"
  std::string run() const;
  // "the device at 1-1 is in use by another run of vistalume (process 123)"
  Error in_use() const;
};

class DeviceLock {
 public:
  // Waits up to `patience` for another run to let go; then the error names
  // that run's process where the system tells it.
  static Result<DeviceLock> take(const std::string& place, std::chrono::milliseconds patience);
  // Every place that a run holds now, as far as the system lists them.
  static std::vector<HeldPlace> held();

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
  static std::vector<std::string> held_places();

  HeldPtr held_;
};

}  // namespace vl
