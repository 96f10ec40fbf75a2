#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include "platform.h"

namespace vl {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Only "-" itself: after "--" a name such as "-x.conf" is a file.
bool names_standard_stream(const std::string& filename) { return filename == "-"; }

// Reads to the end rather than trusting a size taken beforehand, so that
// pipes and files that change while they are read come out whole.
bool read_all(std::FILE* in, std::vector<uint8_t>& data) {
  uint8_t chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    // An endless input (a device file, a pipe that never closes) would take
    // all memory.
    if (data.size() + count > kMaxFileBytes) {
      errno = EFBIG;
      return false;
    }
    data.insert(data.end(), chunk, chunk + count);
  }
  return !std::ferror(in);
}

// An empty span may hold no pointer, which fwrite must not be given.
bool write_all(std::FILE* out, std::span<const uint8_t> data) {
  bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  return written && std::fflush(out) == 0;
}

// A device, a pipe or a terminal cannot be replaced: it is written in place,
// as standard output is.
Failure write_in_place(const std::string& filename, std::span<const uint8_t> data) {
  FilePtr file(std::fopen(filename.c_str(), "wb"));
  if (!file || !write_all(file.get(), data)) return system_error(filename, errno);
  // Closing may still fail, for example on a network file system.
  if (std::fclose(file.release()) != 0) return system_error(filename, errno);
  return std::nullopt;
}

// The system's side of replacing a file whole, in a few small functions.

// The file that path names once symbolic links are followed: replacing a
// link would cut it from the file it points to. A path that names nothing
// yet is its own target.
std::string follow_links(std::string path) {
#ifdef _WIN32
  // Links are rare on Windows and need privileges to make: the path is taken
  // as it stands.
  return path;
#else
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
#endif
}

#ifndef _WIN32
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
#endif

// A fresh name next to target, for the new content until it is complete.
std::string temporary_name(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix(8, ' ');
  for (char& letter : suffix) letter = kLetters[random() % (sizeof kLetters - 1)];
#ifdef _WIN32
  size_t slash = target.find_last_of("/\\:");
#else
  size_t slash = target.rfind('/');
#endif
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base) + "." + target.substr(base) + "." + suffix;
}

// The file the new content is written to. Where the file system offers it,
// the file has no name until it is complete, so that a process killed
// mid-write leaves nothing behind; otherwise it is created exclusively under
// a fresh name.
struct Temporary {
  int fd = -1;
  std::string path;  // empty while the file has no name
};

#ifdef _WIN32
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT;
#else
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif

bool create_temporary(const std::string& target, Temporary& temporary) {
#ifndef _WIN32
  temporary.fd = open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (temporary.fd >= 0) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
  do {
    temporary.path = temporary_name(target);
    temporary.fd = open(temporary.path.c_str(), kNewFile, 0600);
  } while (temporary.fd < 0 && errno == EEXIST);
  if (temporary.fd < 0) temporary.path.clear();
  return temporary.fd >= 0;
}

bool write_all(int fd, std::span<const uint8_t> data) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<size_t>(written));
  }
  return true;
}

// The replaced file's mode, or for a new file what creating it would give.
bool set_mode(int fd, const struct stat* replaced) {
#ifdef _WIN32
  // Files have no mode bits there; a new file gets the directory's rights.
  (void)fd, (void)replaced;
  return true;
#else
  mode_t mode;
  if (replaced) {
    mode = replaced->st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(fd, mode) == 0;
#endif
}

#ifdef _WIN32
bool sync_to_disk(int fd) { return _commit(fd) == 0; }
#else
bool sync_to_disk(int fd) { return fsync(fd) == 0; }
#endif

// Gives an unnamed temporary its name next to target.
bool name_temporary([[maybe_unused]] const std::string& target, Temporary& temporary) {
  if (!temporary.path.empty()) return true;
#ifdef _WIN32
  return false;  // never unnamed there
#else
  std::string self = "/proc/self/fd/" + std::to_string(temporary.fd);
  do {
    temporary.path = temporary_name(target);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  } while (errno == EEXIST);
  temporary.path.clear();
  return false;
#endif
}

#ifdef _WIN32
// Windows renames neither an open file nor onto an existing name, unless
// asked to replace it; the temporary is closed first.
bool replace(Temporary& temporary, const std::string& target) {
  if (_close(temporary.fd) != 0) return false;
  temporary.fd = -1;
  if (MoveFileExA(temporary.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
  return false;
}
#else
bool replace(Temporary& temporary, const std::string& target) {
  if (rename(temporary.path.c_str(), target.c_str()) != 0) return false;
  // The new name itself reaches the disk with the directory; the content is
  // already there, so a failure here changes nothing the user sees.
  int directory = open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}
#endif

// Closes the temporary and removes what is left of it, keeping errno.
void discard(const Temporary& temporary) {
  int error = errno;
  if (temporary.fd >= 0) close(temporary.fd);
  if (!temporary.path.empty()) unlink(temporary.path.c_str());
  errno = error;
}

}  // namespace

Result<std::vector<uint8_t>> read_file(const std::string& filename) {
  errno = 0;
  std::vector<uint8_t> data;
  if (names_standard_stream(filename)) {
    use_binary_mode(stdin);
    if (!read_all(stdin, data)) return system_error(filename, errno);
    return data;
  }
  FilePtr file(open_file(filename, "rb"));
  if (!file || !read_all(file.get(), data)) return system_error(filename, errno);
  return data;
}

Failure write_file(const std::string& filename, std::span<const uint8_t> data) {
  errno = 0;
  if (names_standard_stream(filename)) {
    use_binary_mode(stdout);
    if (!write_all(stdout, data)) return system_error(filename, errno);
    return std::nullopt;
  }
  const std::string target = follow_links(filename);
  struct stat status;
  const bool exists = stat(target.c_str(), &status) == 0;
  // A loop of links, a path through a file: nothing that could be replaced.
  if (!exists && errno != ENOENT) return system_error(filename, errno);
  if (exists && !S_ISREG(status.st_mode)) return write_in_place(filename, data);
  Temporary temporary;
  if (!create_temporary(target, temporary)) return system_error(filename, errno);
  if (!write_all(temporary.fd, data) || !set_mode(temporary.fd, exists ? &status : nullptr) ||
      !sync_to_disk(temporary.fd) || !name_temporary(target, temporary) || !replace(temporary, target)) {
    discard(temporary);
    return system_error(filename, errno);
  }
  if (temporary.fd >= 0) close(temporary.fd);
  return std::nullopt;
}

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix) {
  if (suffix.size() > name.size()) return false;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::ranges::equal(name.substr(name.size() - suffix.size()), suffix, {}, lower, lower);
}

}  // namespace vl
