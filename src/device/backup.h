// What only the device held, kept in a file before a command changes it:
// the firmware before update, the font before font-update, the stored
// configuration the first time configure stores to a device.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace vl {

// Of each kind for each device, the first file ever kept (what the device
// held when the tool first met it) stays, and this many of the most recent.
inline constexpr size_t kRecentKept = 9;

// "A1B2-2026-12-13T113500-firmware.bin": who (the device's serial number
// or its place, with every character that a file name may not hold made
// '_'), the time in UTC and the kind.
std::string kept_name(std::string_view who, std::time_t when, std::string_view kind, std::string_view extension);

struct Kept {
  std::string path;
  // Older files of the same kind for the same device, removed to keep the
  // first and the most recent.
  std::vector<std::string> removed;
  // Those that could not be removed.
  std::vector<Warning> unremoved;
};

// Writes bytes to a new file in directory (made where it is missing, and
// refused where it is a symbolic link) under kept_name() for `when`. An
// existing file is never replaced: a name in use, or one kept before in
// that second, is numbered on ("-2", "-3") after the last. Then removes
// what is more than the first and the kRecentKept most recent of that kind
// for that device.
Result<Kept> keep(const std::string& directory, std::string_view who, std::string_view kind,
                  std::string_view extension, std::span<const uint8_t> bytes, std::time_t when);

// Whether directory holds a kept file of that kind for that device.
bool is_kept(const std::string& directory, std::string_view who, std::string_view kind);

}  // namespace vl
