// The configuration image: the compact byte form the device keeps in its
// EEPROM. Every field is one byte; references are byte-sized indices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"

namespace vl {

inline constexpr std::array<uint8_t, 2> kImageMagic = {0x56, 0x4C};  // "VL"
inline constexpr uint8_t kNoString = 255;

// Whether bytes begin with the magic.
bool is_image(std::span<const uint8_t> bytes);

// Every count, length and number is stored in one byte, so config must keep
// the model's limits (the parser and the reader ensure it).
std::vector<uint8_t> write_image(const Config& config);

// The configuration of an image. Bytes after the last screen are ignored.
// Refuses an image without the magic, one that ends early, and one that
// refers outside its lists or beyond the model's limits, naming the
// offending byte.
Result<Config> read_image(std::span<const uint8_t> bytes);

// How many bytes the image at the start of bytes takes, from the magic to
// the end of its last screen; refused as read_image refuses it.
Result<size_t> image_length(std::span<const uint8_t> bytes);

}  // namespace vl
