#include "footprint.h"

#include <cstdio>

namespace vl {

namespace {

// A record's slot in a list: the device keeps a 2-byte reference per entry.
constexpr int kReferenceBytes = 2;
constexpr int kScreenBytes = 65;
constexpr int kConfigBytes = 829;

}  // namespace

uint16_t Command_get_footprint(const Command&) { return 7; }

uint16_t CommandList_get_sparse_footprint(const CommandList& list) {
  return static_cast<uint16_t>(1 + kReferenceBytes * list.commands.size());
}

uint16_t CommandList_get_footprint(const CommandList& list) {
  int bytes = CommandList_get_sparse_footprint(list);
  for (const Command& command : list.commands) bytes += Command_get_footprint(command);
  return static_cast<uint16_t>(bytes);
}

int Control_get_footprint(const Control& control) {
  return 5 + static_cast<int>(control.screens.size());
}

uint16_t Sample_get_footprint(const Sample& sample) {
  size_t bytes = 2 + kReferenceBytes * (sample.pins.size() + sample.command_lists.size());
  for (const CommandList& list : sample.command_lists) {
    bytes += CommandList_get_sparse_footprint(list);
  }
  return static_cast<uint16_t>(bytes);
}

int Screen_get_footprint(const Screen& screen) {
  int bytes = kScreenBytes;
  for (const Sample& sample : screen.samples) {
    bytes += kReferenceBytes + Sample_get_footprint(sample);
  }
  bytes += kReferenceBytes * static_cast<int>(screen.controls.size());
  bytes += CommandList_get_footprint(screen.commands);
  bytes += kRowBytes * static_cast<int>(screen.rows.count());
  return bytes;
}

uint16_t Config_get_footprint(const Config& config) {
  size_t bytes = kConfigBytes;
  for (const std::string& text : config.strings) bytes += kReferenceBytes + text.size() + 1;
  for (const Control& control : config.controls) {
    bytes += kReferenceBytes + Control_get_footprint(control);
  }
  for (const Screen& screen : config.screens) {
    bytes += kReferenceBytes + Screen_get_footprint(screen);
  }
  return static_cast<uint16_t>(bytes);
}

std::string footprint(const Config& config, size_t image_size) {
  int sram = Config_get_footprint(config);
  // The parser's limits keep any image far below the range of long.
  long eeprom = static_cast<long>(image_size);
  char report[160];
  std::snprintf(report, sizeof report,
                "SRAM:\t%5d of 16384 bytes used (%5d bytes free)\n"
                "EEPROM:\t%5ld of  4096 bytes used (%5ld bytes free)\n",
                sram, kSramBytes - sram, eeprom, kEepromBytes - eeprom);
  return report;
}

}  // namespace vl
