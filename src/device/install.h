// Firmware and fonts into the flash through the bootloader, as update and
// font-update do it, from the command line and from the page: what the
// pages held kept, the pages written, read back and the firmware started.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "device/backups.h"
#include "device/session.h"
#include "device/upload.h"

namespace vl {

// An image for the flash, as read from a file.
struct FlashFile {
  std::vector<uint8_t> bytes;
  uint32_t address = 0;

  FlashImage image() const { return {bytes, address}; }
};

// The firmware in a file as update takes it: Intel HEX at the address its
// records give, or raw bytes from 0; any other kind of file refused.
Result<FlashFile> firmware_in(const std::string& name, std::span<const uint8_t> data);
// The font in a file as font-update takes it, at the font's address.
Result<FlashFile> font_in(const std::string& name, std::span<const uint8_t> data);

// Refuses an image that does not fit, and warns where firmware reaches the
// font's pages: before any device is opened.
Failure check_install(const FlashImage& image, Held installed);

// Puts the device into its bootloader, keeps what the image's pages hold
// where a backups is given, and installs the image there.
Failure install(Session& session, Backups* backups, const FlashImage& image, Held installed);

}  // namespace vl
