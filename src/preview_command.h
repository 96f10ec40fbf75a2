#pragma once

#include <string>

#include "options.h"

namespace vl {

// The screens of a configuration, text or image ("-": standard input), as
// text frames on standard output or, with options.png, as a PNG picture.
bool preview(const std::string& input, const Options& options);

}  // namespace vl
