// A configuration into the device: the firmware takes the image, stores it
// and restarts. The protocol the command line and the page share.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "config/load.h"
#include "device/backups.h"
#include "device/session.h"

namespace vl {

// Prints the warnings and the memory report; what the device cannot hold
// (and, strict, the warnings too) refuses the configuration.
Failure report_for_storing(const LoadedConfig& loaded, bool strict);

// "Flashing configuration: 120 bytes...", the line a store prints.
std::string storing_label(size_t image_bytes);

// Stores the image: the first time for a device (every time for one
// without a serial number) the configuration it holds is kept first, where
// a backups is given. A firmware that restarts without answering has the
// configuration read back through its bootloader and compared.
Failure store_configuration(Session& session, Backups* backups, std::span<const uint8_t> image);

// Reads through the bootloader, then leaves the device as it was found: the
// firmware started again, and named (on standard error where on_output is
// false), where it ran.
Failure read_through_bootloader(Session& session, const std::function<Failure(Bootloader&)>& read,
                                bool on_output = true);

// The firmware the command leaves running, named once, at its end: on
// standard output, where a script reads it, or on standard error where data
// went to standard output. It came back whatever it answers, so a failure
// to name it is only a warning, which says what was done all the same
// ("the configuration is stored").
Failure identified(const Session& session, bool on_output = true, std::string_view done = "");

}  // namespace vl
