#pragma once

#include <string>

namespace vl {

// Configuration text to image, or image to text; "-" names a standard stream.
bool convert(const std::string& input, const std::string& output);

}  // namespace vl
