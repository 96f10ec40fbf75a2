/*
 * Reads the command line into Options. A table of OptionSpec entries pairs each option's names,
 * help text and the commands it concerns with a function that checks its value and stores it.
 * CommandLineReader walks the arguments, sends long and short options to those functions and
 * collects the other words. Each option it applies is also recorded as written, so that
 * refuse_foreign_options can later reject one the chosen command does not take. Once --help or
 * --version is set, later options are neither applied nor refused. time_scale_from reads its
 * factor apart from the table.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "config/config.h"

namespace vl {

namespace {

// A whole word of decimal digits from low to high.
std::optional<int> decimal(std::string_view word, int low, int high) {
  int value = 0;
  // from_chars accepts a leading '-', so "-1" parses and then fails the low bound. A trailing "x"
  // in "1x" leaves end short of the word, and a number too large for int sets an error.
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// SAMPLE=BITS, BITS in binary digits as after "when" in the language: as
// many as the sample has pins, or the eight that convert prints.
std::optional<WhenChoice> when_choice(std::string_view word) {
  constexpr size_t kPrintedDigits = 8;
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // The sample is the decimal part before the first '='. "=1" gives an empty word, which decimal
  // refuses.
  std::optional<int> sample = decimal(word.substr(0, equals), 0, kMaxEntries - 1);
  std::string_view bits = word.substr(equals + 1);
  if (!sample || bits.empty() || bits.size() > kPrintedDigits ||
      bits.find_first_not_of("01") != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned list = 0;
  // Digits are read most significant first: "0101" gives 0, 1, 2, 5, and "1111111" gives 127.
  for (char bit : bits) list = list << 1 | static_cast<unsigned>(bit - '0');
  // Eight digits pass the length check, but a value that does not fit in kMaxSamplePins bits is
  // still refused, as "0=11111111" is in the tests.
  if (list >= 1u << kMaxSamplePins) return std::nullopt;
  return WhenChoice{static_cast<uint8_t>(*sample), static_cast<uint8_t>(list)};
}

// The bootloader counts a write's length in one byte and fills its page
// buffer a word at a time.
constexpr int kLargestBlock = 254;

// Beyond an hour no device is coming back.
constexpr double kLongestWait = 3600;

// An empty name would quietly mean "whichever device is attached".
Failure set_device(Options& options, std::string_view value) {
  // The "usb:" prefix is removed only to check that something follows it. The stored device keeps
  // the prefix, as in "usb:A1".
  const std::string_view named = value.starts_with("usb:") ? value.substr(4) : value;
  if (named.empty())
    return Error("--device '" + std::string(value) + "': a place on the bus or a serial number is needed");
  options.device = value;
  return std::nullopt;
}

Failure set_wait(Options& options, std::string_view value) {
  // strtod needs a terminated string, which a string_view does not promise, so the value is copied
  // first.
  std::string text(value);
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  // *end rejects trailing text such as "5s". isfinite rejects "nan" and "inf". The range check
  // then refuses 0 and "3600.5".
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestWait)
    return Error("--wait '" + text + "': a wait is more than 0 and at most 3600 seconds");
  options.wait_seconds = seconds;
  return std::nullopt;
}

// A pointer to member lets one function set any bool field. The --no-* options use it to store
// false.
Failure set_flag(bool Options::*flag, bool value, Options& options) {
  options.*flag = value;
  return std::nullopt;
}

// These strings are OptionSpec::commands lists: names separated by spaces, matched whole by
// concerns().
constexpr std::string_view kPreview = "preview";
constexpr std::string_view kDeviceCommands = "configure update font-update save identify boot reset";

// Entries appear in help in this order. read_long finds an entry by its exact long name, and
// read_short by the letter.
constexpr OptionSpec kOptions[] = {
    {"version", 'v', "", "print version information",
     [](Options& options, std::string_view) { return set_flag(&Options::version, true, options); }},
    {"help", 'h', "", "print this help text, or a command's own",
     [](Options& options, std::string_view) { return set_flag(&Options::help, true, options); }},
    {"strict", '\0', "", "treat every warning as an error",
     [](Options& options, std::string_view) { return set_flag(&Options::strict, true, options); },
     "configure convert preview"},
    {"screen", '\0', "N", "preview: show screen N (from 0; may be repeated; default all)",
     [](Options& options, std::string_view value) -> Failure {
       std::optional<int> screen = decimal(value, 0, kMaxEntries - 1);
       if (!screen) return Error("--screen '" + std::string(value) + "': a screen number is 0 to 254");
       // Each --screen adds to the list, so "--screen 3 --screen 0" keeps both, in that order.
       options.screens.push_back(static_cast<uint8_t>(*screen));
       return std::nullopt;
     },
     kPreview},
    {"when", '\0', "SAMPLE=BITS", "preview: sample SAMPLE runs its list for BITS (binary)",
     [](Options& options, std::string_view value) -> Failure {
       std::optional<WhenChoice> choice = when_choice(value);
       if (!choice) return Error("--when '" + std::string(value) + "': expected SAMPLE=BITS, such as 0=01");
       // Repeated --when choices are kept in order, as screens are.
       options.when.push_back(*choice);
       return std::nullopt;
     },
     kPreview},
    {"font", '\0', "FONT", "preview: glyphs from a font file or a C64 charset",
     [](Options& options, std::string_view value) -> Failure {
       if (value.empty()) return Error("--font: a file name is needed");
       options.font = value;
       return std::nullopt;
     },
     kPreview},
    {"png", '\0', "OUT", "preview: write a PNG picture to OUT (- for stdout)",
     [](Options& options, std::string_view value) -> Failure {
       if (value.empty()) return Error("--png: a file name is needed");
       options.png = value;
       return std::nullopt;
     },
     kPreview},
    {"scale", '\0', "K", "preview: pixels per font pixel in the picture (1 to 8, default 2)",
     [](Options& options, std::string_view value) -> Failure {
       // The bound is kMaxScale, and the message is built from the same constant, so both stay in
       // step.
       std::optional<int> scale = decimal(value, 1, kMaxScale);
       if (!scale) return Error("--scale '" + std::string(value) + "': a scale is 1 to " + std::to_string(kMaxScale));
       options.scale = *scale;
       return std::nullopt;
     },
     kPreview},
    {"html", '\0', "OUT", "preview: write a page to OUT that shows the screens and toggles their pins",
     [](Options& options, std::string_view value) -> Failure {
       if (value.empty()) return Error("--html: a file name is needed");
       options.html = value;
       return std::nullopt;
     },
     kPreview},
    {"watch", '\0', "", "preview: draw again whenever the file is saved, until q or Ctrl-C",
     [](Options& options, std::string_view) { return set_flag(&Options::watch, true, options); }, kPreview},
    {"device", 'd', "SPEC", "the device to use: its place on the bus or its serial number (see list)", set_device,
     kDeviceCommands},
    {"wait", '\0', "SECONDS", "how long to wait for the device to leave or come back (default 9)", set_wait,
     kDeviceCommands},
    {"no-verify", '\0', "", "do not read an upload back before starting it",
     [](Options& options, std::string_view) { return set_flag(&Options::verify, false, options); },
     "update font-update"},
    {"no-backup", '\0', "", "do not keep what the device held before changing it",
     [](Options& options, std::string_view) { return set_flag(&Options::backup, false, options); },
     "configure update font-update"},
    {"block-size", '\0', "BYTES", "flash bytes per write to the bootloader: even, 2 to 254 (default 128)",
     [](Options& options, std::string_view value) -> Failure {
       // decimal enforces 2 to kLargestBlock; evenness is checked separately, so 65 fails and 64
       // passes.
       std::optional<int> bytes = decimal(value, 2, kLargestBlock);
       if (!bytes || *bytes % 2 != 0)
         return Error("--block-size '" + std::string(value) + "': a block is an even number of bytes, 2 to 254");
       options.block_bytes = static_cast<size_t>(*bytes);
       return std::nullopt;
     },
     "update font-update"},
    {"no-load-address", '\0', "", "font-convert: read a 4098-byte charset whole, its first two bytes included",
     [](Options& options, std::string_view) { return set_flag(&Options::load_address, false, options); },
     "font-convert"},
};

// Reads one argument list; the first fault ends it.
class CommandLineReader {
 public:
  // Each argument is a word, a long option, a short group, or "--"; option readers may advance i
  // past a value they consume.
  Result<CommandLine> read(std::span<const std::string> arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      // "--" ends option reading: every later argument, even "--strict", is copied as a word.
      if (argument == "--") {
        line_.words.insert(line_.words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           arguments.end());
        break;
      }
      Failure failure;
      if (argument.starts_with("--")) {
        failure = read_long(arguments, i);
      } else if (argument.starts_with('-') && argument.size() > 1) {
        failure = read_short(arguments, i);
      } else {
        line_.words.push_back(argument);
      }
      // A failure is dropped once help or version is set. "-vx" applies v first, so the unknown x
      // is ignored, while "-xv" fails at x before v is seen.
      if (failure && !decided()) return *failure;
    }
    // line_ is moved out, so a reader serves one read; parse_command_line makes a fresh one each
    // time.
    return std::move(line_);
  }

 private:
  bool decided() const { return line_.options.help || line_.options.version; }

  Failure read_long(std::span<const std::string> arguments, size_t& i) {
    std::string_view text = std::string_view(arguments[i]).substr(2);
    // Without '=', find returns npos and the whole text is the name; with it, "--screen=2" splits
    // into "screen" and "2".
    std::string_view name = text.substr(0, text.find('='));
    // Only an exact long name matches, so "--sc" is unknown rather than taken as --screen or
    // --scale.
    auto spec = std::ranges::find(kOptions, name, &OptionSpec::long_name);
    if (spec == std::end(kOptions)) return Error("unknown option " + quoted(arguments[i]));
    std::string shown = "--" + std::string(name);
    // A name shorter than the text means an '=' was present. "--png=" passes an empty value, which
    // the option's own function refuses.
    if (name.size() < text.size()) {
      if (spec->value.empty()) return Error("option " + quoted(shown) + " takes no value");
      return apply(*spec, shown, text.substr(name.size() + 1));
    }
    // With no '=', a flag applies at once and an option with a value takes the next argument.
    return apply_with_next_value(*spec, shown, arguments, i);
  }

  // Each letter of a group is an option; one that takes a value takes the
  // rest of the group, or else the next argument.
  Failure read_short(std::span<const std::string> arguments, size_t& i) {
    std::string_view letters = std::string_view(arguments[i]).substr(1);
    for (size_t at = 0; at < letters.size(); ++at) {
      auto spec = std::ranges::find(kOptions, letters[at], &OptionSpec::short_name);
      std::string shown = {'-', letters[at]};
      if (spec == std::end(kOptions)) return Error("unknown option " + quoted(shown));
      if (spec->value.empty()) {
        // Flags in a group are applied left to right. The first one that fails ends the group.
        if (Failure failure = apply(*spec, shown, "")) return failure;
        continue;
      }
      // A letter that takes a value swallows the rest of the group: "-dA1B2" sets device to
      // "A1B2".
      if (at + 1 < letters.size()) return apply(*spec, shown, letters.substr(at + 1));
      return apply_with_next_value(*spec, shown, arguments, i);
    }
    return std::nullopt;
  }

  Failure apply_with_next_value(const OptionSpec& spec, const std::string& shown,
                                std::span<const std::string> arguments, size_t& i) {
    if (spec.value.empty()) return apply(spec, shown, "");
    // When the option is the last argument, there is nothing to take as its value.
    if (i + 1 == arguments.size()) return Error("option " + quoted(shown) + " needs a value");
    // The next argument is taken whatever it looks like, so "--png -" stores "-". The ++i keeps it
    // from being read again as a word.
    return apply(spec, shown, arguments[++i]);
  }

  Failure apply(const OptionSpec& spec, const std::string& shown, std::string_view value) {
    // After help or version, options are neither checked nor recorded in given, but read_long and
    // read_short have still consumed their values. "--help --scale 9 boot" leaves only "boot" as a
    // word.
    if (decided()) return std::nullopt;
    // given keeps a pointer into the static kOptions table, so the record stays valid after the
    // reader is gone.
    line_.given.push_back({&spec, shown});
    return spec.apply(line_.options, value);
  }

  CommandLine line_;
};

}  // namespace

// An empty list concerns every command. Otherwise each space-separated name must equal the command
// whole: "reset" matches, "rese" does not.
bool OptionSpec::concerns(std::string_view command) const {
  if (commands.empty()) return true;
  for (std::string_view rest = commands; !rest.empty();) {
    size_t space = rest.find(' ');
    if (rest.substr(0, space) == command) return true;
    // The last name has no following space, so find gives npos and the loop ends on an empty rest.
    rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
  }
  return false;
}

std::span<const OptionSpec> option_table() { return kOptions; }

Failure refuse_foreign_options(const CommandLine& line, std::string_view command) {
  // Options are checked in command-line order, and only the first foreign one is reported.
  for (const GivenOption& option : line.given) {
    if (option.spec->concerns(command)) continue;
    const std::string name(command);
    return Error(name + " does not take " + option.shown + "; see 'vistalume help " + name + "'");
  }
  return std::nullopt;
}

double time_scale_from(const char* text) {
  // An unset variable leaves waits at their real length.
  if (!text) return 1;
  char* end = nullptr;
  const double factor = std::strtod(text, &end);
  // NaN fails the comparisons too.
  return end != text && *end == '\0' && factor > 0 && factor <= 1 ? factor : 1;
}

Result<CommandLine> parse_command_line(std::span<const std::string> arguments) {
  // A fresh reader per call keeps state from leaking between command lines.
  return CommandLineReader().read(arguments);
}

}  // namespace vl
