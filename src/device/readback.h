// What the device holds, read back through its bootloader: the stored
// configuration, the firmware and the font, each as the command that
// installs it takes it back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/chip.h"
#include "device/device.h"
#include "base/diagnostic.h"
#include "device/transfer.h"

namespace vl {

// The flash from 0 up to 0xFFFF, the range an upload reaches, without its
// trailing erased bytes.
Result<std::vector<uint8_t>> read_firmware(Bootloader& bootloader, const BlockProgress& progress);

// The font's bytes at kFontAddress.
Result<std::vector<uint8_t>> read_font(Bootloader& bootloader);

// The configuration as the EEPROM holds it: the bytes themselves, never
// read into the model and written again, which would change bytes that
// the model does not keep.
struct StoredImage {
  // The image cut to its own length; where the reader refuses it, all of
  // the EEPROM, since its length is then unknown.
  std::vector<uint8_t> bytes;
  // Why the reader refuses it.
  std::optional<Error> damage;
};

// The configuration image that the firmware keeps at EEPROM address 0;
// none when no configuration is stored. Read in large requests, and byte
// by byte where those give no image (a bootloader built without paged
// EEPROM access reads flash for them). Refuses a bootloader that can read
// its EEPROM neither way.
Result<std::optional<StoredImage>> read_configuration(Bootloader& bootloader);

}  // namespace vl
