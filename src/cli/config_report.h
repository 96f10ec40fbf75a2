// What the commands that store a configuration tell about it before it is
// sent: its warnings, the memory report and what the device cannot hold.
#pragma once

#include "config/load.h"

namespace vl {

// Prints the warnings and the memory report; what the device cannot hold
// (and under --strict, the warnings too) refuses the configuration.
Failure report_for_storing(const LoadedConfig& loaded, bool strict);

}  // namespace vl
