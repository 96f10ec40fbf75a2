/*
 * Defines the option table. Each entry gives a long name, a short letter ('\0' for none), the
 * value's name (empty for a flag), the help text and an apply function. The apply function checks
 * the value and either records it in Options or returns the refusal message. Small helpers check
 * bounded whole numbers, SAMPLE=BITS pairs, device names and waits. option_table exposes the table
 * as a span.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "config.h"

namespace vl {

namespace {

using Refusal = std::optional<std::string>;

// A whole word of decimal digits from low to high.
std::optional<int> decimal(std::string_view word, int low, int high) {
  // from_chars accepts a leading '-' but no '+' or spaces. The value counts only if every
  // character was consumed and it lies in [low, high]. For example, "1x" stops early, "-1" falls
  // below a low of 0, and a number too big for int sets error.
  int value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// SAMPLE=BITS, BITS in binary digits as after "when" in the language.
std::optional<WhenChoice> when_choice(std::string_view word) {
  // For "12=1111111": equals is 2, the sample is "12" and the bits are "1111111". With no '=' at
  // all ("0"), the choice is refused.
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::optional<int> sample = decimal(word.substr(0, equals), 0, kMaxEntries - 1);
  std::string_view bits = word.substr(equals + 1);
  if (!sample || bits.empty() || bits.size() > kMaxSamplePins ||
      bits.find_first_not_of("01") != std::string_view::npos) {
    return std::nullopt;
  }
  // Bits are read most significant first: "01" gives 1 and "1111111" gives 127.
  uint8_t list = 0;
  for (char bit : bits) list = static_cast<uint8_t>(list << 1 | (bit - '0'));
  return WhenChoice{static_cast<uint8_t>(*sample), list};
}

// Beyond an hour no device is coming back.
constexpr double kLongestWait = 3600;

// An empty name would quietly mean "whichever device is attached".
Refusal set_device(Options& options, std::string_view value) {
  // The "usb:" prefix is set aside only to check that a name follows it. The stored value keeps
  // the prefix, so "usb:A1" is recorded whole.
  const std::string_view named = value.starts_with("usb:") ? value.substr(4) : value;
  if (named.empty()) return "--device '" + std::string(value) + "': a place on the bus or a serial number is needed";
  options.device = value;
  return std::nullopt;
}

Refusal set_wait(Options& options, std::string_view value) {
  std::string text(value);
  char* end = nullptr;
  // strtod also reads "nan" and "inf", which isfinite refuses. For "5s", end stops at 's' and the
  // value is refused. An empty text reads as 0, which fails the lower bound.
  double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestWait)
    return "--wait '" + text + "': a wait is more than 0 and at most 3600 seconds";
  options.wait_seconds = seconds;
  return std::nullopt;
}

// Every entry leaves commands at its default, so each option concerns every run. Flags ignore the
// value they are given.
constexpr OptionSpec kOptions[] = {
    {"version", 'v', "", "print version information",
     [](Options& options, std::string_view) -> Refusal {
       options.version = true;
       return std::nullopt;
     }},
    {"help", 'h', "", "print this help text",
     [](Options& options, std::string_view) -> Refusal {
       options.help = true;
       return std::nullopt;
     }},
    {"strict", '\0', "", "treat every warning as an error",
     [](Options& options, std::string_view) -> Refusal {
       options.strict = true;
       return std::nullopt;
     }},
    {"screen", '\0', "N", "preview: show screen N (from 0; may be repeated; default all)",
     [](Options& options, std::string_view value) -> Refusal {
       // Repeated --screen options append in order, and duplicates are kept.
       std::optional<int> screen = decimal(value, 0, kMaxEntries - 1);
       if (!screen) return "--screen '" + std::string(value) + "': a screen number is 0 to 254";
       options.screens.push_back(static_cast<uint8_t>(*screen));
       return std::nullopt;
     }},
    {"when", '\0', "SAMPLE=BITS", "preview: sample SAMPLE runs its list for BITS (binary)",
     [](Options& options, std::string_view value) -> Refusal {
       // Each --when adds one choice; nothing here merges two choices for the same sample.
       std::optional<WhenChoice> choice = when_choice(value);
       if (!choice) return "--when '" + std::string(value) + "': expected SAMPLE=BITS, such as 0=01";
       options.when.push_back(*choice);
       return std::nullopt;
     }},
    {"font", '\0', "FONT", "preview: glyphs from a font file or a C64 charset",
     [](Options& options, std::string_view value) -> Refusal {
       if (value.empty()) return std::string("--font: a file name is needed");
       options.font = value;
       return std::nullopt;
     }},
    {"png", '\0', "OUT", "preview: write a PNG picture to OUT (- for stdout)",
     [](Options& options, std::string_view value) -> Refusal {
       if (value.empty()) return std::string("--png: a file name is needed");
       options.png = value;
       return std::nullopt;
     }},
    {"scale", '\0', "K", "preview: pixels per font pixel in the picture (1 to 8, default 2)",
     [](Options& options, std::string_view value) -> Refusal {
       // The upper bound comes from kMaxScale, and the message quotes it, so both change together.
       std::optional<int> scale = decimal(value, 1, kMaxScale);
       if (!scale) return "--scale '" + std::string(value) + "': a scale is 1 to " + std::to_string(kMaxScale);
       options.scale = *scale;
       return std::nullopt;
     }},
    {"html", '\0', "OUT", "preview: write a page to OUT that shows the screens and toggles their pins",
     [](Options& options, std::string_view value) -> Refusal {
       if (value.empty()) return std::string("--html: a file name is needed");
       options.html = value;
       return std::nullopt;
     }},
    {"watch", '\0', "", "preview: draw again whenever the file is saved, until Ctrl-C",
     [](Options& options, std::string_view) -> Refusal {
       options.watch = true;
       return std::nullopt;
     }},
    {"device", 'd', "SPEC", "the device to use: its place on the bus or its serial number (see list)", set_device},
    {"wait", '\0', "SECONDS", "how long to wait for the device to leave or come back (default 9)", set_wait},
    {"no-verify", '\0', "", "do not read an upload back before starting it",
     [](Options& options, std::string_view) -> Refusal {
       options.verify = false;
       return std::nullopt;
     }},
    {"no-backup", '\0', "", "do not keep what the device held before changing it",
     [](Options& options, std::string_view) -> Refusal {
       options.backup = false;
       return std::nullopt;
     }},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const OptionSpec> option_table() { return kOptions; }

}  // namespace vl
