// What a run asks of the device, and how: the part of the command line that
// the device layer reads.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vl {

// What a command needs of the device, which also decides what a missing
// device is reported as.
enum class DeviceNeed {
  kNothing,
  kFirmware,    // the firmware alone: a bootloader is where it would go
  kAny,         // the device in whichever mode it runs
  kBootloader,  // the bootloader, entered from the firmware where that runs
};

struct DeviceOptions {
  // The device to talk to: its place on the bus or its serial number;
  // empty for the only one attached.
  std::string device;
  // How long to wait for the device to leave or come back.
  double wait_seconds = 9;
  // Shortens every wait of the device by this factor: set only by tests,
  // through VISTALUME_TEST_TIMESCALE.
  double time_scale = 1;
  bool verify = true;  // read an upload back before starting it
  bool backup = true;  // keep what the device held before changing it
  // Flash bytes a write to the bootloader carries; 0 for the upload's own.
  size_t block_bytes = 0;

  // A wait of the device as this run makes it: shortened by time_scale, and
  // at least 1 ms.
  std::chrono::milliseconds scaled(std::chrono::milliseconds real) const;
};

}  // namespace vl
