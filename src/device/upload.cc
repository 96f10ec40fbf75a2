#include "device/upload.h"

#include <algorithm>
#include <cstdint>

#include "config/chip.h"

namespace vl {

namespace {

uint32_t page_start(uint32_t address) { return address / kFlashPageBytes * kFlashPageBytes; }

uint32_t page_end(uint32_t address) { return page_start(address + kFlashPageBytes - 1); }

uint32_t end_of(const FlashImage& image) { return image.address + static_cast<uint32_t>(image.bytes.size()); }

Region region(uint32_t from, uint32_t to) { return Region{from, std::vector<uint8_t>(to - from)}; }

// The bytes of region from `from` up to `to`.
std::span<const uint8_t> part(const Region& region, uint32_t from, uint32_t to) {
  return std::span(region.bytes).subspan(from - region.address, to - from);
}

Region piece(const Region& region, uint32_t from, uint32_t to) {
  std::span<const uint8_t> bytes = part(region, from, to);
  return Region{from, {bytes.begin(), bytes.end()}};
}

// Reports the image bytes done once each figure, as the flash behind them
// is done up to an address.
class Counter {
 public:
  Counter(const FlashImage& image, const ImageProgress& progress) : image_(image), progress_(progress) {}

  void done_up_to(uint32_t address) {
    const uint32_t end = std::clamp(address, image_.address, end_of(image_));
    const size_t done = end - image_.address;
    if (done == reported_) return;
    reported_ = done;
    progress_(done);
  }

