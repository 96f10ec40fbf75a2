/*
 * Keeps one run at a time per device with an exclusive lock on a per-user file named after the
 * device's place, using separate Windows and POSIX calls behind the same small helpers. take opens
 * or creates the file and retries the lock every kRetry until its patience runs out. Once it holds
 * the lock, it writes its process id into the file so that a waiting run can name it. The lock
 * lasts as long as the DeviceLock that owns the open file.
 */
#include "device_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vl {

namespace {

using File = DeviceLock::File;
constexpr auto kRetry = std::chrono::milliseconds(100);

#ifdef _WIN32

std::string lock_path(const std::string& place) {
  char directory[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof directory, directory);
  std::string path = length > 0 && length < sizeof directory ? std::string(directory, length) : std::string(".\\");
  return path + "vistalume-" + place + ".lock";
}

const File kClosed = INVALID_HANDLE_VALUE;

File open_lock_file(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock covers a byte far past the process id that the file holds, so
// that a waiting run can still read it.
bool try_lock(File file) {
  OVERLAPPED at = {};
  at.Offset = 0x7FFFFFFF;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void close_file(File file) { CloseHandle(file); }

unsigned long this_process() { return GetCurrentProcessId(); }

std::string read_owner(File file) {
  char text[32] = {};
  DWORD read = 0;
  OVERLAPPED at = {};
  // The zeroed OVERLAPPED reads from offset 0 wherever the file pointer stands, and the text is
  // cut to the bytes actually read.
  ReadFile(file, text, sizeof text - 1, &read, &at);
  return std::string(text, read);
}

void write_owner(File file, const std::string& text) {
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int last_error() { return EACCES; }

#else

// The runtime directory is the user's own; without one, the file name
// carries the user's id.
std::string lock_path(const std::string& place) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/vistalume-" + place + ".lock";
  return "/tmp/vistalume-" + std::to_string(getuid()) + "-" + place + ".lock";
}

const File kClosed = -1;

File open_lock_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail on a symbolic link at the lock path, and 0600 keeps the file to
  // its owner.
  return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A flock lock belongs to the open file, so closing the descriptor in the destructor is what lets
// go.
bool try_lock(File file) { return flock(file, LOCK_EX | LOCK_NB) == 0; }

void close_file(File file) { close(file); }

unsigned long this_process() { return static_cast<unsigned long>(getpid()); }

std::string read_owner(File file) {
  char text[32];
  ssize_t read = pread(file, text, sizeof text - 1, 0);
  return std::string(text, read > 0 ? static_cast<size_t>(read) : 0);
}

void write_owner(File file, const std::string& text) {
  if (ftruncate(file, 0) == 0 && pwrite(file, text.data(), text.size(), 0) < 0) {
    // The process id is only for the message of a run that waits.
  }
}

int last_error() { return errno; }

#endif

}  // namespace

Result<DeviceLock> DeviceLock::take(const std::string& place, std::chrono::milliseconds patience) {
  const std::string path = lock_path(place);
  File file = open_lock_file(path);
  if (file == kClosed) return system_error(path, last_error());
  // With zero patience the lock is tried once; with 1000 ms it is tried about ten times, kRetry
  // apart.
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!try_lock(file)) {
    if (std::chrono::steady_clock::now() >= give_up) {
      // The owner text ends in the newline that write_owner adds, which is trimmed before it goes
      // into the message.
      std::string owner = read_owner(file);
      while (!owner.empty() && (owner.back() == '\n' || owner.back() == '\r')) owner.pop_back();
      close_file(file);
      return Error("the device at " + place + " is in use by another run of vistalume (process " +
                   (owner.empty() ? "unknown" : owner) + ")");
    }
    std::this_thread::sleep_for(kRetry);
  }
  // The id is written only once the lock is held, so the file never names a run that was still
  // waiting.
  write_owner(file, std::to_string(this_process()) + "\n");
  return DeviceLock(file);
}

// The moved-from object keeps the handle value but no longer closes it, so only one destructor
// lets go of the lock.
DeviceLock::DeviceLock(DeviceLock&& other) noexcept : file_(other.file_) { other.held_ = false; }

DeviceLock::~DeviceLock() {
  // Closing the file lets go of the lock; the file stays for the next run.
  if (held_) close_file(file_);
}

}  // namespace vl
