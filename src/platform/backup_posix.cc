// Backup files on POSIX systems. Every file is made and removed through a
// descriptor of the directory opened without following a link, so that a
// link put in place of the directory or of a name sends nothing elsewhere,
// even for a run with more rights than whoever may write there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "device/backup_system.h"
#include "base/files_system.h"
#include "platform/descriptor_posix.h"

namespace vl {

namespace {

std::string link_target(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

Error symbolic_link(const std::string& directory) {
  struct stat status;
  const bool dangling = stat(directory.c_str(), &status) != 0;
  return Error(directory + " is a symbolic link (to " + link_target(directory) +
               (dangling ? ", which does not exist" : "") +
               "); kept files go only to a directory of the tool's own: remove the link, or set XDG_STATE_HOME");
}

Descriptor open_directory(const std::string& directory) {
  return Descriptor(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Why the directory would not open: a link in its place is named as one.
Error unopened(const std::string& directory) {
  const int error = errno;
  struct stat status;
  if (lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return symbolic_link(directory);
  return system_error(directory, error);
}

// Tries at a name of the temporary's own before giving up.
constexpr int kTemporaryAttempts = 8;

// The file while it is written: hidden, at a random name that no other run
// has (a process number may be another's in another namespace), so that a
// name in use is never taken over. Its name, or none with errno set.
std::optional<std::string> write_temporary(int directory, const std::string& name, std::span<const uint8_t> bytes) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = "." + name + "." + std::to_string(random()) + ".new";
    Descriptor file(openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno == EEXIST) continue;
    if (!file.valid()) return std::nullopt;
    if (fchmod(file.get(), 0600) == 0 && write_descriptor(file.get(), bytes) && fsync(file.get()) == 0) return temporary;
    const int error = errno;
    unlinkat(directory, temporary.c_str(), 0);
    errno = error;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Failure make_kept_directory(const std::string& directory) {
  struct stat status;
  if (lstat(directory.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) return symbolic_link(directory);
    if (!S_ISDIR(status.st_mode)) return system_error(directory, ENOTDIR);
    return std::nullopt;
  }
  if (errno != ENOENT) return system_error(directory, errno);
  const std::filesystem::path parent = std::filesystem::path(directory).parent_path();
  std::error_code error;
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (error) return system_error(parent.string(), error.value());
  // Another run may make it at the same moment.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return system_error(directory, errno);
  if (lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return symbolic_link(directory);
  return std::nullopt;
}

Result<bool> create_kept_file(const std::string& directory, const std::string& name, std::span<const uint8_t> bytes) {
  Descriptor folder = open_directory(directory);
  if (!folder.valid()) return unopened(directory);
  const std::string path = directory + "/" + name;
  const std::optional<std::string> written = write_temporary(folder.get(), name, bytes);
  if (!written) return system_error(path, errno);
  const std::string& temporary = *written;
  // A link fails where the name is taken, by a file or by a link, and
  // follows neither.
  const bool linked = linkat(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0) == 0;
  const int error = errno;
  unlinkat(folder.get(), temporary.c_str(), 0);
  if (!linked && error != EEXIST) return system_error(path, error);
  if (linked) fsync(folder.get());
  return linked;
}

Failure remove_kept_file(const std::string& directory, const std::string& name) {
  Descriptor folder = open_directory(directory);
  if (!folder.valid()) return unopened(directory);
  if (unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return system_error(directory + "/" + name, errno);
  }
  return std::nullopt;
}

}  // namespace vl
