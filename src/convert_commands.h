// The commands that convert files without the device: configurations
// between text and image, and C64 character sets into fonts. What each one
// reads, checks, writes and reports; the conversions themselves live in the
// core.
#pragma once

#include "commands.h"

namespace vl {

bool run_convert(const Invocation& invocation);
bool run_font_convert(const Invocation& invocation);

}  // namespace vl
