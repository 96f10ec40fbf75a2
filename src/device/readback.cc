/*
 * Reads the firmware, font and stored configuration back through the bootloader. read wraps
 * read_region, turning a failed block into an error that names the memory and the address. The
 * configuration is first read from the EEPROM in whole requests. If no image is found, the first
 * bytes are read one request per byte. If neither way works, a flash read tells a bootloader that
 * lacks EEPROM access apart from an EEPROM with nothing stored.
 */
#include "device/readback.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "config/chip.h"
#include "config/font.h"
#include "config/image.h"
#include "device/transfer.h"

namespace vl {

namespace {

// Bytes read one at a time between attempts to read the image so far.
constexpr size_t kByteReadStep = 64;

// The failing address is written as four hex digits.
Error unreadable(const BlockFailure& failure, const char* memory) {
  return Error(std::string("could not read ") + memory + " at " + hex(failure.address, 4) + ": " +
               failure.error.message);
}

Result<Region> read(Bootloader& bootloader, Memory memory, uint32_t address, size_t size,
                    const BlockProgress& progress = nullptr) {
  // A zero-filled buffer of size bytes that read_region fills in.
  Region region{address, std::vector<uint8_t>(size)};
  if (std::optional<BlockFailure> failed = read_region(bootloader, memory, region, progress))
    return unreadable(*failed, memory == Memory::kFlash ? "the flash" : "the EEPROM");
  return region;
}

// The image at the start of bytes, as they hold it.
StoredImage image_in(std::span<const uint8_t> bytes) {
  Result<size_t> length = image_length(bytes);
  if (!length) {
    // The length is unknown here, so every byte given is kept.
    Error damage("the stored configuration is damaged: " + length.error().located());
    return StoredImage{{bytes.begin(), bytes.end()}, std::move(damage)};
  }
  return StoredImage{{bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(*length)}, std::nullopt};
}

// Reads the half-open range from..to, one request per byte, and stops at the first failure.
UsbResult<std::vector<uint8_t>> read_bytewise(Bootloader& bootloader, size_t from, size_t to) {
  std::vector<uint8_t> bytes;
  for (size_t at = from; at < to; ++at) {
    UsbResult<uint8_t> byte = bootloader.read_eeprom_byte(static_cast<uint16_t>(at));
    if (!byte) return byte.error();
    bytes.push_back(*byte);
  }
  return bytes;
}

// The image one EEPROM byte per request, as far as it reaches: all of the
// EEPROM where it is damaged.
Result<StoredImage> read_image_bytewise(Bootloader& bootloader) {
  std::vector<uint8_t> bytes;
  while (true) {
    // Grows by 64 bytes each round, reading 0..63, then 64..127, and so on, until image_in finds a
    // complete image or the whole EEPROM has been read.
    const size_t to = std::min(bytes.size() + kByteReadStep, static_cast<size_t>(kEepromBytes));
    UsbResult<std::vector<uint8_t>> more = read_bytewise(bootloader, bytes.size(), to);
    // The failing chunk's start is reported as the address.
    if (!more) return unreadable({static_cast<uint32_t>(bytes.size()), more.error()}, "the EEPROM");
    bytes.insert(bytes.end(), more->begin(), more->end());
    StoredImage image = image_in(bytes);
    if (!image.damage || bytes.size() == static_cast<size_t>(kEepromBytes)) return image;
  }
}

}  // namespace

Result<std::vector<uint8_t>> read_firmware(Bootloader& bootloader, const BlockProgress& progress) {
  Result<Region> flash = read(bootloader, Memory::kFlash, 0, kFlashEnd, progress);
  if (!flash) return flash.error();
  std::vector<uint8_t>& bytes = flash->bytes;
  // Searching from the end finds the last byte that is not 0xFF. For ...12 FF FF, base() points
  // just past the 12, so both FF bytes are erased. A flash that is entirely 0xFF comes back empty.
  auto programmed_end = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t byte) { return byte != 0xFF; });
  bytes.erase(programmed_end.base(), bytes.end());
  return std::move(bytes);
}

Result<std::vector<uint8_t>> read_font(Bootloader& bootloader) {
  Result<Region> font = read(bootloader, Memory::kFlash, kFontAddress, kFontBytes);
  if (!font) return font.error();
  return std::move(font->bytes);
}

Result<std::optional<StoredImage>> read_configuration(Bootloader& bootloader) {
  Result<Region> eeprom = read(bootloader, Memory::kEeprom, 0, static_cast<size_t>(kEepromBytes));
  if (!eeprom) return eeprom.error();
  if (is_image(eeprom->bytes)) return std::optional(image_in(eeprom->bytes));
  // Reading byte by byte shows whether the paged read was the part that failed.
  UsbResult<std::vector<uint8_t>> magic = read_bytewise(bootloader, 0, kImageMagic.size());
  if (!magic) return unreadable({0, magic.error()}, "the EEPROM");
  if (is_image(*magic)) {
    Result<StoredImage> image = read_image_bytewise(bootloader);
    if (!image) return image.error();
    return std::optional(std::move(*image));
  }
  // A bootloader built without paged EEPROM access reads flash instead,
  // and one without byte access reads every byte as 0.
  Result<Region> flash = read(bootloader, Memory::kFlash, 0, kMaxRequestBytes);
  if (!flash) return flash.error();
  // A paged EEPROM read that matches flash means the paged request reads flash instead. Byte reads
  // that return only zeros mean byte access is missing too.
  const bool paged_reads_flash = std::ranges::equal(flash->bytes, std::span(eeprom->bytes).first(kMaxRequestBytes));
  const bool bytes_read_zero = std::ranges::all_of(*magic, [](uint8_t byte) { return byte == 0; });
  if (paged_reads_flash && bytes_read_zero) {
    return Error("the bootloader cannot read its EEPROM (it was built without EEPROM access), so the stored "
                 "configuration cannot be read");
  }
  // Both ways of reading work, so no configuration is stored.
  return std::optional<StoredImage>();
}

}  // namespace vl
