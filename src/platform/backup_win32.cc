// Backup files on Windows: made with an exclusive create, which fails where
// the name is taken and never replaces a file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "device/backup_system.h"
#include "base/files_system.h"

namespace vl {

namespace {

std::string path_in(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

// A path counts as a link when it carries the reparse-point attribute; a path that does not exist
// yields INVALID_FILE_ATTRIBUTES and so is not one.
bool is_link(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Error linked(const std::string& directory) {
  return Error(directory + " is a link; kept files go only to a directory of the tool's own: remove the link");
}

}  // namespace

// A link in the directory's place is refused before anything is made; create_directories then
// makes it and any missing parents, and an existing directory is no error.
Failure make_kept_directory(const std::string& directory) {
  if (is_link(directory)) return linked(directory);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return system_error(directory, error.value());
  return std::nullopt;
}

Result<bool> create_kept_file(const std::string& directory, const std::string& name, std::span<const uint8_t> bytes) {
  if (is_link(directory)) return linked(directory);
  const std::string path = path_in(directory, name);
  // _O_EXCL makes the open fail with EEXIST where the name is taken, which returns false rather
  // than an error; _O_NOINHERIT keeps the descriptor from child processes.
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return system_error(path, errno);
  }
  const bool written = write_descriptor(fd, bytes);
  // The write's errno is kept before closing, which may overwrite it; the write's error is
  // reported when the write failed, the close's otherwise.
  const int error = errno;
  if (_close(fd) != 0 || !written) {
    // The partial file goes, so that no incomplete backup is left under the name.
    std::remove(path.c_str());
    return system_error(path, written ? errno : error);
  }
  return true;
}

Failure remove_kept_file(const std::string& directory, const std::string& name) {
  const std::string path = path_in(directory, name);
  // A file already gone counts as removed; any other failure is reported as EACCES, since the
  // Windows error code is not an errno value.
  if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return system_error(path, EACCES);
  return std::nullopt;
}

}  // namespace vl
