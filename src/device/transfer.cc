/*
 * Reads a region in successive requests of at most kMaxRequestBytes, choosing a flash or EEPROM
 * read for each request, and stops at the first request that fails.
 */
#include "device/transfer.h"

#include <algorithm>
#include <span>

namespace vl {

std::optional<BlockFailure> read_region(Bootloader& bootloader, Memory memory, Region& region,
                                        const BlockProgress& progress) {
  std::span<uint8_t> bytes(region.bytes);
  for (size_t done = 0; done < bytes.size();) {
    // The last request takes only what remains: for example, 70 bytes with a limit of 32 go as 32,
    // 32 and 6.
    const size_t count = std::min(kMaxRequestBytes, bytes.size() - done);
    const auto at = static_cast<uint16_t>(region.address + done);
    std::span<uint8_t> request = bytes.subspan(done, count);
    UsbFailure failure =
        memory == Memory::kFlash ? bootloader.read_flash(at, request) : bootloader.read_eeprom(at, request);
    // The failure names the address where the failed request began, not the region's start.
    if (failure) return BlockFailure{region.address + static_cast<uint32_t>(done), *failure};
    done += count;
    if (progress) progress(done);
  }
  return std::nullopt;
}

}  // namespace vl
