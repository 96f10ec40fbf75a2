// Firmware and font uploads through the device's bootloader.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device.h"

namespace vl {

// Fonts live in flash from here on.
inline constexpr uint32_t kFontAddress = 0x4000;

// Puts the device into its bootloader, writes data to flash from address in
// blocks of 64 bytes (padded with 0xFF, and one block of 0xFF more), starts
// the application and waits for it. When a block is not written the
// application is not started: the device stays in its bootloader. An image
// whose blocks would reach past flash address 0xFFFF is refused before
// anything is sent: a block carries only 16 address bits.
bool program(Link& link, uint8_t command, std::span<const uint8_t> data, uint32_t address);

}  // namespace vl
