// Any bytes through both directions of convert: an image becomes text, text
// becomes an image, and the output read or parsed again gives the same
// configuration. What must survive is what the device shows: the model with
// texts compared by content. The language loses, by design, what it has no
// way to write: commands of an unknown action, modes outside 1 to 3 (read
// back as manual), texts of spaces only (read back as clears), the text of a
// clear, and the pool's order. Texts holding a line feed or "#" cannot be
// quoted at all; a configuration that holds one is only printed.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "config/image.h"
#include "config/parser.h"
#include "config/printer.h"

namespace vl::fuzz {
namespace {

struct ShownCommand {
  uint8_t action;
  uint8_t row;
  uint8_t col;
  uint16_t len;
  std::optional<std::string> text;
  bool operator==(const ShownCommand&) const = default;
};
using ShownList = std::vector<ShownCommand>;
struct ShownSample {
  std::vector<uint8_t> pins;
  std::vector<ShownList> lists;
  bool operator==(const ShownSample&) const = default;
};
struct ShownScreen {
  uint8_t mode;
  ShownList commands;
  std::vector<ShownSample> samples;
  bool operator==(const ShownScreen&) const = default;
};
struct ShownControl {
  uint8_t pin;
  uint8_t mode;
  std::vector<uint8_t> screens;
  bool operator==(const ShownControl&) const = default;
};
struct Shown {
  uint8_t timeout;
  std::vector<ShownControl> controls;
  std::vector<ShownScreen> screens;
  bool operator==(const Shown&) const = default;
};

uint8_t shown_mode(uint8_t mode) { return mode >= kManual && mode <= kAlways ? mode : uint8_t{kManual}; }

ShownList shown(const Config& config, const ScreenCommandList& list) {
  ShownList commands;
  for (const ScreenCommand& command : list.commands) {
    if (command.action != kWrite && command.action != kClear) continue;
    ShownCommand c{command.action, command.row, command.col, command.len, std::nullopt};
    if (command.action == kWrite && command.string) {
      const std::string& text = config.strings.at(*command.string);
      if (is_blank(text)) {
        c.action = kClear;
      } else {
        c.text = text;
      }
    }
    commands.push_back(c);
  }
  return commands;
}

Shown shown(const Config& config) {
  Shown result{config.timeout, {}, {}};
  for (const Control& control : config.controls) {
    result.controls.push_back({control.pin, shown_mode(control.mode), control.screens});
  }
  for (const Screen& screen : config.screens) {
    ShownScreen s{shown_mode(screen.mode), shown(config, screen.commands), {}};
    for (const Sample& sample : screen.samples) {
      ShownSample t{sample.pins, {}};
      for (const ScreenCommandList& list : sample.command_lists) t.lists.push_back(shown(config, list));
      s.samples.push_back(t);
    }
    result.screens.push_back(s);
  }
  return result;
}

bool quotable(const Config& config) {
  for (const std::string& text : config.strings) {
    if (text.find_first_of("\n#") != std::string::npos) return false;
  }
  return true;
}

// The text that convert writes for config must parse to what config shows.
void check_text_round_trip(const Config& config) {
  std::string text = print_config(config);
  if (!quotable(config)) return;
  Result<Config> parsed = parse_config(text);
  if (!parsed) {
    std::fprintf(stderr, "printed text refused: %s\n%s", parsed.error().located().c_str(), text.c_str());
    VL_FUZZ_CHECK(false);
  }
  check_limits(*parsed);
  VL_FUZZ_CHECK(shown(*parsed) == shown(config));
}

// The image that convert writes for config must read back to the same
// configuration and the same pool.
void check_image_round_trip(const Config& config) {
  Result<Config> read = read_image(write_image(config));
  VL_FUZZ_CHECK(read);
  check_limits(*read);
  VL_FUZZ_CHECK(read->strings == config.strings);
  VL_FUZZ_CHECK(shown(*read) == shown(config));
  check_text_round_trip(*read);
}

}  // namespace
}  // namespace vl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  std::span<const uint8_t> input(data, size);
  if (is_image(input)) {
    Result<Config> config = read_image(input);
    if (!config) return 0;
    fuzz::check_limits(*config);
    fuzz::check_text_round_trip(*config);
  } else if (Result<Config> config = parse_config(fuzz::as_text(input))) {
    fuzz::check_limits(*config);
    fuzz::check_image_round_trip(*config);
  }
  return 0;
}
