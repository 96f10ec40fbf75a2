/*
 * Reckons the SRAM a configuration needs on the device as a sum of fixed costs per record, and
 * pairs it with the image size as EEPROM use. footprint(Config) adds a base cost, each pooled
 * text, each control, and each screen. A screen's cost covers its samples, its own command list, a
 * reference per control driving it, and one row buffer per row any of its commands names. Sample
 * lists are charged through sparse_footprint: headers and references only, not command bytes.
 * memory_report prints both figures against kSramBytes and kEepromBytes; capacity_problems says
 * which one is exceeded.
 */
#include "config/footprint.h"

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "config/chip.h"

namespace vl {

namespace {

// A record's slot in a list: the device keeps a 2-byte reference per entry.
constexpr size_t kReferenceBytes = 2;
// Fixed bytes per record of each kind, added by the footprint functions below.
constexpr size_t kCommandBytes = 7;
constexpr size_t kListBytes = 1;
constexpr size_t kControlBytes = 5;
constexpr size_t kSampleBytes = 2;
constexpr size_t kScreenBytes = 65;
constexpr size_t kConfigBytes = 829;
// A pooled text is kept with its terminating NUL.
constexpr size_t kTextEndBytes = 1;

// The rows of a screen that hold a row buffer: every row a command of the
// screen names, clear as well as write.
std::bitset<kNumRows> rows_used(const Screen& screen) {
  // A bitset, so a row named several times, whether by the screen or by its samples, takes one
  // buffer; a row at or past kNumRows makes set throw std::out_of_range.
  std::bitset<kNumRows> rows;
  auto add = [&rows](const ScreenCommandList& list) {
    for (const ScreenCommand& command : list.commands) rows.set(command.row);
  };
  add(screen.commands);
  for (const Sample& sample : screen.samples) {
    for (const ScreenCommandList& list : sample.command_lists) add(list);
  }
  return rows;
}

// A figure right-aligned in five columns, as the report's lines show it.
std::string column(long long figure) {
  std::string text = std::to_string(figure);
  // Pads to five columns but never cuts a figure: 99525 fills them and -83141 takes six.
  return std::string(text.size() < 5 ? 5 - text.size() : 0, ' ') + text;
}

std::string report_line(std::string_view memory, size_t used, int capacity) {
  // Signed, so capacity - figure can go negative: 17000 used of 16384 gives -616.
  long long figure = static_cast<long long>(used);
  return std::string(memory) + ":\t" + column(figure) + " of " + column(capacity) + " bytes used (" +
         column(capacity - figure) + " bytes free)\n";
}

}  // namespace

size_t footprint(const ScreenCommand&) { return kCommandBytes; }

// One header byte plus a reference per command: three commands give 7.
size_t sparse_footprint(const ScreenCommandList& list) { return kListBytes + kReferenceBytes * list.commands.size(); }

size_t footprint(const ScreenCommandList& list) {
  size_t bytes = sparse_footprint(list);
  // Adds the commands' own 7 bytes each, so three commands give 1 + 27.
  for (const ScreenCommand& command : list.commands) bytes += footprint(command);
  return bytes;
}

size_t footprint(const Control& control) { return kControlBytes + control.screens.size(); }

size_t footprint(const Sample& sample) {
  // kSampleBytes plus a reference per pin and per list, then each list's header and references;
  // the commands those lists name are not charged here.
  size_t bytes = kSampleBytes + kReferenceBytes * (sample.pins.size() + sample.command_lists.size());
  for (const ScreenCommandList& list : sample.command_lists) bytes += sparse_footprint(list);
  return bytes;
}

size_t footprint(const Screen& screen, size_t drivers) {
  size_t bytes = kScreenBytes;
  // Each sample also takes a reference in the screen.
  for (const Sample& sample : screen.samples) bytes += kReferenceBytes + footprint(sample);
  bytes += kReferenceBytes * drivers;
  bytes += footprint(screen.commands);
  bytes += kRowBytes * rows_used(screen).count();
  return bytes;
}

size_t footprint(const Config& config) {
  size_t bytes = kConfigBytes;
  for (const std::string& text : config.strings) bytes += kReferenceBytes + text.size() + kTextEndBytes;
  // A control that names a screen twice drives it twice.
  std::vector<size_t> drivers(config.screens.size());
  for (const Control& control : config.controls) {
    bytes += kReferenceBytes + footprint(control);
    for (uint8_t screen : control.screens) ++drivers.at(screen);
  }
  for (size_t s = 0; s < config.screens.size(); ++s) {
    // Each screen also takes a reference at the configuration level, charged with its count of
    // drivers.
    bytes += kReferenceBytes + footprint(config.screens[s], drivers[s]);
  }
  return bytes;
}

MemoryUse memory_use(const Config& config, size_t image_size) { return {footprint(config), image_size}; }

std::string memory_report(const MemoryUse& use) {
  return report_line("SRAM", use.sram, kSramBytes) + report_line("EEPROM", use.eeprom, kEepromBytes);
}

std::vector<Diagnostic> capacity_problems(const MemoryUse& use) {
  std::vector<Diagnostic> problems;
  // Only strictly greater figures are problems, so a configuration exactly filling a memory fits.
  if (use.sram > static_cast<size_t>(kSramBytes)) {
    problems.emplace_back("the configuration needs " + std::to_string(use.sram) + " bytes of SRAM; the device has " +
                          std::to_string(kSramBytes));
  }
  if (use.eeprom > static_cast<size_t>(kEepromBytes)) {
    problems.emplace_back("configuration image of " + std::to_string(use.eeprom) +
                          " bytes does not fit the device's " + std::to_string(kEepromBytes) + " bytes of EEPROM");
  }
  return problems;
}

}  // namespace vl
