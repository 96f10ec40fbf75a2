// What backup_files.cc leaves to the system, in backup_posix.cc or backup_win32.cc
// as the build chooses: files that are only ever made anew, in a directory
// that is the tool's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/diagnostic.h"

namespace vl {

// Makes the directory where it is missing, for this user alone; refuses one
// that is a symbolic link or no directory.
Failure make_kept_directory(const std::string& directory);

// Makes the file name in directory, holding bytes, readable by this user
// alone. It appears whole or not at all, never through a symbolic link and
// never in place of a file: false when the name is taken.
Result<bool> create_kept_file(const std::string& directory, const std::string& name, std::span<const uint8_t> bytes);

// Removes the file name from directory; a link is removed, not followed.
Failure remove_kept_file(const std::string& directory, const std::string& name);

}  // namespace vl
