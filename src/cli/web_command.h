// The command that writes the editor page.
#pragma once

#include "base/diagnostic.h"
#include "cli/invocation.h"

namespace vl {

// The page into the file named first ("-": standard output), replacing only
// a page of the tool's own; opening with the configuration named second,
// text or image, if one is.
Failure run_web(const Invocation& invocation);

}  // namespace vl
