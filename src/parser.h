// The configuration language: text to a Config.
#pragma once

#include <string>
#include <string_view>

#include "config.h"

namespace vl {

// Fills a new config from configuration text. On failure error holds the
// whole message, ending with a line feed, and config must be discarded.
bool Config_parse(Config& config, std::string_view text, std::string& error);

}  // namespace vl
