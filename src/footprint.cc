#include "footprint.h"

#include <bitset>
#include <cstdio>
#include <vector>

namespace vl {

namespace {

// A record's slot in a list: the device keeps a 2-byte reference per entry.
constexpr int kReferenceBytes = 2;
constexpr int kCommandBytes = 7;
constexpr int kListBytes = 1;
constexpr int kControlBytes = 5;
constexpr int kSampleBytes = 2;
constexpr int kScreenBytes = 65;
constexpr int kConfigBytes = 829;
// A pooled text is kept with its terminating NUL.
constexpr int kTextEndBytes = 1;

// The rows of a screen that hold a row buffer: every row a command of the
// screen names, clear as well as write.
std::bitset<kNumRows> rows_used(const Screen& screen) {
  std::bitset<kNumRows> rows;
  auto add = [&rows](const CommandList& list) {
    for (const Command& command : list.commands) rows.set(command.row);
  };
  add(screen.commands);
  for (const Sample& sample : screen.samples) {
    for (const CommandList& list : sample.command_lists) add(list);
  }
  return rows;
}

}  // namespace

uint16_t footprint(const Command&) { return kCommandBytes; }

uint16_t sparse_footprint(const CommandList& list) {
  return static_cast<uint16_t>(kListBytes + kReferenceBytes * list.commands.size());
}

uint16_t footprint(const CommandList& list) {
  int bytes = sparse_footprint(list);
  for (const Command& command : list.commands) bytes += footprint(command);
  return static_cast<uint16_t>(bytes);
}

int footprint(const Control& control) { return kControlBytes + static_cast<int>(control.screens.size()); }

uint16_t footprint(const Sample& sample) {
  size_t bytes = kSampleBytes + kReferenceBytes * (sample.pins.size() + sample.command_lists.size());
  for (const CommandList& list : sample.command_lists) bytes += sparse_footprint(list);
  return static_cast<uint16_t>(bytes);
}

int footprint(const Screen& screen, size_t drivers) {
  int bytes = kScreenBytes;
  for (const Sample& sample : screen.samples) bytes += kReferenceBytes + footprint(sample);
  bytes += kReferenceBytes * static_cast<int>(drivers);
  bytes += footprint(screen.commands);
  bytes += kRowBytes * static_cast<int>(rows_used(screen).count());
  return bytes;
}

size_t sram_bytes(const Config& config) {
  size_t bytes = kConfigBytes;
  for (const std::string& text : config.strings) bytes += kReferenceBytes + text.size() + kTextEndBytes;
  // A control that names a screen twice drives it twice.
  std::vector<size_t> drivers(config.screens.size());
  for (const Control& control : config.controls) {
    bytes += kReferenceBytes + footprint(control);
    for (uint8_t screen : control.screens) ++drivers.at(screen);
  }
  for (size_t s = 0; s < config.screens.size(); ++s) {
    bytes += kReferenceBytes + footprint(config.screens[s], drivers[s]);
  }
  return bytes;
}

uint16_t footprint(const Config& config) { return static_cast<uint16_t>(sram_bytes(config)); }

std::string memory_report(const Config& config, size_t image_size) {
  int sram = footprint(config);
  // The parser's limits keep any image far below the range of long.
  long eeprom = static_cast<long>(image_size);
  char report[160];
  std::snprintf(report, sizeof report,
                "SRAM:\t%5d of %5d bytes used (%5d bytes free)\n"
                "EEPROM:\t%5ld of %5d bytes used (%5ld bytes free)\n",
                sram, kSramBytes, kSramBytes - sram, eeprom, kEepromBytes, kEepromBytes - eeprom);
  return report;
}

}  // namespace vl
