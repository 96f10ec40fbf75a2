// A configuration read for a preview, as a page or in the terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "preview/preview_options.h"
#include "preview/preview_page.h"

namespace vl {

// The file's bytes read: the screens that --screen and --when choose, and
// the findings, named as of the file as the terminal prints them (a page
// words them by line alone).
PreviewReading read_for_preview(const std::string& name, std::span<const uint8_t> bytes,
                                const PreviewOptions& options);

}  // namespace vl
