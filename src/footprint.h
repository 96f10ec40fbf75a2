// What a configuration costs in the device's memories: SRAM by fixed costs
// per record, EEPROM by the size of its image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config.h"

namespace vl {

inline constexpr int kSramBytes = 16384;
// The EEPROM holds the configuration image.
inline constexpr int kEepromBytes = 4096;

// Bytes of SRAM each record takes. Totals wrap at 16 bits, as the device's
// own sums do.
uint16_t footprint(const Command& command);
uint16_t footprint(const CommandList& list);
// A list that only refers to its commands, which live elsewhere.
uint16_t sparse_footprint(const CommandList& list);
int footprint(const Control& control);
uint16_t footprint(const Sample& sample);
// A screen also pays a reference for every control that drives it.
int footprint(const Screen& screen, size_t drivers);
uint16_t footprint(const Config& config);
// The whole configuration's SRAM, without the wrap: what decides whether it
// fits the device.
size_t sram_bytes(const Config& config);

// The two report lines: SRAM from the model, EEPROM from the size of the
// image written in this run (0 when none was written).
std::string memory_report(const Config& config, size_t image_size);

}  // namespace vl