 private:
  const FlashImage& image_;
  const ImageProgress& progress_;
  size_t reported_ = SIZE_MAX;  // none yet
};

std::optional<Mismatch> compare(const Region& expected, const Region& read, bool beside) {
  auto [differs, _] = std::ranges::mismatch(expected.bytes, read.bytes);
  if (differs == expected.bytes.end()) return std::nullopt;
  const auto i = static_cast<size_t>(differs - expected.bytes.begin());
  return Mismatch{expected.address + static_cast<uint32_t>(i), expected.bytes[i], read.bytes[i], beside};
}

// Flash from `from` up to `to`, whole pages.
struct Span {
  uint32_t from;
  uint32_t to;
};

// The runs of neighbouring pages that are written.
std::vector<Span> changed_runs(const PagedImage& upload) {
  std::vector<Span> runs;
  for (uint32_t at = upload.pages.address; at < upload.pages.end(); at += kFlashPageBytes) {
    const size_t page = (at - upload.pages.address) / kFlashPageBytes;
    if (page < upload.unchanged.size() && upload.unchanged[page]) continue;
    if (!runs.empty() && runs.back().to == at) {
      runs.back().to += kFlashPageBytes;
    } else {
      runs.push_back({at, at + kFlashPageBytes});
    }
  }
  return runs;
}

}  // namespace

Failure check_fits(const FlashImage& image) {
  if (uint64_t{image.address} + image.bytes.size() <= kFlashEnd) return std::nullopt;
  return Error("image of " + std::to_string(image.bytes.size()) + " bytes at " + hex(image.address, 1) +
               " reaches beyond flash address 0xFFFF");
}

size_t paged_size(const FlashImage& image) { return page_end(end_of(image)) - page_start(image.address); }

Result<PagedImage, BlockFailure> read_pages(Bootloader& bootloader, const FlashImage& image, PageRead read,
                                            bool verifying, const BlockProgress& progress) {
  const uint32_t first = page_start(image.address);
  const uint32_t last = page_end(end_of(image));
  // The page beyond the image's on either side is read too where
  // verification is to tell that it stayed as it was.
  const uint32_t low = first == 0 || !verifying ? first : first - kFlashPageBytes;
  const uint32_t high = last == kFlashEnd || !verifying ? last : last + kFlashPageBytes;
  std::vector<Region> reads;
  if (read == PageRead::kWhole) {
    reads = {region(low, first), region(first, last), region(last, high)};
  } else {
    reads = {region(low, image.address), region(end_of(image), high)};
  }
  for (Region& part_read : reads) {
    const bool counted = read == PageRead::kWhole && part_read.address == first;
    if (std::optional<BlockFailure> failed =
            read_region(bootloader, Memory::kFlash, part_read, counted ? progress : BlockProgress()))
      return *failed;
  }
  // The bytes from `from` up to `to`, from the read that holds them.
  auto held = [&reads](uint32_t from, uint32_t to) {
    return piece(*std::ranges::find_if(reads, [&](const Region& r) { return r.address <= from && to <= r.end(); }),
                 from, to);
  };
  PagedImage upload{image, held(first, image.address), {}, std::nullopt, {}};
  std::vector<uint8_t>& pages = upload.pages.bytes;
  std::ranges::copy(image.bytes, std::back_inserter(pages));
  std::ranges::copy(held(end_of(image), last).bytes, std::back_inserter(pages));
  for (Region beside : {held(low, first), held(last, high)}) {
    if (!beside.bytes.empty()) upload.beside.push_back(std::move(beside));
  }
  if (read == PageRead::kWhole) {
    for (uint32_t at = first; at < last; at += kFlashPageBytes) {
      const uint32_t end = at + kFlashPageBytes;
      upload.unchanged.push_back(std::ranges::equal(part(upload.pages, at, end), part(reads[1], at, end)));
    }
    upload.held = std::move(reads[1]);
  }
  return upload;
}

size_t unchanged_pages(const PagedImage& upload) {
  return static_cast<size_t>(std::ranges::count(upload.unchanged, true));
}

std::optional<BlockFailure> write_flash(Bootloader& bootloader, const PagedImage& upload, size_t block_bytes,
                                        const ImageProgress& progress) {
  Counter counter(upload.image, progress);
  const std::vector<Span> runs = changed_runs(upload);
  for (const Span& run : runs) {
    for (uint32_t at = run.from; at < run.to; at += static_cast<uint32_t>(block_bytes)) {
      const uint32_t to = std::min(run.to, at + static_cast<uint32_t>(block_bytes));
      const std::span<const uint8_t> block = part(upload.pages, at, to);
      const bool last = to == runs.back().to;
      UsbFailure failure = bootloader.write_flash(static_cast<uint16_t>(at), block, last);
      // A failed write may have been taken whole or in part, its reply lost.
      // Sent again, it is harmless wherever it lies in its page, because each
      // write sets the address afresh and the bytes are the same:
      // - at a page's start it erases the page again, which holds nothing of
      //   the upload yet, and fills the buffer with what it already holds (the
      //   AVR's buffer takes each word once until the page is written);
      // - inside a page it fills the same words with the same bytes;
      // - at a page's end, where the first write programmed the page and the
      //   buffer was emptied, it programs the page once more from a buffer that
      //   holds only this block and 0xFF elsewhere: programming only clears
      //   bits, so the page keeps what it holds; with the last-page flag the
      //   same happens at the end of the transfer.
      // A block that spans a page's end, or a whole page, is these in turn.
      if (failure) failure = bootloader.write_flash(static_cast<uint16_t>(at), block, last);
      if (failure) return BlockFailure{at, *failure};
      counter.done_up_to(to);
    }
  }
  // Unchanged pages at the end count as done.
  counter.done_up_to(upload.pages.end());
  return std::nullopt;
}

Verification verify_flash(Bootloader& bootloader, const PagedImage& upload, const ImageProgress& progress) {
  Counter counter(upload.image, progress);
  Region pages = region(upload.pages.address, upload.pages.end());
  const uint32_t from = pages.address;
  if (std::optional<BlockFailure> failed = read_region(bootloader, Memory::kFlash, pages, [&](size_t done) {
        counter.done_up_to(from + static_cast<uint32_t>(done));
      }))
    return {.mismatch = std::nullopt, .unreadable = failed};
  if (std::optional<Mismatch> mismatch = compare(upload.pages, pages, false)) return {.mismatch = mismatch, .unreadable = std::nullopt};
  for (const Region& held : upload.beside) {
    Region now = region(held.address, held.end());
    if (std::optional<BlockFailure> failed = read_region(bootloader, Memory::kFlash, now))
      return {.mismatch = std::nullopt, .unreadable = failed};
    if (std::optional<Mismatch> mismatch = compare(held, now, true)) return {.mismatch = mismatch, .unreadable = std::nullopt};
  }
  return {};
}

}  // namespace vl
