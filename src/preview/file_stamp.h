// What tells one save of a file from the next without reading it: which
// file the name leads to (a save by rename makes a new one), when it was
// last written and its size. The system calls live in file_stamp_posix.cc
// and file_stamp_win32.cc, one of which the build takes.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

struct FileStamp {
  bool exists = false;
  uint64_t volume = 0;
  uint64_t index = 0;  // the file's number on its volume
  int64_t modified = 0;  // in the system's own units
  int64_t changed = 0;
  uint64_t size = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp file_stamp(const std::string& name);

}  // namespace vl
