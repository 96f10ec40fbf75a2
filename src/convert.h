#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "config.h"

namespace vl {

// A configuration image, or configuration text when the bytes do not begin
// with the image's magic, into a new config.
bool read_configuration(std::span<const uint8_t> input, Config& config, std::string& error);

// Configuration text to image, or image to text; "-" names a standard stream.
bool convert(const std::string& input, const std::string& output);

}  // namespace vl
