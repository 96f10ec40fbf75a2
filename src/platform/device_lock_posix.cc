// The device lock on POSIX systems without Linux's abstract sockets, such as
// macOS: the lock file alone (device_lock_file.h).
#include <optional>
#include <utility>

#include "device/device_lock.h"
#include "platform/device_lock_file.h"

namespace vl {

struct DeviceLock::Held {
  explicit Held(LockFile locked) : file(std::move(locked)) {}
  LockFile file;
};

Result<DeviceLock::HeldPtr> DeviceLock::try_take(const std::string& place) {
  Result<std::optional<LockFile>> file = LockFile::try_take(place);
  if (!file) return file.error();
  if (!*file) return HeldPtr();
  return std::make_shared<Held>(std::move(**file));
}

std::string DeviceLock::holder(const std::string& place) { return LockFile::holder(place); }

}  // namespace vl
