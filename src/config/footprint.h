// What a configuration costs in the device's memories, SRAM by fixed costs
// per record and EEPROM by the size of its image, and whether it fits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.h"
#include "base/diagnostic.h"

namespace vl {


// Bytes of SRAM each record takes.
size_t footprint(const ScreenCommand& command);
size_t footprint(const ScreenCommandList& list);
// A list that only refers to its commands, which live elsewhere.
size_t sparse_footprint(const ScreenCommandList& list);
size_t footprint(const Control& control);
size_t footprint(const Sample& sample);
// A screen also pays a reference for every control that drives it.
size_t footprint(const Screen& screen, size_t drivers);
size_t footprint(const Config& config);

struct MemoryUse {
  size_t sram = 0;
  size_t eeprom = 0;  // the size of the configuration's image
};

MemoryUse memory_use(const Config& config, size_t image_size);

// The two report lines, "SRAM:\t  829 of 16384 bytes used (15555 bytes
// free)" and the same for the EEPROM; a memory overfull shows a negative
// free figure.
std::string memory_report(const MemoryUse& use);

// What the device has no room for; empty when the configuration fits.
std::vector<Diagnostic> capacity_problems(const MemoryUse& use);

}  // namespace vl
