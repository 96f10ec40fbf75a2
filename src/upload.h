// Firmware and fonts into the device's flash through its bootloader: the
// blocks an image is sent in, and reading them back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "device.h"
#include "diagnostic.h"

namespace vl {

// Fonts live in flash from here on.
inline constexpr uint32_t kFontAddress = 0x4000;

// An image for the flash from address on. It goes in blocks of 64 bytes:
// every block that holds image bytes, padded with 0xFF, and then one block
// of 0xFF more.
struct FlashImage {
  std::span<const uint8_t> bytes;
  uint32_t address = 0;

  size_t blocks() const;
  uint32_t block_address(size_t block) const;
  FlashBlock block(size_t block) const;
  // The image bytes in the blocks before this one, for the progress line.
  size_t bytes_before(size_t block) const;
};

// A block carries only 16 address bits: an image whose blocks would reach
// past flash address 0xFFFF is refused.
Failure check_fits(const FlashImage& image);

struct BlockFailure {
  uint32_t address;
  UsbError error;
};

// Called after each block with the number of image bytes done before it.
using BlockProgress = std::function<void(size_t done)>;

// Writes the blocks in rising order. A block that fails is sent once more;
// the first that fails again ends the upload.
std::optional<BlockFailure> write_flash(Bootloader& bootloader, const FlashImage& image,
                                        const BlockProgress& progress);

struct Mismatch {
  uint32_t address;
  uint8_t wrote;
  uint8_t read;
};

struct Verification {
  std::optional<Mismatch> mismatch;         // the first byte that differs
  std::optional<BlockFailure> unreadable;   // the bootloader would not read a block back
};

// Reads every block back and compares it with what was written.
Verification verify_flash(Bootloader& bootloader, const FlashImage& image, const BlockProgress& progress);

}  // namespace vl
