// The commands that act on the attached device: what each one reads, asks
// of the device and reports. The protocol itself lives in device.h and
// upload.h.
#pragma once

#include "cli/invocation.h"

namespace vl {

Failure run_configure(const Invocation& invocation);
Failure run_update(const Invocation& invocation);
Failure run_font_update(const Invocation& invocation);
Failure run_save(const Invocation& invocation);
Failure run_identify(const Invocation& invocation);
Failure run_boot(const Invocation& invocation);
Failure run_reset(const Invocation& invocation);
Failure run_list(const Invocation& invocation);

}  // namespace vl
