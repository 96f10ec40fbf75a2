// Files on Linux, macOS and other POSIX systems: nothing here needs more
// than POSIX and flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "base/files.h"
#include "base/files_system.h"
#include "platform/descriptor_posix.h"

namespace vl {

namespace {

// The file that path names once symbolic links are followed: replacing a
// link would cut it from the file it points to. A path that names nothing
// yet is its own target.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string link(4096, '\0');
    ssize_t size = readlink(path.c_str(), link.data(), link.size());
    if (size < 0 || static_cast<size_t>(size) == link.size()) return path;
    link.resize(static_cast<size_t>(size));
    size_t slash = path.rfind('/');
    path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the file open on `fd`.
bool still_named(int fd, const std::string& path) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(path.c_str(), &named) == 0 && same_file(open_file, named);
}

enum class Leftover { kCleared, kInUse, kFailed };

// A temporary whose lock nobody holds is what a killed run left: the run that
// makes one holds its lock until it has replaced its target.
Leftover clear_leftover(const std::string& path) {
  Descriptor found(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!found.valid()) return errno == ENOENT ? Leftover::kCleared : Leftover::kFailed;
  if (flock(found.get(), LOCK_EX | LOCK_NB) != 0) return Leftover::kInUse;
  if (still_named(found.get(), path) && unlink(path.c_str()) != 0 && errno != ENOENT) return Leftover::kFailed;
  return Leftover::kCleared;
}

// The file the new content goes to until it is complete, locked while it is
// written, and removed unless it has replaced its target.
class Temporary {
 public:
  Temporary(std::string path, Descriptor file) : path_(std::move(path)), file_(std::move(file)) {}
  Temporary(Temporary&& other) noexcept
      : path_(std::move(other.path_)), file_(std::move(other.file_)), done_(std::exchange(other.done_, true)) {}
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary() {
    int error = errno;
    if (!done_ && still_named(file_.get(), path_)) unlink(path_.c_str());
    errno = error;
  }

  int descriptor() const { return file_.get(); }
  const std::string& path() const { return path_; }
  // Renames it over target; false, with errno set, when that failed.
  bool replace(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    done_ = true;
    return true;
  }

 private:
  std::string path_;
  Descriptor file_;
  bool done_ = false;
};

Result<Temporary> create_temporary(const std::string& filename, const std::string& target) {
  const std::string path = temporary_name(target, "/");
  // A second leftover would mean that another run is clearing the same one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.valid()) {
      if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) return temporary_in_use(filename, path);
      return Temporary(path, std::move(file));
    }
    if (errno == EACCES && access(target.c_str(), W_OK) == 0) {
      return directory_not_writable(filename, directory_of(target), errno);
    }
    if (errno != EEXIST) return system_error(filename, errno);
    switch (clear_leftover(path)) {
      case Leftover::kInUse:
        return temporary_in_use(filename, path);
      case Leftover::kFailed:
        return system_error(path, errno);
      case Leftover::kCleared:
        break;
    }
  }
  return temporary_in_use(filename, path);
}

// What a new file would be given by creating it.
mode_t usual_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The replaced file's owner, group and mode, as far as the process may set
// them: only root may give a file away, and a user a group they belong to.
bool keep_what_it_was(int fd, const struct stat* replaced) {
  if (!replaced) return fchmod(fd, usual_mode()) == 0;
  if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    [[maybe_unused]] int group_only = fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
  }
  return fchmod(fd, replaced->st_mode & 07777) == 0;
}

// The new name reaches the disk with the directory. The content is already
// there, so a failure here changes nothing the user sees.
void sync_directory(const std::string& target) {
  Descriptor directory(open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) fsync(directory.get());
}

using Content = std::function<bool(int fd)>;

Failure replace_whole(const std::string& filename, const std::string& target, const struct stat* replaced,
                      const Content& write_content) {
  Result<Temporary> temporary = create_temporary(filename, target);
  if (!temporary) return temporary.error();
  const int fd = temporary->descriptor();
  if (!write_content(fd) || !keep_what_it_was(fd, replaced) || fsync(fd) != 0) return system_error(filename, errno);
  // A run that found it in the moment before it was locked took it for a
  // killed run's and removed it; the name may now be that run's file.
  if (!still_named(fd, temporary->path())) return temporary_in_use(filename, temporary->path());
  if (!temporary->replace(target)) return system_error(filename, errno);
  sync_directory(target);
  return std::nullopt;
}

// A device, a pipe or a terminal cannot be replaced: it is written in place.
Failure write_in_place(const std::string& filename, std::span<const uint8_t> data) {
  Descriptor file(open(filename.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!file.valid() || !write_descriptor(file.get(), data)) return system_error(filename, errno);
  // Closing may still fail, for example on a network file system.
  if (close(file.release()) != 0) return system_error(filename, errno);
  return std::nullopt;
}

bool copy_descriptor(int from, int to) {
  uint8_t chunk[65536];
  for (;;) {
    ssize_t count = read(from, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0;
    if (!write_descriptor(to, std::span(chunk, static_cast<size_t>(count)))) return false;
  }
}

}  // namespace

bool write_descriptor(int descriptor, std::span<const uint8_t> data) {
  while (!data.empty()) {
    ssize_t written = write(descriptor, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<size_t>(written));
  }
  return true;
}

std::FILE* open_regular_file(const std::string& filename, bool& not_regular) {
  Descriptor file(open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!file.valid() || fstat(file.get(), &status) != 0) return nullptr;
  not_regular = !S_ISREG(status.st_mode);
  if (not_regular) return nullptr;
  // A regular file's reads never wait, O_NONBLOCK or not.
  std::FILE* opened = fdopen(file.get(), "rb");
  if (opened) file.release();
  return opened;
}

Failure write_named_file(const std::string& filename, std::span<const uint8_t> data) {
  errno = 0;
  const std::string target = follow_links(filename);
  struct stat status;
  const bool exists = stat(target.c_str(), &status) == 0;
  // A loop of links, a path through a file: nothing that could be replaced.
  if (!exists && errno != ENOENT) return system_error(filename, errno);
  if (exists && !S_ISREG(status.st_mode)) return write_in_place(filename, data);
  return replace_whole(filename, target, exists ? &status : nullptr,
                       [data](int fd) { return write_descriptor(fd, data); });
}

Failure copy_file(const std::string& original, const std::string& copy) {
  errno = 0;
  Descriptor source(open(original.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status;
  if (!source.valid() || fstat(source.get(), &status) != 0) return system_error(original, errno);
  return replace_whole(copy, follow_links(copy), &status,
                       [&source](int fd) { return copy_descriptor(source.get(), fd); });
}

}  // namespace vl
