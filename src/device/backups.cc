/*
 * Keeps what a device held before a command overwrites it, handing the bytes to a Backups and
 * reporting the outcome. back_up_stored_configuration reads the EEPROM image through the
 * bootloader. back_up_pages takes flash pages already read. Both end in keep_bytes, which also
 * reports older backups removed and those that could not be removed. Failures come back through
 * without_backup, so the error carries the --no-backup hint. Nothing held (no configuration, or
 * pages of only 0xFF) is noted and counts as success.
 */
#include "device/backups.h"

#include <algorithm>
#include <cctype>

#include "base/report.h"
#include "config/chip.h"
#include "config/font.h"
#include "config/intelhex.h"
#include "device/readback.h"

namespace vl {

namespace {

// Keeps bytes as what the device held of that kind, and says where; `about`
// follows the name.
Failure keep_bytes(Backups& backups, const Attached& device, Held kind, std::string_view extension,
                   std::span<const uint8_t> bytes, const std::string& about = "") {
  const int k = static_cast<int>(kind);
  // A device without a serial number is named by its place on the bus, so its backups follow that
  // place.
  Result<Backup> kept = backups.back_up(device.usb.serial.value_or(device.usb.place), kHeldWords[k], extension, bytes);
  if (!kept) return without_backup(kept.error());
  print_note(std::string("kept the device's ") + kHeldNames[k] + " as " + kept->path + about);
  for (const std::string& removed : kept->removed) {
    print_note("removed " + removed + ": of the " + kHeldNames[k] + " kept for this device, the first and the " +
               std::to_string(kRecentBackups) + " most recent stay");
  }
  print_warnings(kept->unremoved);
  return {};
}

// Where the pages hold any of the font's: "; it holds the font's pages
// 0x4000-0x42FF too: ...".
std::string font_within(const Region& pages) {
  // Intersects the pages with the font's range. to is one past the last byte, so the printed range
  // ends at to - 1. Pages wholly before or after the font give from >= to and no text.
  const uint32_t from = std::max(pages.address, kFontAddress);
  const uint32_t to = std::min(pages.end(), kFontAddress + static_cast<uint32_t>(kFontBytes));
  if (from >= to) return "";
  return "; it holds the font's pages " + hex(from, 4) + "-" + hex(to - 1, 4) +
         " too: restoring it puts the font back as it was";
}

}  // namespace

std::string file_word(std::string_view who) {
  std::string word(who);
  // The cast to unsigned char keeps isalnum defined for bytes above 0x7F. "1-4.2" stays as it is,
  // and "usb:A1" becomes "usb_A1".
  std::ranges::replace_if(
      word, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.'; }, '_');
  return word;
}

std::string time_word(std::time_t when) {
  char time[32];
  // gmtime makes the name UTC whatever the local zone. The formatted text is 17 characters, well
  // inside the 32-byte buffer.
  std::strftime(time, sizeof time, "%Y-%m-%dT%H%M%S", std::gmtime(&when));
  return time;
}

std::string backup_name(std::string_view who, std::time_t when, std::string_view kind, std::string_view extension) {
  return file_word(who) + "-" + time_word(when) + "-" + std::string(kind) + std::string(extension);
}

Error without_backup(Error error) {
  // Replaces any hint the error already carried.
  error.hint = "--no-backup goes on without keeping it";
  return error;
}

// Yields, for example, "<damage>; it is kept as the device holds it, all 512 bytes of its EEPROM".
Warning as_held(const Error& damage, size_t size, const std::string& done) {
  return Warning(damage.message + "; it is " + done + " as the device holds it, all " + std::to_string(size) +
                 " bytes of its EEPROM");
}

Failure back_up_stored_configuration(Backups& backups, Bootloader& bootloader, const Attached& device) {
  Result<std::optional<StoredImage>> held = read_configuration(bootloader);
  // A failed read is a failed backup: the error tells how to go on without one.
  if (!held) return without_backup(held.error());
  if (!*held) {
    print_note("the device held no configuration to keep");
    return {};
  }
  // A damaged image is still kept whole, after a warning, since it is all a later store would
  // lose.
  if (const std::optional<Error>& damage = (*held)->damage) {
    print_warning(as_held(*damage, (*held)->bytes.size(), "kept"));
  }
  return keep_bytes(backups, device, Held::kConfig, ".bin", (*held)->bytes);
}

// The font as a font file, firmware as Intel HEX, which says where its
// pages go wherever they lie (a binary would go to 0, and one of three pages
// would be taken for a font).
Failure back_up_pages(Backups& backups, const Attached& device, Held kind, const Region& held, bool found_in_bootloader) {
  // all_of is true on an empty range too, so no bytes at all also counts as nothing held.
  if (std::ranges::all_of(held.bytes, [](uint8_t byte) { return byte == 0xFF; })) {
    print_note(std::string("the device held no ") + kHeldNames[static_cast<int>(kind)] + " to keep");
    return {};
  }
  const std::string unfinished =
      found_in_bootloader ? "; the device was found in its bootloader, so it may hold an unfinished upload" : "";
  // The font is kept as raw bytes, without font_within, since its address is fixed.
  if (kind == Held::kFont) return keep_bytes(backups, device, kind, ".bin", held.bytes, unfinished);
  // Intel HEX records carry the pages' own address, so restoring writes them back where they were
  // read.
  const std::string text = write_hex(held.bytes, held.address);
  return keep_bytes(backups, device, kind, ".hex", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    font_within(held) + unfinished);
}

}  // namespace vl
