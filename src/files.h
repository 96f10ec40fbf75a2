// Whole files in and out of memory. Each function reports its own failure as
// "NAME: system error text" on standard error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vl {

// A name that begins with '-' means standard input.
bool read_file(const std::string& filename, std::vector<uint8_t>& data);
// A name that begins with '-' means standard output. The file is opened only
// here, so callers write once the whole content is known.
bool write_file(const std::string& filename, std::span<const uint8_t> data);
// Case-insensitive suffix test.
bool ends_with(std::string_view str, std::string_view end);

}  // namespace vl
