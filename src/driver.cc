#include "driver.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "convert.h"
#include "device.h"
#include "font.h"
#include "upload.h"

namespace vl {

namespace {

constexpr double kVersion = 1.1;

constexpr const char* kHelpText =
    "\n"
    "Usage:\n"
    "      vistalume <options>\n"
    "      vistalume [configure] <infile|->\n"
    "      vistalume convert [<infile>|-] [<outfile>|-]\n"
    "      vistalume update <firmware>\n"
    "      vistalume font-convert <infile> <outfile>\n"
    "      vistalume font-update <infile>\n"
    "      vistalume identify\n"
    "      vistalume boot\n"
    "      vistalume reset\n"
    "\n"
    "  Options:\n"
    "      -v, --version : print version information\n"
    "      -h, --help    : print this help text\n"
    "\n"
    "  Commands:\n"
    "      configure    : read/parse configuration and flash to eeprom\n"
    "      convert      : convert configuration to/from binary/text format\n"
    "      update       : update firmware from Intel HEX file\n"
    "      font-convert : convert C64 charset to vistalume font file\n"
    "      font-update  : install font from vistalume font file\n"
    "      identify     : report firmware version and build date\n"
    "      boot         : make device enter bootloader mode\n"
    "      reset        : reset device (leave bootloader/restart application)\n"
    "\n"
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

// Compares only the first prefix_length characters of keyword, and a word
// shorter than that never matches.
bool has_prefix_of(std::string_view word, std::string_view keyword, size_t prefix_length) {
  return word.size() >= prefix_length && word.substr(0, prefix_length) == keyword.substr(0, prefix_length);
}

Subcommand select_single(const char* word) {
  std::string_view w = word;
  if (is_file(word)) return Subcommand::kConfigure;
  if (w.starts_with('b')) return Subcommand::kBoot;
  if (w.starts_with('r')) return Subcommand::kReset;
  if (has_prefix_of(w, "identify", 2)) return Subcommand::kIdentify;
  return Subcommand::kNone;
}

Subcommand select_pair(std::string_view word) {
  if (has_prefix_of(word, "configure", 4)) return Subcommand::kConfigure;
  if (word == "update") return Subcommand::kUpdate;
  if (word == "font-update") return Subcommand::kFontUpdate;
  return Subcommand::kNone;
}

Subcommand select_triple(std::string_view word) {
  if (has_prefix_of(word, "convert", 4)) return Subcommand::kConvert;
  if (word == "font-convert") return Subcommand::kFontConvert;
  return Subcommand::kNone;
}

// The words are those that select_command accepted for the command.
bool perform(Subcommand command, std::span<char* const> words) {
  Link link = prepare_devices();
  switch (command) {
    case Subcommand::kConfigure: return configure(link, words.back());
    case Subcommand::kBoot: return boot(link);
    case Subcommand::kReset: return reset(link);
    case Subcommand::kIdentify: return identify(link);
    case Subcommand::kUpdate: return update(link, words[1]);
    case Subcommand::kFontUpdate: return font_update(link, words[1]);
    case Subcommand::kConvert: return convert(words[1], words[2]);
    case Subcommand::kFontConvert: return font_convert(words[1], words[2]);
    case Subcommand::kNone: break;
  }
  return false;
}

void wait_for_enter() {
  std::fputs("Press Enter to continue . . . ", stdout);
  std::fflush(stdout);
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}

}  // namespace

void version() {
  std::printf("vistalume v%.1f\n", kVersion);
  std::fputs(
      "Copyright (C) 2016-2026 The vistalume developers\n"
      "License MIT: <https://opensource.org/licenses/MIT>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      stdout);
}

void usage() {
  version();
  std::fputs(kHelpText, stdout);
}

bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process) {
  return stdin_is_terminal && session == process;
}

void complain() {
  if (!started_outside_prompt(isatty(STDIN_FILENO), getsid(0), getpid())) return;
  std::fputs("\n!THIS IS A COMMANDLINE APPLICTION, PLEASE RUN IT FROM A COMMAND PROMPT INSTEAD!\n\n", stdout);
  wait_for_enter();
}

bool is_file(const char* path) {
  if (std::string_view(path) == "-") return true;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  struct stat status;
  bool is_directory = fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
  std::fclose(file);
  return !is_directory;
}

Subcommand select_command(std::span<char* const> words) {
  switch (words.size()) {
    case 1: return select_single(words[0]);
    case 2: return select_pair(words[0]);
    case 3: return select_triple(words[0]);
    default: return Subcommand::kNone;
  }
}

int run(int argc, char* argv[]) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // a full restart of the option parser, so that run can run again
  for (int option; (option = getopt_long(argc, argv, "hv", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h': usage(); return 1;
      case 'v': version(); return 1;
      case '?':
      case ':': return 1;
      default: break;
    }
  }
  std::span<char* const> words(argv + optind, argc - optind);
  Subcommand command = select_command(words);
  if (command == Subcommand::kNone) {
    usage();
    complain();
    return 1;
  }
  return perform(command, words) ? 0 : 1;
}

}  // namespace vl
