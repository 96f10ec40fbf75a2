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

// Pages go to the bootloader in writes of this size unless told otherwise:
// half a page, so that each write lies within one page. The bootloader
// takes any even number up to 254; fewer, larger writes spare a setup and
// a status stage each.
inline constexpr size_t kFlashBlockBytes = 128;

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
  // Per page from pages.address, where held is known: the page already
  // holds what would be written, and is neither erased nor written.
  std::vector<bool> unchanged;
};

// The pages of the upload that are not written.
size_t unchanged_pages(const PagedImage& upload);

// The bytes of the pages that an upload of the image writes.
size_t paged_size(const FlashImage& image);

// How much of the image's pages is read before they are written: the parts
// beside the image that complete them, or all of them.
enum class PageRead { kEdges, kWhole };

// Reads what the device holds beside a fitting image and completes its
// pages with it, and the pages on either side where verification is to
// compare them; progress counts the bytes of a whole read of the pages.
Result<PagedImage, BlockFailure> read_pages(Bootloader& bootloader, const FlashImage& image, PageRead read,
                                            bool verifying, const BlockProgress& progress = nullptr);

// Called with the number of image bytes done.
using ImageProgress = BlockProgress;

// Writes the pages that change in rising order, in writes of block_bytes
// (even, 2 to 254), the last write flagged as the last. A write that fails
// is sent once more; the first that fails again ends the upload.
std::optional<BlockFailure> write_flash(Bootloader& bootloader, const PagedImage& upload, size_t block_bytes,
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
