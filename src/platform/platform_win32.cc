#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/hints.h"
#include "base/platform.h"
#include "platform/platform_win32.h"

namespace vl {

std::string access_hint() { return std::string("access denied; ") + kBindWinUsb; }

// Windows lists a device without WinUSB bound to it under its own driver,
// which libusb cannot open: it may be the device that was not found.
std::string absence_hint() { return std::string("if the device is plugged in, ") + kBindWinUsb; }

void use_binary_mode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::string state_directory() {
  const char* local = std::getenv("LOCALAPPDATA");
  return local && *local ? std::string(local) + "\\vistalume" : "";
}

std::FILE* open_file(const std::string& name, const char* mode) {
  std::FILE* file = std::fopen(name.c_str(), mode);
  // Windows refuses to open a directory as a file with "access denied".
  if (!file && errno == EACCES) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
  }
  return file;
}

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)); }

bool started_outside_prompt(unsigned long title_length, unsigned long error) {
  return title_length != 0 || error != 0;
}

bool started_outside_prompt() {
  // A failing call need not set the error code, and an earlier one may linger.
  SetLastError(0);
  DWORD title_length = GetConsoleTitleA(nullptr, 0);
  return started_outside_prompt(title_length, GetLastError());
}

void wait_for_key() {
  std::fflush(stdout);
  std::system("pause");
}

}  // namespace vl
