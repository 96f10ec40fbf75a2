/*
 * Stamps a file on Windows from a handle opened only for its attributes: the volume serial number
 * and file index identify it, and the last write time serves as both modification and change time.
 * A file that will not open, or whose information cannot be read, gives an empty stamp.
 */
#include <windows.h>

#include <string>

#include "preview/file_stamp.h"

namespace vl {

namespace {

// The first call measures the length including the NUL that length -1 asks for: "ab" measures 3,
// is filled, then trimmed to 2.
std::wstring wide(const std::string& name) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, text.data(), length);
  text.pop_back();  // the terminating NUL
  return text;
}

// High word above low: high 1 and low 2 give 4294967298.
uint64_t joined(DWORD high, DWORD low) { return uint64_t{high} << 32 | low; }

}  // namespace

FileStamp file_stamp(const std::string& name) {
  // Shared every way, so that an editor may save or rename meanwhile.
  HANDLE file = CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return {};
  const auto written = static_cast<int64_t>(joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  return {true, info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow), written, written,
          joined(info.nFileSizeHigh, info.nFileSizeLow)};
}

}  // namespace vl
