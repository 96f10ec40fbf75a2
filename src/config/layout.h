// What the device cannot show as a configuration says, found without
// changing anything: the configuration stays valid, so these are warnings.
#pragma once

#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"

namespace vl {

// A write or clear that starts past the row's last column or whose cells run
// past it, and a write whose text holds a byte without a glyph in the
// device's font (below 32 or above 127). A command from text names its line;
// one from an image "screen S, command C", screens counted from 0 as
// controls name them, commands from 1 in the order the image and the printed
// text list them (the screen's own, then each sample's lists).
std::vector<Warning> check_layout(const Config& config);

// What the reader told (numbers the 8-bit cut changed) and what the layout
// check finds, in the order of the text's lines.
std::vector<Warning> with_layout(std::vector<Warning> read_warnings, const Config& config);

}  // namespace vl
