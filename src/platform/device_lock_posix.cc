// The device lock on POSIX systems without Linux's abstract sockets, such as
// macOS: flock on a file in /tmp that every user may open, so that all runs
// on the machine meet there. The lock goes with the process; the file stays
// for the next run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "device/device_lock.h"

namespace vl {

struct DeviceLock::Held {
  explicit Held(int fd) : file(fd) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (file >= 0) close(file);
  }
  int file;
};

namespace {

std::string lock_path(const std::string& place) { return "/tmp/vistalume-" + place + ".lock"; }

// Read and write for everyone, whatever the umask of the run that made it;
// a file that another user's run made can still be locked when it may only
// be read.
int open_lock_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    fchmod(fd, 0666);
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 || errno != EACCES ? fd : open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// The process id is only for the message of a run that waits.
void write_owner(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

Result<DeviceLock::HeldPtr> DeviceLock::try_take(const std::string& place) {
  const std::string path = lock_path(place);
  HeldPtr held = std::make_shared<Held>(open_lock_file(path));
  if (held->file < 0) return system_error(path, errno);
  if (flock(held->file, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return HeldPtr();
    return system_error(path, errno);
  }
  write_owner(held->file);
  return held;
}

std::string DeviceLock::holder(const std::string& place) {
  Held file(open(lock_path(place).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  char text[32];
  ssize_t size = file.file < 0 ? -1 : pread(file.file, text, sizeof text - 1, 0);
  std::string owner(text, size > 0 ? static_cast<size_t>(size) : 0);
  while (!owner.empty() && (owner.back() == '\n' || owner.back() == '\r')) owner.pop_back();
  return owner;
}

}  // namespace vl
