// The commands that act on the attached device: what each one reads, asks
// of the device and reports. The protocol itself lives in device.h and
// upload.h.
#pragma once

#include "commands.h"

namespace vl {

bool run_configure(const Invocation& invocation);
bool run_update(const Invocation& invocation);
bool run_font_update(const Invocation& invocation);
bool run_save(const Invocation& invocation);
bool run_identify(const Invocation& invocation);
bool run_boot(const Invocation& invocation);
bool run_reset(const Invocation& invocation);
bool run_list(const Invocation& invocation);

}  // namespace vl
