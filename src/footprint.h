// What a configuration costs in the device's SRAM, by fixed costs per record.
#pragma once

#include <cstdint>
#include <string>

#include "config.h"

namespace vl {

inline constexpr int kSramBytes = 16384;
inline constexpr int kEepromBytes = 4096;

uint16_t Command_get_footprint(const Command& command);
uint16_t CommandList_get_sparse_footprint(const CommandList& list);
uint16_t CommandList_get_footprint(const CommandList& list);
int Control_get_footprint(const Control& control);
uint16_t Sample_get_footprint(const Sample& sample);
int Screen_get_footprint(const Screen& screen);
uint16_t Config_get_footprint(const Config& config);

// The two report lines: SRAM from the model, EEPROM from the size of the
// image written in this run (0 when none was written).
std::string footprint(const Config& config, size_t image_size);

}  // namespace vl
