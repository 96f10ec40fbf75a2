// The command that shows a configuration's screens before they are on the
// device: what it reads, checks, writes and reports; composing and drawing
// the screens live in the core.
#pragma once

#include "commands.h"

namespace vl {

// The screens of a configuration, text or image ("-": standard input), as
// text frames on standard output or, with --png, as a PNG picture.
bool run_preview(const Invocation& invocation);

}  // namespace vl
