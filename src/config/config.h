// The in-memory configuration: what the device shows, on which pins, and the
// texts it writes. Every count mirrors an 8-bit field of the device, so no
// list may hold more than kMaxEntries entries; the parser and the image reader
// refuse input beyond the limits before it reaches the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

inline constexpr int kNumPins = 24;
inline constexpr int kNumRows = 30;
inline constexpr int kRowBytes = 52;
inline constexpr int kMaxEntries = 255;
inline constexpr int kMaxSamplePins = 7;
inline constexpr uint8_t kDefaultTimeout = 100;

enum Action : uint8_t { kWrite = 1, kClear = 2 };
enum Mode : uint8_t { kManual = 1, kNotify = 2, kAlways = 3 };

// The language's word for each mode.
inline constexpr std::array<std::pair<Mode, std::string_view>, 3> kModeWords = {{
    {kManual, "manual"},
    {kNotify, "notify"},
    {kAlways, "always"},
}};
// Empty for a mode the language has no word for.
std::string_view mode_word(uint8_t mode);

// The device's font holds glyphs for these character codes only.
inline constexpr uint8_t kFirstGlyph = 32;
inline constexpr uint8_t kLastGlyph = 127;
inline constexpr bool has_glyph(uint8_t byte) { return byte >= kFirstGlyph && byte <= kLastGlyph; }

struct ScreenCommand {
  uint8_t action = 0;
  uint8_t row = 0;
  uint8_t col = 0;
  uint16_t len = 0;
  std::optional<uint8_t> string;  // index into Config::strings
  int line = 0;  // the line of the text it was read from; 0 from an image
  int column = 0;  // the column of its keyword on that line
};

struct ScreenCommandList {
  std::vector<ScreenCommand> commands;
};

// Pins sampled together; command_lists[v] holds the commands for pin state v.
struct Sample {
  Sample() : Sample(std::vector<uint8_t>{}) {}
  // Over the given pins, with its 2^n empty command lists.
  explicit Sample(std::vector<uint8_t> sampled);

  std::vector<uint8_t> pins;
  std::vector<ScreenCommandList> command_lists;
};

struct Control {
  uint8_t pin = 0;
  uint8_t mode = kManual;
  std::vector<uint8_t> screens;  // indices into Config::screens
};

struct Screen {
  uint8_t mode = kManual;
  ScreenCommandList commands;  // the screen's own commands, which depend on no pin
  std::vector<Sample> samples;
};

struct Config {
  uint8_t timeout = kDefaultTimeout;
  std::vector<std::string> strings;  // the string pool
  std::vector<Control> controls;
  std::vector<Screen> screens;

  // Appends a copy of text to the pool, also when an equal text is there,
  // and returns its index. The pool must hold fewer than kMaxEntries texts.
  uint8_t add_string(std::string_view text);
  // Refers command to pooled text index (which must exist) and takes its
  // length.
  void set_string(ScreenCommand& command, uint8_t index) const;
};

}  // namespace vl
