// Where a preview's picture or page may go. A mistyped name must never turn
// a configuration, a font or firmware into a picture: an output replaces
// only a file of its own kind, or makes a new one.
#pragma once

#include <string>

#include "diagnostic.h"

namespace vl {

enum class OutputKind { kPng, kHtml };

// Refuses a regular file that is there and is not a PNG picture (or an HTML
// page). Standard output, a device and a pipe are written in place.
Failure check_replaceable(const std::string& name, OutputKind kind);

}  // namespace vl
