// What a command is given and what it gives back: the command rooms see
// this, not the table that chose them.
#pragma once

#include <span>
#include <string>

#include "base/diagnostic.h"
#include "cli/options.h"
#include "device/device_options.h"

namespace vl {

// The words after the command's name (or the single file that configures),
// the options of the run, and what the command needs of the device.
struct Invocation {
  std::span<const std::string> arguments;
  const Options& options;
  DeviceNeed need = DeviceNeed::kNothing;
};

// A command ends with nothing when it did its work, or with the error that
// stopped it, which the driver prints.
using CommandRun = Failure (*)(const Invocation&);

}  // namespace vl
