// The configuration image: the compact byte form the device keeps in its
// EEPROM. Every field is one byte; references are byte-sized indices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config.h"

namespace vl {

inline constexpr std::array<uint8_t, 2> CONFIG_MAGIC = {0x56, 0x4C};  // "VL"
inline constexpr uint8_t kNoString = 255;

// Whether bytes begin with the magic.
bool is_image(std::span<const uint8_t> bytes);

std::vector<uint8_t> Config_write(const Config& config);

// Reads an image that begins with the magic into a new config and rebuilds
// its derived state. Refuses an image that ends early or refers outside its
// lists; error then holds the whole message, ending with a line feed.
bool Config_read(Config& config, std::span<const uint8_t> bytes, std::string& error);

}  // namespace vl
