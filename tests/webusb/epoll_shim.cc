// Preloaded into a browser under the emulated device: umockdev's device
// nodes are regular files, which epoll_ctl refuses with EPERM, and Chromium
// watches usbfs with epoll (writable means a transfer may be reaped). Where
// the real call refuses a regular file, an eventfd, always writable, stands
// in for it: the watcher then reaps, gets EAGAIN until the emulator has
// answered, and is woken again. The price is a busy loop while a device is
// open.
#include <dlfcn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace {

using EpollCtl = int (*)(int, int, int, epoll_event*);

// A watched file and the eventfd registered in its place. The table stays
// trivially destructible: browser threads still call in while the process
// exits.
struct StandIn {
  int epoll = -1, file = -1, eventfd = -1;
};

struct Table {
  std::mutex mutex;
  std::array<StandIn, 64> entries;
};

Table& table() {
  static Table instance;
  return instance;
}

EpollCtl real_epoll_ctl() {
  static const auto real = reinterpret_cast<EpollCtl>(dlsym(RTLD_NEXT, "epoll_ctl"));
  return real;
}

bool regular_file(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

StandIn* find(int epoll, int file) {
  for (StandIn& entry : table().entries) {
    if (entry.eventfd >= 0 && entry.epoll == epoll && entry.file == file) return &entry;
  }
  return nullptr;
}

void drop(StandIn& entry) {
  real_epoll_ctl()(entry.epoll, EPOLL_CTL_DEL, entry.eventfd, nullptr);
  close(entry.eventfd);
  entry = StandIn{};
}

}  // namespace

extern "C" int epoll_ctl(int epoll, int op, int fd, epoll_event* event) {
  const EpollCtl real = real_epoll_ctl();
  std::lock_guard lock(table().mutex);
  StandIn* known = find(epoll, fd);
  // A descriptor closed without DEL and then reused: its old stand-in goes.
  if (known && op == EPOLL_CTL_ADD) {
    drop(*known);
    known = nullptr;
  }
  if (known && op == EPOLL_CTL_DEL) {
    drop(*known);
    return 0;
  }
  if (known) return real(epoll, op, known->eventfd, event);

  const int status = real(epoll, op, fd, event);
  const int error = errno;
  if (status == 0 || error != EPERM || op != EPOLL_CTL_ADD || !regular_file(fd)) {
    errno = error;
    return status;
  }
  for (StandIn& entry : table().entries) {
    if (entry.eventfd >= 0) continue;
    const int stand_in = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stand_in >= 0 && real(epoll, op, stand_in, event) == 0) {
      entry = StandIn{epoll, fd, stand_in};
      return 0;
    }
    if (stand_in >= 0) close(stand_in);
    break;
  }
  errno = error;
  return status;
}
