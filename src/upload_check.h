// Files that plainly hold something other than what an upload takes, caught
// before anything is sent: installing one would leave the device without its
// application or with a garbled font.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diagnostic.h"

namespace vl {

// Refuses a file the tool reads as a configuration image, and a .bin file of
// exactly a font's size, naming the command the file is meant for.
Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes);

// Refuses a configuration image, Intel HEX firmware, and a file as long as a
// C64 character set or longer, which preview takes as one and which holds far
// more than a font.
Failure not_a_font(const std::string& name, std::span<const uint8_t> bytes);

// Refuses, where a configuration belongs, what is plainly firmware: a file
// that begins as Intel HEX does, and one of binary bytes that is no
// configuration image. Each names update; "-" is standard input.
Failure not_a_configuration(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace vl
