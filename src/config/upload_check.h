// Files that plainly hold something other than what an upload takes, caught
// before anything is sent: installing one would leave the device without its
// application or with a garbled font. The checks look at what a file is (the
// image's magic, text, Intel HEX records), not at whether it reads as one,
// so that a damaged file is refused as well as a whole one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/diagnostic.h"

namespace vl {

// Refuses a configuration image; and in a file read as raw binary (any name
// but .hex), lines of text, Intel HEX and the 768 bytes of a font.
Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes);

// Refuses a configuration image, Intel HEX, lines of text, and a file as
// long as a C64 character set or longer, which preview takes as one and
// which holds far more than a font.
Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes);

// Refuses, where a configuration belongs, what is plainly firmware: a file
// that begins as Intel HEX does, and one of binary bytes that is no
// configuration image. Each names update; "-" is standard input.
Failure not_a_configuration(const std::string& name, std::span<const uint8_t> bytes);

// Firmware placed anywhere in the font's pages (0x4000 to 0x42FF) replaces
// the font: said before it is written, since the device draws no text
// without it.
std::optional<Warning> replaces_font(uint32_t address, size_t size);

// A font installed over firmware that reaches past the font's pages (the
// page after them, `after`, holds more than erased bytes) may overwrite a
// part of it. Firmware that ends inside the font's pages cannot be told
// from a font there, and is not seen.
std::optional<Warning> overwrites_firmware(std::span<const uint8_t> after);

}  // namespace vl
