// What the device holds, read back through its bootloader: the stored
// configuration, the firmware and the font, each as the command that
// installs it takes it back.
#pragma once

#include <cstdint>
#include <vector>

#include "device.h"
#include "diagnostic.h"
#include "transfer.h"

namespace vl {

// The flash from 0 up to 0xFFFF, the range an upload reaches, without its
// trailing erased bytes.
Result<std::vector<uint8_t>> read_firmware(Bootloader& bootloader, const BlockProgress& progress);

// The font's bytes at kFontAddress.
Result<std::vector<uint8_t>> read_font(Bootloader& bootloader);

// The configuration image that the firmware keeps at EEPROM address 0, cut
// to its own length. Read in large requests, and byte by byte where those
// give no image (a bootloader built without paged EEPROM access reads flash
// for them). Refuses when neither gives an image, saying whether none is
// stored or the bootloader cannot read its EEPROM.
Result<std::vector<uint8_t>> read_configuration(Bootloader& bootloader);

}  // namespace vl
