/*
 * Cuts a flash image into fixed-size blocks, checks that they stay inside the 16-bit address
 * space, and moves them through the bootloader. write_flash and verify_flash walk the same blocks
 * in the same rising order, each taking its bytes from FlashImage::block, so what is read back is
 * compared with exactly what was sent, the closing block of 0xFF included.
 */
#include "upload.h"

#include <algorithm>
#include <cstdio>

namespace vl {

namespace {

// One past the highest address that a 16-bit block address can name.
constexpr uint64_t kFlashEnd = 0x10000;

}  // namespace

// Rounds up to whole blocks and adds the closing one: 100 bytes give 2 + 1 = 3 blocks, and 0 bytes
// give 1.
size_t FlashImage::blocks() const { return (bytes.size() + kFlashBlockBytes - 1) / kFlashBlockBytes + 1; }

uint32_t FlashImage::block_address(size_t block) const {
  return address + static_cast<uint32_t>(block * kFlashBlockBytes);
}

FlashBlock FlashImage::block(size_t block) const {
  FlashBlock data;
  data.fill(0xFF);
  // A block wholly past the data stays all 0xFF, while the last data block is copied short and
  // padded.
  size_t offset = block * kFlashBlockBytes;
  if (offset < bytes.size())
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset), std::min(kFlashBlockBytes, bytes.size() - offset),
                data.begin());
  return data;
}

// Clamped so that the closing block reports the whole size: 100 bytes at block 2 give min(128,
// 100) = 100.
size_t FlashImage::bytes_before(size_t block) const { return std::min(block * kFlashBlockBytes, bytes.size()); }

Failure check_fits(const FlashImage& image) {
  // Widened to 64 bits so that an address such as 0xFFFFFFFF cannot wrap the sum. 0xFFC0 bytes at
  // 0 take 0x400 blocks, which end exactly at 0x10000 and fit; one byte more adds a block and is
  // refused.
  if (uint64_t{image.address} + uint64_t{image.blocks()} * kFlashBlockBytes <= kFlashEnd) return std::nullopt;
  char message[96];
  std::snprintf(message, sizeof message, "image of %zu bytes at 0x%X reaches beyond flash address 0xFFFF",
                image.bytes.size(), image.address);
  return Error(message);
}

std::optional<BlockFailure> write_flash(Bootloader& bootloader, const FlashImage& image,
                                        const BlockProgress& progress) {
  for (size_t k = 0; k < image.blocks(); ++k) {
    const uint32_t at = image.block_address(k);
    const FlashBlock block = image.block(k);
    // The cast keeps only the low 16 bits, which hold the whole address only for images that
    // check_fits accepts.
    UsbFailure failure = bootloader.write_block(static_cast<uint16_t>(at), block);
    if (failure) failure = bootloader.write_block(static_cast<uint16_t>(at), block);
    if (failure) return BlockFailure{at, *failure};
    progress(image.bytes_before(k));
  }
  return std::nullopt;
}

Verification verify_flash(Bootloader& bootloader, const FlashImage& image, const BlockProgress& progress) {
  for (size_t k = 0; k < image.blocks(); ++k) {
    const uint32_t at = image.block_address(k);
    const FlashBlock wrote = image.block(k);
    FlashBlock read;
    if (UsbFailure failure = bootloader.read_block(static_cast<uint16_t>(at), read))
      return {.mismatch = std::nullopt, .unreadable = BlockFailure{at, *failure}};
    auto [differs, _] = std::ranges::mismatch(wrote, read);
    if (differs != wrote.end()) {
      // The mismatch is reported at its absolute flash address with both byte values; a read
      // failure has already ended the check before any comparison.
      size_t i = static_cast<size_t>(differs - wrote.begin());
      return {.mismatch = Mismatch{at + static_cast<uint32_t>(i), wrote[i], read[i]}, .unreadable = std::nullopt};
    }
    progress(image.bytes_before(k));
  }
  return {};
}

}  // namespace vl
