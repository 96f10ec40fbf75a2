#include "upload.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "usb.h"

namespace vl {

namespace {

constexpr size_t kBlockBytes = 64;
constexpr uint64_t kFlashEnd = 0x10000;

// The upload sends every block that holds image bytes and then one of 0xFF.
uint64_t upload_end(size_t size, uint32_t address) {
  const uint64_t blocks = (uint64_t{size} + kBlockBytes - 1) / kBlockBytes + 1;
  return uint64_t{address} + blocks * kBlockBytes;
}

std::array<uint8_t, kBlockBytes> block_at(std::span<const uint8_t> data, size_t offset) {
  std::array<uint8_t, kBlockBytes> block;
  block.fill(0xFF);
  if (offset < data.size()) {
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(offset),
                std::min(kBlockBytes, data.size() - offset), block.begin());
  }
  return block;
}

}  // namespace

bool program(Link& link, uint8_t command, std::span<const uint8_t> data, uint32_t address) {
  if (upload_end(data.size(), address) > kFlashEnd) {
    std::fprintf(stderr, "error: image of %zu bytes at 0x%X reaches beyond flash address 0xFFFF\n",
                 data.size(), address);
    return false;
  }
  const char* label = address == kFontAddress ? "font" : "application";
  const int size = static_cast<int>(data.size());
  if (!boot(link)) {
    failed(link.usbasp);
    return false;
  }
  usb_control(link.usbasp, kBootloaderConnect, link.usb_quiet);
  int blocks = 0;
  int lost = 0;
  for (size_t offset = 0; offset < data.size() + kBlockBytes; offset += kBlockBytes) {
    const uint32_t at = address + static_cast<uint32_t>(offset);
    ++blocks;
    if (usb_send(link.usbasp, command, static_cast<uint16_t>(at), static_cast<uint16_t>(at >> 16),
                 block_at(data, offset), link.usb_quiet) != static_cast<int>(kBlockBytes)) {
      ++lost;
    }
    std::fprintf(stderr, "\rUpdating %s: %d of %d bytes transferred...", label,
                 std::min(static_cast<int>(offset), size), size);
  }
  // An incomplete application must not be started: it might no longer
  // answer the request that brings the bootloader back.
  if (lost > 0) {
    std::fprintf(stderr, "FAILED!\nerror: %d of %d blocks were not written; the device stays in its bootloader\n",
                 lost, blocks);
    return false;
  }
  std::fputs("OK\n", stderr);
  link.usb_quiet = true;
  usb_control(link.usbasp, kBootloaderStartApplication, link.usb_quiet);
  return wait(link, link.vistalume, "Resetting device");
}

}  // namespace vl
