// Files on Windows. Links are rare there and need privileges to make: a
// path is taken as it stands. A new file gets the rights of its directory.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "base/files.h"
#include "base/files_system.h"
#include "base/platform.h"

namespace vl {

namespace {

// Windows names errors of its own; messages show the C library's text.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

bool failed_with_last_error() {
  errno = errno_of(GetLastError());
  return false;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

// The file the new content goes to until it is complete. Opened without
// sharing deletion, so that another run cannot take it for a leftover while
// it is written; removed unless it has replaced its target.
class Temporary {
 public:
  Temporary(std::string path, HANDLE file) : path_(std::move(path)), file_(file) {}
  Temporary(Temporary&& other) noexcept
      : path_(std::move(other.path_)), file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)) {}
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    int error = errno;
    CloseHandle(file_);
    DeleteFileA(path_.c_str());
    errno = error;
  }

  HANDLE handle() const { return file_; }
  // Windows renames neither an open file nor onto an existing name, unless
  // asked to replace it: the file is closed first.
  bool replace(const std::string& target) {
    if (!FlushFileBuffers(file_)) return failed_with_last_error();
    CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
    if (MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    failed_with_last_error();
    DeleteFileA(path_.c_str());
    return false;
  }

 private:
  std::string path_;
  HANDLE file_;
};

HANDLE create_new(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool writable(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

Result<Temporary> create_temporary(const std::string& filename, const std::string& target) {
  const std::string path = temporary_name(target, "/\\:");
  // A second leftover would mean that another run is clearing the same one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE file = create_new(path);
    if (file != INVALID_HANDLE_VALUE) return Temporary(path, file);
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && writable(target)) {
      return directory_not_writable(filename, directory_of(target), EACCES);
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return system_error(filename, errno_of(error));
    // A killed run's file is open nowhere; a running one's cannot be deleted.
    if (!DeleteFileA(path.c_str())) {
      error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) return temporary_in_use(filename, path);
      if (error != ERROR_FILE_NOT_FOUND) return system_error(path, errno_of(error));
    }
  }
  return temporary_in_use(filename, path);
}

bool write_handle(HANDLE file, std::span<const uint8_t> data) {
  while (!data.empty()) {
    DWORD written = 0;
    DWORD count = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    if (!WriteFile(file, data.data(), count, &written, nullptr)) return failed_with_last_error();
    data = data.subspan(written);
  }
  return true;
}

using Content = std::function<bool(HANDLE file)>;

Failure replace_whole(const std::string& filename, const std::string& target, const Content& write_content) {
  Result<Temporary> temporary = create_temporary(filename, target);
  if (!temporary) return temporary.error();
  if (!write_content(temporary->handle()) || !temporary->replace(target)) return system_error(filename, errno);
  return std::nullopt;
}

// A device such as NUL cannot be replaced: it is written in place.
Failure write_in_place(const std::string& filename, std::span<const uint8_t> data) {
  int fd = _open(filename.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return system_error(filename, errno);
  bool written = write_descriptor(fd, data);
  int error = errno;
  if (_close(fd) != 0 && written) return system_error(filename, errno);
  if (!written) return system_error(filename, error);
  return std::nullopt;
}

bool copy_handle(HANDLE from, HANDLE to) {
  uint8_t chunk[65536];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(from, chunk, sizeof chunk, &count, nullptr)) return failed_with_last_error();
    if (count == 0) return true;
    if (!write_handle(to, std::span(chunk, count))) return false;
  }
}

}  // namespace

bool write_descriptor(int descriptor, std::span<const uint8_t> data) {
  // Text mode would add a carriage return before every line feed.
  _setmode(descriptor, _O_BINARY);
  while (!data.empty()) {
    unsigned count = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
    int written = _write(descriptor, data.data(), count);
    if (written <= 0) return false;
    data = data.subspan(static_cast<size_t>(written));
  }
  return true;
}

// Windows keeps no FIFOs among files; a device name such as CON is no
// regular file either.
std::FILE* open_regular_file(const std::string& filename, bool& not_regular) {
  std::FILE* file = open_file(filename, "rb");
  struct _stat64 status;
  if (!file || _fstat64(_fileno(file), &status) != 0) {
    if (file) std::fclose(file);
    return nullptr;
  }
  not_regular = (status.st_mode & _S_IFMT) != _S_IFREG;
  if (!not_regular) return file;
  std::fclose(file);
  return nullptr;
}

Failure write_named_file(const std::string& filename, std::span<const uint8_t> data) {
  errno = 0;
  struct _stat64 status;
  const bool exists = _stat64(filename.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return system_error(filename, errno);
  if (exists && (status.st_mode & _S_IFMT) == _S_IFDIR) return system_error(filename, EISDIR);
  if (exists && (status.st_mode & _S_IFMT) != _S_IFREG) return write_in_place(filename, data);
  return replace_whole(filename, filename, [data](HANDLE file) { return write_handle(file, data); });
}

Failure copy_file(const std::string& original, const std::string& copy) {
  HANDLE source = CreateFileA(original.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return system_error(original, errno_of(GetLastError()));
  Failure failure = replace_whole(copy, copy, [source](HANDLE file) { return copy_handle(source, file); });
  CloseHandle(source);
  return failure;
}

}  // namespace vl
