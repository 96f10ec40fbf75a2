// The preview as a page (--html) and the preview that follows a file as it
// is saved (--watch): one file, drawn to the terminal, the picture and the
// page asked for, again after every save until q or Ctrl-C.
#pragma once

#include <span>
#include <string>

#include "base/diagnostic.h"
#include "preview/preview_options.h"

namespace vl {

// arguments: the one file to show.
Failure run_live_preview(std::span<const std::string> arguments, const PreviewOptions& options);

}  // namespace vl
