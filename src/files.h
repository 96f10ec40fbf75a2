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
// A name that begins with '-' means standard output. The file is opened only
// here, so callers write once the whole content is known. Succeeds only when
// every byte reached the file and it was closed without error.
Failure write_file(const std::string& filename, std::span<const uint8_t> data);

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix);

}  // namespace vl
