#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "config.h"
#include "diagnostic.h"

namespace vl {

// The configuration of an image, or of configuration text when the bytes do
// not begin with the image's magic.
Result<Config> read_configuration(std::span<const uint8_t> input);

// Configuration text to image, or image to text; "-" names a standard stream.
bool convert(const std::string& input, const std::string& output);

}  // namespace vl
