// What the fuzz targets share: a check that holds in release builds too, so
// that a broken property stops the fuzzer with the input that broke it, and
// the limits every finished parse or read must leave the model in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "config.h"

namespace vl::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

#define VL_FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::vl::fuzz::fail(#condition, __FILE__, __LINE__))

inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Each limit guards a one-byte field of the image or an index the writer,
// the printer or the device uses.
inline void check_limits(const Config& config) {
  VL_FUZZ_CHECK(config.strings.size() <= kMaxEntries);
  VL_FUZZ_CHECK(config.controls.size() <= kMaxEntries);
  VL_FUZZ_CHECK(config.screens.size() <= kMaxEntries);
  for (const std::string& text : config.strings) VL_FUZZ_CHECK(text.size() <= 255);
  auto check_list = [&](const CommandList& list) {
    VL_FUZZ_CHECK(list.commands.size() <= kMaxEntries);
    for (const Command& command : list.commands) {
      VL_FUZZ_CHECK(command.row < kNumRows);
      VL_FUZZ_CHECK(command.len <= 255);
      if (command.string) VL_FUZZ_CHECK(*command.string < config.strings.size());
    }
  };
  // Derived state: each screen lists the controls that name it, in order.
  std::vector<std::vector<uint8_t>> drivers(config.screens.size());
  for (size_t c = 0; c < config.controls.size(); ++c) {
    const Control& control = config.controls[c];
    VL_FUZZ_CHECK(control.pin < kNumPins);
    VL_FUZZ_CHECK(control.screens.size() <= kMaxEntries);
    for (uint8_t screen : control.screens) {
      VL_FUZZ_CHECK(screen < config.screens.size());
      drivers[screen].push_back(static_cast<uint8_t>(c));
    }
  }
  for (size_t s = 0; s < config.screens.size(); ++s) VL_FUZZ_CHECK(config.screens[s].controls == drivers[s]);
  for (const Screen& screen : config.screens) {
    // Derived state: a row buffer for exactly the rows the commands name.
    std::bitset<kNumRows> rows;
    auto add_rows = [&rows](const CommandList& list) {
      for (const Command& command : list.commands) rows.set(command.row % kNumRows);
    };
    add_rows(screen.commands);
    for (const Sample& sample : screen.samples) {
      for (const CommandList& list : sample.command_lists) add_rows(list);
    }
    VL_FUZZ_CHECK(screen.rows == rows);
    check_list(screen.commands);
    VL_FUZZ_CHECK(screen.samples.size() <= kMaxEntries);
    VL_FUZZ_CHECK(screen.controls.size() <= kMaxEntries);
    for (const Sample& sample : screen.samples) {
      VL_FUZZ_CHECK(sample.pins.size() <= kMaxSamplePins);
      VL_FUZZ_CHECK(sample.command_lists.size() == size_t{1} << sample.pins.size());
      for (uint8_t pin : sample.pins) VL_FUZZ_CHECK(pin < kNumPins);
      for (const CommandList& list : sample.command_lists) check_list(list);
    }
  }
}

}  // namespace vl::fuzz
