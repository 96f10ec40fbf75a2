#include "commands.h"

#include <sys/stat.h>

#include <cstdio>

#include "convert.h"
#include "device_commands.h"
#include "font.h"

namespace vl {

namespace {

bool run_convert(const Invocation& invocation) {
  return convert(invocation.arguments[0], invocation.arguments[1]);
}

bool run_font_convert(const Invocation& invocation) {
  return font_convert(invocation.arguments[0], invocation.arguments[1]);
}

constexpr CommandSpec kCommands[] = {
    {"configure", 4, 1, "[configure] <infile|->", "read/parse configuration and flash to eeprom", run_configure},
    {"convert", 4, 2, "convert [<infile>|-] [<outfile>|-]", "convert configuration to/from binary/text format",
     run_convert},
    {"update", 0, 1, "update <firmware>", "update firmware from Intel HEX file", run_update},
    {"font-convert", 0, 2, "font-convert <infile> <outfile>", "convert C64 charset to vistalume font file",
     run_font_convert},
    {"font-update", 0, 1, "font-update <infile>", "install font from vistalume font file", run_font_update},
    {"identify", 2, 0, "identify", "report firmware version and build date", run_identify},
    {"boot", 1, 0, "boot", "make device enter bootloader mode", run_boot},
    {"reset", 1, 0, "reset", "reset device (leave bootloader/restart application)", run_reset},
};

bool chooses(const CommandSpec& command, std::string_view word) {
  if (command.abbreviation == 0) return word == command.name;
  return word.size() >= command.abbreviation &&
         word.substr(0, command.abbreviation) == command.name.substr(0, command.abbreviation);
}

const CommandSpec& configure_command() { return kCommands[0]; }

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

bool is_file(const std::string& path) {
  if (path == "-") return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  struct stat status;
  bool is_directory = fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
  std::fclose(file);
  return !is_directory;
}

std::optional<Selection> select_command(std::span<const std::string> words) {
  if (words.empty()) return std::nullopt;
  if (words.size() == 1 && is_file(words[0])) return Selection{&configure_command(), {words[0]}};
  for (const CommandSpec& command : kCommands) {
    if (command.arguments + 1 == words.size() && chooses(command, words[0]))
      return Selection{&command, {words.begin() + 1, words.end()}};
  }
  return std::nullopt;
}

}  // namespace vl
