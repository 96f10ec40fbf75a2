// What only the device held, kept before a command changes it: the stored
// configuration before the first store to a device, the firmware before
// update, the font before font-update. Where it goes is up to the Backups:
// files in the state directory for the tool (backup_files.h), the browser's
// storage for the page.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "device/device.h"
#include "device/transfer.h"

namespace vl {

enum class Held { kConfig, kFirmware, kFont };
// "config", "firmware", "font": the word save takes and kept files carry.
inline constexpr const char* kHeldWords[] = {"config", "firmware", "font"};
inline constexpr const char* kHeldNames[] = {"configuration", "firmware", "font"};

// Of each kind for each device, the first kept (what the device held when
// the tool first met it) stays, and this many of the most recent.
inline constexpr size_t kRecentBackups = 9;

// "A1B2-2026-12-13T113500-firmware.bin": who (the device's serial number
// or its place, with every character that a file name may not hold made
// '_'), the time in UTC and the kind.
std::string backup_name(std::string_view who, std::time_t when, std::string_view kind, std::string_view extension);
// who as backup_name() writes it.
std::string file_word(std::string_view who);
// "2026-12-13T113500", in UTC.
std::string time_word(std::time_t when);

struct Backup {
  std::string path;
  // Older ones of the same kind for the same device, removed to keep the
  // first and the most recent.
  std::vector<std::string> removed;
  // Those that could not be removed.
  std::vector<Warning> unremoved;
};

class Backups {
 public:
  virtual ~Backups() = default;
  // Whether anything of that kind was kept for that device.
  virtual bool has_backup(std::string_view who, std::string_view kind) = 0;
  virtual Result<Backup> back_up(std::string_view who, std::string_view kind, std::string_view extension,
                                 std::span<const uint8_t> bytes) = 0;
};

// The error of a step that keeps, with how to go on without keeping.
Error without_backup(Error error);

// A damaged image, kept or saved all the same.
Warning as_held(const Error& damage, size_t size, const std::string& done);

// The stored configuration, its bytes as the EEPROM holds it: damaged or
// not, it is what a later store could not bring back.
Failure back_up_stored_configuration(Backups& backups, Bootloader& bootloader, const Attached& device);

// What the pages about to be written hold, 0xFF included, as the file that
// writes back exactly those pages.
Failure back_up_pages(Backups& backups, const Attached& device, Held kind, const Region& held, bool found_in_bootloader);

}  // namespace vl
