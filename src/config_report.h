// What the commands that take a configuration tell about it before it is
// stored: the layout findings, the memory report and what the device
// cannot hold.
#pragma once

#include <cstddef>
#include <vector>

#include "config.h"
#include "diagnostic.h"

namespace vl {

// Prints the reader's warnings and the layout's (errors under --strict), the
// memory report for an image of image_size bytes, then as errors what the
// device cannot hold. Returns whether the configuration may be sent.
bool report_for_storing(const Config& config, std::vector<Warning> read_warnings, size_t image_size, bool strict);

}  // namespace vl
