// The in-memory configuration: what the device shows, on which pins, and the
// texts it writes. Every count mirrors an 8-bit field of the device, so no
// list may hold more than kMaxEntries entries; the parser and the image reader
// refuse input beyond the limits before it reaches the model.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
enum Port : uint8_t { A = 0, B = 1, C = 2, D = 3 };

// One input pin: the port register and bit that carry it on the device.
struct Pin {
  Port port;
  uint8_t pos;
};

// Pin number n of the text and of the image is entry n.
extern const std::array<Pin, kNumPins> kPins;

struct Command {
  uint8_t action = 0;
  uint8_t row = 0;
  uint8_t col = 0;
  uint16_t len = 0;
  std::optional<uint8_t> string;  // index into Config::strings
  int line = 0;  // the line of the text it was read from; 0 from an image
};

struct CommandList {
  std::vector<Command> commands;
};

// Pins sampled together; command_lists[v] holds the commands for pin state v.
struct Sample {
  std::vector<uint8_t> pins;
  std::vector<CommandList> command_lists;
};

struct Control {
  uint8_t pin = 0;
  uint8_t mode = kManual;
  std::vector<uint8_t> screens;  // indices into Config::screens
};

struct Screen {
  uint8_t mode = kManual;
  CommandList commands;  // the screen's own commands, which depend on no pin
  std::vector<Sample> samples;
  // Derived state, rebuilt by Config_assign_controls_to_screens and
  // Config_allocate_rows: the controls that drive this screen (indices into
  // Config::controls) and the rows that hold a row buffer on the device.
  std::vector<uint8_t> controls;
  std::bitset<kNumRows> rows;
};

struct Config {
  uint8_t timeout = kDefaultTimeout;
  std::vector<std::string> strings;  // the string pool
  std::vector<Control> controls;
  std::vector<Screen> screens;
};

// A sample over the given pins with its 2^n empty command lists.
Sample Sample_new(std::vector<uint8_t> pins);

// Appends a copy of text to the pool, also when an equal text is there, and
// returns its index. The pool must hold fewer than kMaxEntries texts.
uint8_t Config_add_string(Config& config, std::string_view text);
// Position of the first pooled text equal to text.
std::optional<uint8_t> Config_has_string(const Config& config, std::string_view text);
// Refers command to pooled text index (which must exist) and takes its length.
void Command_set_string(Command& command, const Config& config, uint8_t index);

using CommandVisitor = std::function<void(Screen&, Command&)>;
// Screens in order; per screen its own commands, then each sample's lists.
void Config_each_command(Config& config, const CommandVisitor& visit);

// Marks the row of every command, clear as well as write. Rows must be
// below kNumRows.
void Config_allocate_rows(Config& config);
// Lists every control with each screen it names; screen indices must be
// valid. Returns the index of the first screen that would be driven by more
// than kMaxEntries controls, or nothing when all fit.
std::optional<size_t> Config_assign_controls_to_screens(Config& config);

// The screen the device shows when it holds no user configuration: appended
// with its four texts; timeout and controls stay as they were.
void Config_install_fallback(Config& config);

}  // namespace vl
