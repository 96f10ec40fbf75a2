// The options of one run, as the command line gives them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "device/device_options.h"
#include "preview/preview_options.h"

namespace vl {

// The options of the device and of the preview, which their layers read,
// and the run's own.
struct Options : DeviceOptions, PreviewOptions {
  bool help = false;
  bool version = false;
  // Every warning about a configuration is an error: nothing is written or
  // sent.
  bool strict = false;
  // font-convert: a file of a character set and its two-byte load address
  // is read as one, without the address.
  bool load_address = true;
};

// The factor of VISTALUME_TEST_TIMESCALE's value: a number in (0, 1], or 1
// for anything else and for none.
double time_scale_from(const char* text);

struct OptionSpec {
  std::string_view long_name;
  char short_name;          // '\0' for none
  std::string_view value;   // the value's name in the help; empty for a flag
  std::string_view help;    // the help's description
  // Records the option, or refuses its value.
  Failure (*apply)(Options& options, std::string_view value);
  // The commands it concerns, as their names separated by spaces; empty for
  // an option of every run. A command's own help lists them.
  std::string_view commands = "";

  bool concerns(std::string_view command) const;
};

std::span<const OptionSpec> option_table();

// The options of a command line and the words between them.
// An option as the command line wrote it ("-d", "--png"), for refusing it
// where the command does not take it.
struct GivenOption {
  const OptionSpec* spec;
  std::string shown;
};

struct CommandLine {
  Options options;
  std::vector<std::string> words;
  std::vector<GivenOption> given;
};

// The first option of the line that the command does not take, refused:
// "convert does not take --png; see 'vistalume help convert'".
Failure refuse_foreign_options(const CommandLine& line, std::string_view command);

// Reads the arguments after the program's name. Options may stand anywhere
// among the words, until "--", after which every argument is a word; "-"
// alone is a word. A long option is taken only by its whole name, so that a
// later option cannot change what a shortened one means; its value follows
// as "--name=VALUE" or as the next argument. Short options may be grouped
// ("-hv"), and a value may follow its letter directly ("-dA1B2").
//
// The first of --help and --version decides: after it, nothing is refused
// any more, and the rest only gives the words that say which command's help
// is wanted.
Result<CommandLine> parse_command_line(std::span<const std::string> arguments);

}  // namespace vl
