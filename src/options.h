// The options of one run, as the command line gives them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  bool verify = true;  // read an upload back before starting it
  bool backup = true;  // keep what the device held before changing it
};

struct OptionSpec {
  std::string_view long_name;
  char short_name;          // '\0' for none
  std::string_view value;   // the value's name in the help; empty for a flag
  std::string_view help;    // the help's description
  // Records the option; returns an error message for a value it refuses.
  std::optional<std::string> (*apply)(Options& options, std::string_view value);
};

std::span<const OptionSpec> option_table();

}  // namespace vl
