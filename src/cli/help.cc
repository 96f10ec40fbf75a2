/*
 * Builds the help and version texts from the command and option tables, so the help always lists
 * what the tool accepts. option_label turns one option into its label, such as "-d, --device
 * SPEC". help_lines pads a list of names to the widest one before its description. help_text
 * combines the version text, every command's usage line, every option and every command.
 * command_help lists only the options whose commands field names the given command.
 */
#include "cli/help.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "build_info.h"
#include "cli/options.h"

namespace vl {

namespace {

constexpr std::string_view kFilesHelp =
    "  Files:\n"
    "      <infile>   : input file, format is autodetected\n"
    "      <outfile>  : output file, format determined by extension\n"
    "      <firmware> : firmware in binary or Intel HEX format (.bin or .hex)\n"
    "\n"
    "      *.conf : plain text config file format\n"
    "      *.bin  : binary file format (default)\n"
    "      *.hex  : Intel HEX file format\n"
    "      -      : standard input/output\n"
    "\n";

std::string option_label(const OptionSpec& option) {
  // An option with no short name gets three spaces instead of "-x,", so every long name starts in
  // the same column: 'd' gives "-d, --device SPEC" and "strict" gives "    --strict".
  std::string label = option.short_name ? std::string{'-', option.short_name, ','} : "   ";
  // Appended piece by piece: GCC 12 takes " --" + std::string(...) for an
  // overlapping copy and warns (-Wrestrict) in optimised builds.
  label += " --";
  label += option.long_name;
  // Flags have an empty value name, so their label ends at the long name.
  if (!option.value.empty()) {
    label += ' ';
    label += option.value;
  }
  return label;
}

using HelpEntries = std::vector<std::pair<std::string, std::string_view>>;

// "      NAME : HELP" lines with the names padded to one width.
std::string help_lines(const HelpEntries& entries) {
  size_t width = 0;
  // The width is the longest name, so width - name.size() on the next line never underflows; names
  // of 5 and 9 characters pad the shorter one with 4 spaces.
  for (const auto& [name, help] : entries) width = std::max(width, name.size());
  std::string lines;
  for (const auto& [name, help] : entries)
    lines += "      " + name + std::string(width - name.size(), ' ') + " : " + std::string(help) + "\n";
  return lines;
}

}  // namespace

std::string version_text() {
  return std::string("vistalume v") + kVersion +
         "\n"
         "Copyright (C) 2016-2026 The vistalume developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string help_text(std::span<const CommandSpec> commands) {
  std::string text = version_text() + "\nUsage:\n      vistalume <options>\n";
  for (const CommandSpec& command : commands) text += "      vistalume " + std::string(command.usage) + "\n";
  HelpEntries option_entries, command_entries;
  // Every option is listed here, even one that concerns only some commands.
  for (const OptionSpec& option : option_table()) option_entries.emplace_back(option_label(option), option.help);
  for (const CommandSpec& command : commands) command_entries.emplace_back(command.name, command.help);
  text += "\n  Options:\n" + help_lines(option_entries) + "\n  Commands:\n" + help_lines(command_entries) + "\n";
  return text + std::string(kFilesHelp);
}

std::string command_help(const CommandSpec& command) {
  std::string text = "Usage: vistalume " + std::string(command.usage) + "\n\n  " + std::string(command.help) + "\n";
  // The short form is offered only when abbreviation is non-zero and shorter than the name; 3 for
  // a 7-letter name prints its first 3 letters.
  if (command.abbreviation > 0 && command.abbreviation < command.name.size()) {
    text += "  The name may be shortened down to '" + std::string(command.name.substr(0, command.abbreviation)) +
            "'.\n";
  }
  HelpEntries options;
  for (const OptionSpec& option : option_table()) {
    // Options with an empty commands list, such as help and version, are left out of a command's
    // own help, although concerns() would accept them.
    if (!option.commands.empty() && option.concerns(command.name))
      options.emplace_back(option_label(option), option.help);
  }
  // A command that takes no options of its own gets no Options heading at all.
  if (!options.empty()) text += "\n  Options:\n" + help_lines(options);
  return text;
}

}  // namespace vl
