// The configuration that the bytes of a file hold, whichever form they take.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config.h"
#include "diagnostic.h"

namespace vl {

// The configuration of an image, or of configuration text when the bytes do
// not begin with the image's magic.
Result<Config> read_configuration(std::span<const uint8_t> input);
// The same, with the text's warnings (an image has none).
Result<Config> read_configuration(std::span<const uint8_t> input, std::vector<Warning>& warnings);

}  // namespace vl
