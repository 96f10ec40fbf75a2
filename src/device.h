// Commands that act on the attached device, which shows itself on USB either
// as its firmware or, in bootloader mode, as its bootloader.
#pragma once

#include <cstdint>
#include <string>
#include <span>
#include <string_view>

#include "usb.h"

namespace vl {

// Requests understood by the firmware.
inline constexpr uint8_t kFirmwareEnterBootloader = 1;
inline constexpr uint8_t kFirmwareRestart = 2;
inline constexpr uint8_t kFirmwareIdentify = 3;
inline constexpr uint8_t kFirmwareStoreConfiguration = 4;
// Requests understood by the bootloader.
inline constexpr uint8_t kBootloaderConnect = 1;
inline constexpr uint8_t kBootloaderStartApplication = 2;
inline constexpr uint8_t kBootloaderWriteFlash = 6;

// The device as one run sees it.
struct Link {
  DeviceInfo vistalume;  // the firmware
  DeviceInfo usbasp;     // the bootloader
  // Silences the transport during retries and waits. A command may leave it
  // set for the rest of the run.
  bool usb_quiet = false;
};

// The device on any bus, with no serial number asked for.
Link prepare_devices();

// "error: failed to open ROLE device "PATH" (VID:PID)" on standard error.
void failed(const DeviceInfo& device);

// Prints the firmware's identification text on standard output, or a line
// about the bootloader on standard error.
bool identify(Link& link);
// Prints message, then a dot a second until the device is present (at most
// nine tests), then identifies it.
bool wait(Link& link, const DeviceInfo& device, std::string_view message);
// Restarts the firmware, or leaves the bootloader, and waits for the firmware.
bool reset(Link& link);
// Puts the device into its bootloader and waits for it there.
bool boot(Link& link);
// Sends a configuration image to the firmware; true once it took it whole.
bool store_configuration(Link& link, std::span<const uint8_t> image);

}  // namespace vl
