// Ranges of the device's memories read through its bootloader, in as few
// requests as it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "device/device.h"

namespace vl {

// Bytes of flash or EEPROM from an address on: as read, or as to be written.
struct Region {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;

  uint32_t end() const { return address + static_cast<uint32_t>(bytes.size()); }
};

// The request at address that failed.
struct BlockFailure {
  uint32_t address;
  UsbError error;
};

// Called after each request with the number of bytes done so far.
using BlockProgress = std::function<void(size_t done)>;

enum class Memory { kFlash, kEeprom };

// Fills region.bytes from the memory at region.address on. The region must
// end at or below 0x10000, the reach of a request's address.
std::optional<BlockFailure> read_region(Bootloader& bootloader, Memory memory, Region& region,
                                        const BlockProgress& progress = nullptr);

}  // namespace vl
