// What only the device held, kept in a file before a command changes it:
// the firmware before update, the font before font-update, the stored
// configuration the first time configure stores to a device.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"

namespace vl {

// "A1B2-2026-12-13T113500-firmware.bin": who (the device's serial number
// or its place, with every character that a file name may not hold made
// '_'), the time in UTC and the kind.
std::string kept_name(std::string_view who, std::time_t when, std::string_view kind, std::string_view extension);

// Writes bytes to a new file in directory, made where it is missing, under
// kept_name() for now (numbered on where that is taken); its full path.
Result<std::string> keep(const std::string& directory, std::string_view who, std::string_view kind,
                         std::string_view extension, std::span<const uint8_t> bytes);

// Whether directory holds a kept file of that kind for that device.
bool is_kept(const std::string& directory, std::string_view who, std::string_view kind);

}  // namespace vl
