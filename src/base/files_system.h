// What files.cc leaves to the system, in files_posix.cc or files_win32.cc as
// the build chooses, and what those two share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"

namespace vl {

// Writes all of data to an open descriptor, byte for byte.
bool write_descriptor(int descriptor, std::span<const uint8_t> data);

// The file opened to read, or null with errno set; null with not_regular
// set when the name leads to anything but a regular file. Nothing on the
// way waits: a FIFO without a writer would hold an ordinary open for good.
std::FILE* open_regular_file(const std::string& filename, bool& not_regular);

// write_file for a name that is no standard stream.
Failure write_named_file(const std::string& filename, std::span<const uint8_t> data);

// The one name a file is replaced through, beside it: ".NAME.vistalume-new",
// or where that would be longer than a file name may be, a hash of NAME in
// its place. `separators` end a directory's part of a path.
std::string temporary_name(const std::string& target, std::string_view separators);

// Another run writes the same file right now.
Error temporary_in_use(const std::string& filename, const std::string& temporary);
// The file may be written, but not the directory its replacement goes to.
Error directory_not_writable(const std::string& filename, const std::string& directory, int error_number);

}  // namespace vl
