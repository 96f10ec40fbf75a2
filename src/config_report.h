// What the commands that store a configuration tell about it before it is
// sent: its warnings, the memory report and what the device cannot hold.
#pragma once

#include "load.h"

namespace vl {

// Prints the warnings (errors under --strict), the memory report, then as
// errors what the device cannot hold. Returns whether the configuration may
// be sent.
bool report_for_storing(const LoadedConfig& loaded, bool strict);

}  // namespace vl
