// The device lock on Linux: an abstract Unix socket name. It belongs to no
// file system, so nobody can leave a file that blocks it, and it is free
// again the moment its process ends.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "device/device_lock.h"

namespace vl {

struct DeviceLock::Held {
  explicit Held(int fd) : socket(fd) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(socket); }
  int socket;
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

}  // namespace

Result<DeviceLock::HeldPtr> DeviceLock::try_take(const std::string& place) {
  HeldPtr held = std::make_shared<Held>(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (held->socket < 0) return system_error("device lock", errno);
  socklen_t length = 0;
  sockaddr_un address = lock_address(place, length);
  if (bind(held->socket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (errno == EADDRINUSE) return HeldPtr();
    return system_error("device lock", errno);
  }
  // Listening lets a waiting run ask who holds the lock.
  if (listen(held->socket, 8) != 0) return system_error("device lock", errno);
  return held;
}

std::string DeviceLock::holder(const std::string& place) {
  Held asking(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  socklen_t length = 0;
  sockaddr_un address = lock_address(place, length);
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (asking.socket < 0 || connect(asking.socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockopt(asking.socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) {
    return "";
  }
  return std::to_string(peer.pid);
}

}  // namespace vl
