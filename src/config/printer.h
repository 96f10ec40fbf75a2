// A Config written back as configuration text that parses to the same model.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

std::string print_config(const Config& config);

}  // namespace vl
