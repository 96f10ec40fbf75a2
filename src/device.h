// Commands that act on the attached device.
#pragma once

#include <string>

namespace vl {

bool identify();
bool boot();
bool reset();
// Stores a configuration (image or text, "-" for standard input) in the device.
bool configure(const std::string& input);

}  // namespace vl
