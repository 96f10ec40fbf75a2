/*
 * Holds the one table of commands and turns the words left after the options into a Selection.
 * select_command first lets a single readable file configure, then finds a row by full name or
 * abbreviation and checks the word count against it. A word that chooses nothing gets suggestions
 * from likely_meant, which ranks names by prefix or by edit_distance. run_help relies on
 * select_command having checked its word.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>

#include "cli/convert_commands.h"
#include "cli/device_commands.h"
#include "base/files.h"
#include "cli/help.h"
#include "cli/preview_command.h"
#include "cli/web_command.h"
#include "base/report.h"

namespace vl {

namespace {

// Declared ahead because the table names it, while its body needs find_command and command_table,
// defined after the table.
Failure run_help(const Invocation& invocation);

// find_command tries rows in this order. Abbreviation 4 lets "conf" choose configure and "conv"
// convert, while "con" chooses neither. save's repeats_last lets "save config out" through, and
// web and help accept one word fewer than they list.
constexpr CommandSpec kCommands[] = {
    {"configure", 4, {"an input file"}, "[configure] <infile|->", "read/parse configuration and flash to eeprom",
     DeviceNeed::kAny, run_configure},
    {"convert", 4, {"an input file", "an output file"}, "convert [<infile>|-] [<outfile>|-]",
     "convert configuration to/from binary/text format", DeviceNeed::kNothing, run_convert},
    {"update", 0, {"a firmware file"}, "update <firmware>", "update firmware from an Intel HEX or binary file",
     DeviceNeed::kBootloader, run_update},
    {"font-convert", 0, {"a character set file", "an output file"}, "font-convert <infile> <outfile>",
     "convert C64 charset to vistalume font file", DeviceNeed::kNothing, run_font_convert},
    {"font-update", 0, {"a font file"}, "font-update <infile>", "install font from vistalume font file",
     DeviceNeed::kBootloader, run_font_update},
    {"save", 0, {"an output file"}, "save [config|firmware|font] <outfile|->",
     "save the device's configuration (the default), firmware or font", DeviceNeed::kBootloader, run_save, true},
    {"preview", 0, {"a configuration file"},
     "preview <infile|->... [--screen N]... [--when SAMPLE=BITS]... [--font FONT] [--png OUT] [--scale K] [--html OUT] [--watch]",
     "show the screens of configurations as text, a PNG picture or a page (--html)", DeviceNeed::kNothing, run_preview, true},
    {"web", 0, {"an output file", "a configuration file"}, "web <outfile|-> [<infile>]",
     "write the editor page: a configuration and its screens live, offline in a browser", DeviceNeed::kNothing,
     run_web, false, true},
    {"identify", 2, {}, "identify", "report firmware version and build date", DeviceNeed::kAny, run_identify},
    {"boot", 1, {}, "boot", "make device enter bootloader mode", DeviceNeed::kFirmware, run_boot},
    {"reset", 1, {}, "reset", "reset device (leave bootloader/restart application)", DeviceNeed::kAny,
     run_reset},
    {"list", 0, {}, "list", "list attached devices: place on the bus, mode, USB ID, serial number",
     DeviceNeed::kNothing, run_list},
    {"help", 0, {"a command"}, "help [COMMAND]", "show this help, or the help of a command", DeviceNeed::kNothing,
     run_help, false, true},
};

// Letters inserted, deleted, replaced or swapped with the next one.
size_t edit_distance(std::string_view from, std::string_view to) {
  // d[i][j] is the distance between the first i letters of from and the first j of to; row and
  // column 0 count building from empty.
  std::vector<std::vector<size_t>> d(from.size() + 1, std::vector<size_t>(to.size() + 1));
  for (size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= from.size(); ++i) {
    for (size_t j = 1; j <= to.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1)});
      // A swap of neighbours costs one: "lsit" to "list" is 1 here, 2 without this step.
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[from.size()][to.size()];
}

// The commands a word that chooses none most likely meant: those it begins,
// or else the nearest by a few slips, a third of the name's letters at most.
std::vector<std::string_view> likely_meant(std::string_view word) {
  constexpr size_t kBegins = 0, kFarthest = 3;
  size_t best = kFarthest + 1;
  std::vector<std::string_view> meant;
  for (const CommandSpec& command : kCommands) {
    // A word the name begins with scores 0 at any length, so "f" suggests both font-convert and
    // font-update. An empty word falls to the distance, the whole name, always out of reach.
    size_t score = !word.empty() && command.name.starts_with(word) ? kBegins : edit_distance(word, command.name);
    // The reach is a third of the name, 3 at most: list allows 1 slip, configure and font-convert
    // 3. A score worse than the best so far is skipped; a better one clears the earlier names.
    if (score > std::min(kFarthest, command.name.size() / 3) || score > best) continue;
    if (score < best) meant.clear();
    best = score;
    meant.push_back(command.name);
  }
  return meant;
}

// A row the selection names, found by its name wherever it stands in the
// table; a row that is missing fails the build.
constexpr const CommandSpec& named(std::string_view name) {
  return *std::ranges::find(kCommands, name, &CommandSpec::name);
}
static_assert(named("configure").name == "configure" && named("help").name == "help");

// select_command compares its pointer with help_command's, which holds because named returns a
// reference into kCommands itself.
const CommandSpec& configure_command() { return named("configure"); }
const CommandSpec& help_command() { return named("help"); }

bool looks_like_path(std::string_view word) { return word.find_first_of("./") != std::string_view::npos; }

}  // namespace

bool CommandSpec::chosen_by(std::string_view word) const {
  if (word == name) return true;
  // A word longer than the name never matches; with abbreviation 0 only the full name does.
  return abbreviation > 0 && word.size() >= abbreviation && name.starts_with(word);
}

const CommandSpec* find_command(std::string_view word) {
  auto command = std::ranges::find_if(kCommands, [&](const CommandSpec& spec) { return spec.chosen_by(word); });
  return command == std::end(kCommands) ? nullptr : &*command;
}

Error not_a_command(const std::string& word) {
  std::string message = quoted(word) + " is not a command";
  std::vector<std::string_view> meant = likely_meant(word);
  // For "lsit" this gives "'lsit' is not a command; did you mean 'list'?"; with no candidate the
  // message ends after "command".
  for (size_t i = 0; i < meant.size(); ++i) message += (i == 0 ? "; did you mean " : " or ") + quoted(meant[i]);
  if (!meant.empty()) message += "?";
  return Error(message);
}

size_t CommandSpec::argument_count() const {
  // Unused entries are empty, so identify counts 0 and convert 2.
  return static_cast<size_t>(std::ranges::count_if(arguments, [](std::string_view argument) { return !argument.empty(); }));
}

std::span<const CommandSpec> command_table() { return kCommands; }

namespace {

Failure run_help(const Invocation& invocation) {
  if (invocation.arguments.empty()) {
    print_output(help_text(command_table()));
    return {};
  }
  // The word names a command: select_command made sure of it.
  print_output(command_help(*find_command(invocation.arguments[0])));
  return {};
}

}  // namespace

Result<Selection, Unselected> select_command(std::span<const std::string> words) {
  if (words.empty()) return Unselected{Error("no command given")};
  if (words.size() == 1) {
    // The file check comes first, so a readable file wins even over a command's name, and "-",
    // which open_error passes as 0, configures from standard input.
    if (int error = open_error(words[0]); error == 0) {
      return Selection{&configure_command(), {words[0]}};
    } else if (error == EISDIR || looks_like_path(words[0])) {
      // A mistyped file name must not fall back to a command that acts on
      // the device: only plain words are tried as commands.
      return Unselected{system_error(words[0], error), false};
    }
  }
  // Reached with several words, or with one that failed to open for another reason and holds no
  // '.' or '/', such as "lsit".
  const CommandSpec* command = find_command(words[0]);
  if (!command) return Unselected{not_a_command(words[0])};
  std::span<const std::string> arguments = words.subspan(1);
  size_t wanted = command->argument_count();
  const std::string name(command->name);
  // An optional last word lowers the need by one: a bare "web" fails as "web needs an output
  // file", named by the first missing entry, while a bare "help" passes.
  if (arguments.size() + (command->last_is_optional ? 1 : 0) < wanted)
    return Unselected{Error(name + " needs " + std::string(command->arguments[arguments.size()]))};
  // Names the first surplus word; with repeats_last any number pass.
  if (arguments.size() > wanted && !command->repeats_last)
    return Unselected{Error("'" + arguments[wanted] + "' is one word too many for " + name)};
  // A mistake in the word after help is a mistake of the command line.
  if (command == &help_command() && !arguments.empty() && !find_command(arguments[0]))
    return Unselected{not_a_command(arguments[0])};
  return Selection{command, {arguments.begin(), arguments.end()}};
}

}  // namespace vl
