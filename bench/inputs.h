// Inputs for the benchmarks, made the same way every time, so that figures
// from different runs and machines describe the same work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::bench {

// Configuration text of the given number of screens (1 to 255). Each screen
// writes a title and samples three pins with a text for each of their eight
// states, as a status display would; row names come from symbols. Texts
// repeat only once the pool's 255 entries are used up.
std::string configuration_text(int screens);

// The configuration text with the most screens whose image still fits the
// device's EEPROM.
std::string largest_fitting_configuration();

// Bytes that look like machine code to no compressor: a fixed pseudo-random
// sequence.
std::vector<uint8_t> noise(size_t size, uint32_t seed);

// size bytes of noise as Intel HEX from address 0, as write_hex writes it:
// records of 16 data bytes, an extended linear address record at each
// 64 KiB, the end-of-file record.
std::string intel_hex(size_t size);

// A plain pass over bytes: the floor that every hot path is measured
// against. Counting line ends reads every byte once and keeps nothing.
size_t count_newlines(const void* bytes, size_t size);

}  // namespace vl::bench
