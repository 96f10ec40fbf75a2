// The preview as a page (--html) and the preview that follows a file as it
// is saved (--watch): one file, drawn to the terminal, the picture and the
// page asked for, again after every save until Ctrl-C.
#pragma once

#include "invocation.h"

namespace vl {

Failure run_live_preview(const Invocation& invocation);

}  // namespace vl
