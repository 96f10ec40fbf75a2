#include "platform/device_lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "device/device_lock.h"

namespace vl {

namespace {

constexpr std::string_view kPrefix = "vistalume-";
constexpr std::string_view kSuffix = ".lock";

bool open_to_all(const char* directory) {
  struct stat status;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH | S_IXOTH;
  return stat(directory, &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & kShared) == kShared;
}

std::string lock_path(const std::string& place) {
  return lock_directory() + "/" + std::string(kPrefix) + place + std::string(kSuffix);
}

// Read and write for everyone, whatever the umask of the run that made it;
// a file that another user's run made can still be locked when it may only
// be read. An existing file is opened without O_CREAT, which a sticky
// directory may refuse for another user's file (fs.protected_regular).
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

struct Closedir {
  void operator()(DIR* directory) const { closedir(directory); }
};

// The process id is only for the messages of other runs.
void write_owner(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

std::string lock_directory() {
  if (const char* test = std::getenv("VISTALUME_TEST_LOCK_DIR"); test && *test) return test;
  return open_to_all("/run/lock") ? "/run/lock" : "/tmp";
}

Result<std::optional<LockFile>> LockFile::try_take(const std::string& place) {
  const std::string path = lock_path(place);
  Descriptor file(open_lock_file(path));
  if (!file.valid()) return system_error(path, errno);
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<LockFile>();
    return system_error(path, errno);
  }
  write_owner(file.get());
  return std::optional<LockFile>(LockFile(std::move(file)));
}

std::string LockFile::holder(const std::string& place) {
  Descriptor file(open(lock_path(place).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  char text[32];
  ssize_t size = file.valid() ? pread(file.get(), text, sizeof text - 1, 0) : -1;
  std::string owner(text, size > 0 ? static_cast<size_t>(size) : 0);
  while (!owner.empty() && (owner.back() == '\n' || owner.back() == '\r')) owner.pop_back();
  return owner;
}

std::vector<std::string> LockFile::held_places() {
  std::vector<std::string> places;
  const std::string directory = lock_directory();
  const std::unique_ptr<DIR, Closedir> listing(opendir(directory.c_str()));
  if (!listing) return places;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string path = directory + "/" + std::string(name);
    Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A shared lock, let go at once: refused while a run holds the file. A
    // run taking the lock in that moment tries again, as it would after
    // any other run.
    if (file.valid() && flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      places.emplace_back(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
    }
  }
  return places;
}

// Both POSIX locks list their places by the files.
std::vector<std::string> DeviceLock::held_places() { return LockFile::held_places(); }

}  // namespace vl
