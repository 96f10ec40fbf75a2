// The device's font: the 96 glyphs of the character codes 32 to 127, eight
// bytes each, top row first, made from a C64 character set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/diagnostic.h"

namespace vl {

inline constexpr size_t kGlyphBytes = 8;
inline constexpr size_t kFontBytes = 768;
// The conversion uses the first 64 glyphs of the first set (2048 bytes) and
// the first 32 of the second.
inline constexpr size_t kCharsetBytes = 2304;

// A C64 program file (.prg) begins with the two-byte address to load it
// at, so a whole character set of 4096 bytes comes as a file of 4098.
inline constexpr size_t kLoadAddressBytes = 2;
inline constexpr size_t kLoadedCharsetBytes = 4096 + kLoadAddressBytes;

using Font = std::array<uint8_t, kFontBytes>;

// Whether a file holds a whole character set after a load address.
bool has_load_address(std::span<const uint8_t> file);

// The font of a character set of at least kCharsetBytes bytes; the bytes
// after them are ignored.
Result<Font> font_from_charset(std::span<const uint8_t> charset);

// The font of a device font file, as font-convert writes it and font-update
// installs it: its first kFontBytes bytes, refused when it is shorter.
Result<Font> font_from_file(std::span<const uint8_t> bytes);

}  // namespace vl
