// The options of one run, as the command line gives them.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "preview.h"

namespace vl {

struct Options {
  bool help = false;
  bool version = false;
  // Every warning about a configuration is an error: nothing is written or
  // sent.
  bool strict = false;
  // preview: the screens to show, in the order given (all when empty), the
  // command list a sample runs, the font and file of the picture (none when
  // empty) and its scale.
  std::vector<uint8_t> screens;
  std::vector<WhenChoice> when;
  std::string font;
  std::string png;
  int scale = 2;
  // preview: the file of an interactive page (none when empty), and whether
  // to draw again whenever the file is saved.
  std::string html;
  bool watch = false;
  // The device to talk to: its place on the bus or its serial number;
  // empty for the only one attached.
  std::string device;
  // How long to wait for the device to leave or come back.
  double wait_seconds = 9;
  // Shortens every wait of the device by this factor: set only by tests,
  // through VISTALUME_TEST_TIMESCALE.
  double time_scale = 1;
  bool verify = true;  // read an upload back before starting it
  bool backup = true;  // keep what the device held before changing it
  // font-convert: a file of a character set and its two-byte load address
  // is read as one, without the address.
  bool load_address = true;

  // A wait of the device as this run makes it: shortened by time_scale, and
  // at least 1 ms.
  std::chrono::milliseconds scaled(std::chrono::milliseconds real) const;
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
struct CommandLine {
  Options options;
  std::vector<std::string> words;
};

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
