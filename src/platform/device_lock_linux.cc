// The device lock on Linux: an abstract Unix socket name, and the lock file
// beside it (device_lock.h says which runs each keeps apart). The socket
// name belongs to no file system, so nobody can leave a file that blocks
// it, and it is free again the moment its process ends; but it lives in a
// network namespace, which the file does not.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "device/device_lock.h"
#include "platform/descriptor_posix.h"
#include "platform/device_lock_file.h"

namespace vl {

struct DeviceLock::Held {
  Held(Descriptor bound, LockFile locked) : socket(std::move(bound)), file(std::move(locked)) {}
  Descriptor socket;
  LockFile file;
};

namespace {

// The place is unique on one machine's buses. The identity of /sys tells
// machines apart where one shows another's devices, as an emulated bus does.
sockaddr_un lock_address(const std::string& place, socklen_t& length) {
  struct stat system;
  if (stat("/sys", &system) != 0) system = {};
  std::string name = "vistalume/" + std::to_string(system.st_dev) + ":" + std::to_string(system.st_ino) + "/" + place;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The leading zero byte makes the name abstract.
  name.resize(std::min(name.size(), sizeof address.sun_path - 1));
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// The holder in this network namespace, which the socket tells.
std::string socket_holder(const std::string& place) {
  Descriptor asking(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  socklen_t length = 0;
  sockaddr_un address = lock_address(place, length);
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (!asking.valid() || connect(asking.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockopt(asking.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) {
    return "";
  }
  return std::to_string(peer.pid);
}

}  // namespace

// The socket first, then the file; a run that gets one and not the other
// lets go of the one, so that two runs never wait for each other.
Result<DeviceLock::HeldPtr> DeviceLock::try_take(const std::string& place) {
  Descriptor bound(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!bound.valid()) return system_error("device lock", errno);
  socklen_t length = 0;
  sockaddr_un address = lock_address(place, length);
  if (bind(bound.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (errno == EADDRINUSE) return HeldPtr();
    return system_error("device lock", errno);
  }
  // Listening lets a waiting run ask who holds the lock.
  if (listen(bound.get(), 8) != 0) return system_error("device lock", errno);
  Result<std::optional<LockFile>> file = LockFile::try_take(place);
  if (!file) return file.error();
  if (!*file) return HeldPtr();
  return std::make_shared<Held>(std::move(bound), std::move(**file));
}

std::string DeviceLock::holder(const std::string& place) {
  std::string peer = socket_holder(place);
  return peer.empty() ? LockFile::holder(place) : peer;
}

}  // namespace vl
