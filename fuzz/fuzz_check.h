// What the fuzz targets share: a check that holds in release builds too, so
// that a broken property stops the fuzzer with the input that broke it, and
// the limits every finished parse or read must leave the model in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "config/config.h"
#include "base/diagnostic.h"

namespace vl::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

#define VL_FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::vl::fuzz::fail(#condition, __FILE__, __LINE__))

// A message the command layer can print as one line: not empty, without a
// prefix or a line feed of its own.
inline void check_message(const Diagnostic& diagnostic) {
  VL_FUZZ_CHECK(!diagnostic.message.empty());
  VL_FUZZ_CHECK(diagnostic.message.find('\n') == std::string::npos);
  VL_FUZZ_CHECK(!diagnostic.message.starts_with("error: "));
}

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
  auto check_list = [&](const ScreenCommandList& list) {
    VL_FUZZ_CHECK(list.commands.size() <= kMaxEntries);
    for (const ScreenCommand& command : list.commands) {
      VL_FUZZ_CHECK(command.row < kNumRows);
      VL_FUZZ_CHECK(command.len <= 255);
      if (command.string) VL_FUZZ_CHECK(*command.string < config.strings.size());
    }
  };
  for (const Control& control : config.controls) {
    VL_FUZZ_CHECK(control.pin < kNumPins);
    VL_FUZZ_CHECK(control.screens.size() <= kMaxEntries);
    for (uint8_t screen : control.screens) VL_FUZZ_CHECK(screen < config.screens.size());
  }
  for (const Screen& screen : config.screens) {
    check_list(screen.commands);
    VL_FUZZ_CHECK(screen.samples.size() <= kMaxEntries);
    for (const Sample& sample : screen.samples) {
      VL_FUZZ_CHECK(sample.pins.size() <= kMaxSamplePins);
      VL_FUZZ_CHECK(sample.command_lists.size() == size_t{1} << sample.pins.size());
      for (uint8_t pin : sample.pins) VL_FUZZ_CHECK(pin < kNumPins);
      for (const ScreenCommandList& list : sample.command_lists) check_list(list);
    }
  }
}

}  // namespace vl::fuzz
