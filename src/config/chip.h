// The device's ATmega1284P as this tool sees it: the sizes of its memories
// and the places that firmware, font and configuration take in them.
#pragma once

#include <cstdint>

namespace vl {

inline constexpr int kSramBytes = 16384;
// The EEPROM holds the configuration image.
inline constexpr int kEepromBytes = 4096;
// The chip's flash pages; pages of 64 or 128 bytes would divide them too.
inline constexpr uint32_t kFlashPageBytes = 256;
// A request carries 16 address bits: the flash an upload can reach.
inline constexpr uint32_t kFlashEnd = 0x10000;
// Fonts live in the flash from here on, kFontBytes of them.
inline constexpr uint32_t kFontAddress = 0x4000;

}  // namespace vl
