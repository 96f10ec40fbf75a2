/*
 * Maps the words left after the options to one row of a command table and the words that row is
 * given. A lone word is first tried as a file to configure from. Otherwise the first row whose
 * name the word chooses is taken, and the number of following words is checked against that row's
 * argument descriptions. Row order matters: configure must stay first, and where two rows accept
 * the same word the earlier one wins.
 */
#include "commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "convert_commands.h"
#include "device_commands.h"
#include "platform.h"
#include "preview_command.h"

namespace vl {

namespace {

// Each row holds a name, an abbreviation length, one description per argument word, a usage line,
// a help line and the function that runs it. The save and preview rows also carry a flag that lets
// further words follow the last argument.
constexpr CommandSpec kCommands[] = {
    {"configure", 4, {"an input file"}, "[configure] <infile|->", "read/parse configuration and flash to eeprom",
     run_configure},
    {"convert", 4, {"an input file", "an output file"}, "convert [<infile>|-] [<outfile>|-]",
     "convert configuration to/from binary/text format", run_convert},
    {"update", 0, {"a firmware file"}, "update <firmware>", "update firmware from Intel HEX file", run_update},
    {"font-convert", 0, {"a character set file", "an output file"}, "font-convert <infile> <outfile>",
     "convert C64 charset to vistalume font file", run_font_convert},
    {"font-update", 0, {"a font file"}, "font-update <infile>", "install font from vistalume font file",
     run_font_update},
    {"save", 0, {"an output file"}, "save [config|firmware|font] <outfile|->",
     "save the device's configuration (the default), firmware or font", run_save, true},
    {"preview", 0, {"a configuration file"},
     "preview <infile|->... [--screen N]... [--when SAMPLE=BITS]... [--font FONT] [--png OUT] [--scale K] [--html OUT] [--watch]",
     "show the screens of configurations as text or as a PNG picture", run_preview, true},
    {"identify", 2, {}, "identify", "report firmware version and build date", run_identify},
    {"boot", 1, {}, "boot", "make device enter bootloader mode", run_boot},
    {"reset", 1, {}, "reset", "reset device (leave bootloader/restart application)", run_reset},
    {"list", 0, {}, "list", "list attached devices: place on the bus, mode, USB ID, serial number", run_list},
};

bool chooses(const CommandSpec& command, std::string_view word) {
  // With abbreviation 1, "bar" chooses boot because its first letter is b. With 4, "con" is too
  // short for configure, while "configuration" is long enough and starts with "conf".
  if (command.abbreviation == 0) return word == command.name;
  return word.size() >= command.abbreviation &&
         word.substr(0, command.abbreviation) == command.name.substr(0, command.abbreviation);
}

// Relies on the configure row being the table's first.
const CommandSpec& configure_command() { return kCommands[0]; }

// 0 when a single word is a file to configure from: "-" or a file that can
// be read; otherwise why not, as an errno value. A directory is no file.
int file_error(const std::string& path) {
  if (path == "-") return 0;
  std::FILE* file = open_file(path, "rb");
  if (!file) return errno;
  struct stat status;
  // A directory that could be opened is turned into EISDIR here; when fstat fails, the file is
  // taken as readable.
  bool is_directory = fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
  std::fclose(file);
  return is_directory ? EISDIR : 0;
}

// A missing "boot.cfg" is thus reported as missing, instead of choosing boot by its first letter.
bool looks_like_path(std::string_view word) { return word.find_first_of("./") != std::string_view::npos; }

}  // namespace

size_t CommandSpec::argument_count() const {
  // Unused places hold empty descriptions, so a row written with {} counts 0 and a row with one
  // description counts 1.
  return static_cast<size_t>(std::ranges::count_if(arguments, [](std::string_view argument) { return !argument.empty(); }));
}

std::span<const CommandSpec> command_table() { return kCommands; }

Result<Selection> select_command(std::span<const std::string> words) {
  if (words.empty()) return Error("no command given");
  if (words.size() == 1) {
    if (int error = file_error(words[0]); error == 0) {
      return Selection{&configure_command(), {words[0]}};
    } else if (error == EISDIR || looks_like_path(words[0])) {
      // A mistyped file name must not fall back to a command that acts on
      // the device: only plain words are tried as commands.
      return system_error(words[0], error);
    }
  }
  // Only the first row the word chooses is tried; a wrong word count then fails instead of moving
  // on to later rows.
  auto command = std::ranges::find_if(kCommands, [&](const CommandSpec& spec) { return chooses(spec, words[0]); });
  if (command == std::end(kCommands)) return Error("'" + words[0] + "' is not a command");
  std::span<const std::string> arguments = words.subspan(1);
  size_t wanted = command->argument_count();
  // Names the first missing word: convert given one word reports that it needs an output file.
  if (arguments.size() < wanted)
    return Error(std::string(command->name) + " needs " + std::string(command->arguments[arguments.size()]));
  // Surplus words are an error except for rows that repeat their last argument; the message quotes
  // the first surplus word.
  if (arguments.size() > wanted && !command->repeats_last)
    return Error("'" + arguments[wanted] + "' is one word too many for " + std::string(command->name));
  return Selection{&*command, {arguments.begin(), arguments.end()}};
}

}  // namespace vl
