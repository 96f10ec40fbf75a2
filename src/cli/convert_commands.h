// The commands that convert files without the device: configurations
// between text and image, and C64 character sets into fonts. What each one
// reads, checks, writes and reports; the conversions themselves live in the
// core.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/invocation.h"

namespace vl {

// Whether a configuration written to output is text: the suffixes .conf
// and .txt say text, .bin an image; any other name and a standard stream
// get the other form than the input's.
bool writes_text(const std::string& output, bool input_is_image);

// A hand-written configuration, with its comments and symbols, never goes
// with the file it is in: unless the new content is the same, it is kept as
// NAME~ first, as private as the file was, whatever its size; why not,
// when it could not be kept.
Failure keep_previous(const std::string& output, std::span<const uint8_t> replacement);

Failure run_convert(const Invocation& invocation);
Failure run_font_convert(const Invocation& invocation);

}  // namespace vl
