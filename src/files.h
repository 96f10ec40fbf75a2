// Whole files in and out of memory. Each function reports its own failure as
// "NAME: system error text" on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Far more than any file the tool reads can usefully hold.
inline constexpr size_t kMaxFileBytes = size_t{64} << 20;

// A name that begins with '-' means standard input, read to its end. On
// success data holds exactly the file's bytes; a file larger than
// kMaxFileBytes is refused as too large.
bool read_file(const std::string& filename, std::vector<uint8_t>& data);
// A name that begins with '-' means standard output. The file is opened only
// here, so callers write once the whole content is known. Succeeds only when
// every byte reached the file and it was closed without error.
bool write_file(const std::string& filename, std::span<const uint8_t> data);
// Case-insensitive suffix test.
bool ends_with(std::string_view str, std::string_view end);

}  // namespace vl
