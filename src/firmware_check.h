// Files that are plainly no firmware, caught before update sends anything:
// installing one would leave the device without its application.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diagnostic.h"

namespace vl {

// Refuses a file the tool reads as a configuration image, and a .bin file of
// exactly a font's size, naming the command the file is meant for.
Failure not_firmware(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace vl
