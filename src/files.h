// Whole files in and out of memory. A failure comes back as "NAME: system
// error text".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"

namespace vl {

// Far more than any file the tool reads can usefully hold.
inline constexpr size_t kMaxFileBytes = size_t{64} << 20;

// The bytes of a file; a name that begins with '-' means standard input,
// read to its end. A file larger than kMaxFileBytes is refused as too large.
Result<std::vector<uint8_t>> read_file(const std::string& filename);
// Replaces the file whole or not at all: the data goes to a temporary file
// in the same directory, reaches the disk, and is then renamed over the
// file, which keeps its mode; a symbolic link keeps pointing at the file it
// names. On any failure the file is as it was and no temporary is left. A
// device or a pipe is written in place, and a name that begins with '-'
// means standard output; there a failure is reported all the same.
Failure write_file(const std::string& filename, std::span<const uint8_t> data);

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix);

}  // namespace vl
