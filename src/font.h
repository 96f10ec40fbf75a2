#pragma once

#include <string>

namespace vl {

// A C64 character set to the device's 768-byte font file.
bool font_convert(const std::string& infile, const std::string& outfile);

}  // namespace vl
