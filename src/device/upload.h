// Firmware and fonts into the device's flash through its bootloader. The
// bootloader erases a page when a write starts it and programs it when a
// write reaches its end, so an upload writes whole pages: the image, and
// beside it what the device held there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/device.h"
#include "base/diagnostic.h"
#include "config/font.h"
#include "device/transfer.h"

namespace vl {

// Pages go to the bootloader in writes of this size.
inline constexpr size_t kFlashBlockBytes = 64;

// An image for the flash from address on.
struct FlashImage {
  std::span<const uint8_t> bytes;
  uint32_t address = 0;
};

// An image that would reach past flash address 0xFFFF is refused.
Failure check_fits(const FlashImage& image);

// An upload as the bootloader takes it.
struct PagedImage {
  FlashImage image;
  // What is written: the image completed to whole pages.
  Region pages;
  // The pages on either side, as they were: they must stay so.
  std::vector<Region> beside;
  // What the written pages held, 0xFF included, where they were read whole:
  // writing it back undoes the upload.
  std::optional<Region> held;
};

// The bytes of the pages that an upload of the image writes.
size_t paged_size(const FlashImage& image);

// How much of the image's pages is read before they are written: the parts
// beside the image that complete them, or all of them.
enum class PageRead { kEdges, kWhole };

// Reads what the device holds beside a fitting image and completes its
// pages with it; progress counts the bytes of a whole read of the pages.
Result<PagedImage, BlockFailure> read_pages(Bootloader& bootloader, const FlashImage& image, PageRead read,
                                            const BlockProgress& progress = nullptr);

// Called with the number of image bytes done.
using ImageProgress = BlockProgress;

// Writes the pages in rising order, the last write flagged as the last. A
// write that fails is sent once more; the first that fails again ends the
// upload.
std::optional<BlockFailure> write_flash(Bootloader& bootloader, const PagedImage& upload,
                                        const ImageProgress& progress);

struct Mismatch {
  uint32_t address;
  uint8_t wrote;  // or, beside the pages, what the byte held before
  uint8_t read;
  bool beside = false;
};

struct Verification {
  std::optional<Mismatch> mismatch;         // the first byte that differs
  std::optional<BlockFailure> unreadable;   // the bootloader would not read flash back
};

// Reads the pages back and compares them with what was written, and the
// pages beside them with what they held.
Verification verify_flash(Bootloader& bootloader, const PagedImage& upload, const ImageProgress& progress);

}  // namespace vl
