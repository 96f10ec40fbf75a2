#include "driver.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"
#include "options.h"
#include "platform.h"
#include "report.h"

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
  std::string label = option.short_name ? std::string{'-', option.short_name, ','} : "   ";
  // Appended piece by piece: GCC 12 takes " --" + std::string(...) for an
  // overlapping copy and warns (-Wrestrict) in optimised builds.
  label += " --";
  label += option.long_name;
  if (!option.value.empty()) {
    label += ' ';
    label += option.value;
  }
  return label;
}

// "      NAME : HELP" lines with the names padded to one width.
std::string help_lines(const std::vector<std::pair<std::string, std::string_view>>& entries) {
  size_t width = 0;
  for (const auto& [name, help] : entries) width = std::max(width, name.size());
  std::string lines;
  for (const auto& [name, help] : entries)
    lines += "      " + name + std::string(width - name.size(), ' ') + " : " + std::string(help) + "\n";
  return lines;
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A window that a launcher opened closes as soon as the tool ends, taking
// the help with it: hold it until the user has read it.
void pause_if_started_outside_prompt() {
  if (!started_outside_prompt()) return;
  std::fputs("\n!THIS IS A COMMANDLINE APPLICTION, PLEASE RUN IT FROM A COMMAND PROMPT INSTEAD!\n\n", stdout);
  wait_for_key();
}

// getopt_long's view of the option table.
struct GetoptTables {
  std::string short_options;
  std::vector<option> long_options;
};

GetoptTables getopt_tables() {
  GetoptTables tables;
  for (const OptionSpec& spec : option_table()) {
    int has_arg = spec.value.empty() ? no_argument : required_argument;
    if (spec.short_name) {
      tables.short_options += spec.short_name;
      if (has_arg == required_argument) tables.short_options += ':';
    }
    // The table's names are literals, so they end with a NUL.
    tables.long_options.push_back({spec.long_name.data(), has_arg, nullptr, 0});
  }
  tables.long_options.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// The C libraries word the option parser's complaints differently, and on
// Windows it names the program by its full path: the tool words them itself,
// as glibc does, so that they are the same everywhere. short_name is 0 when
// word was a long option.
std::string option_complaint(const char* program, const char* word, int short_name) {
  std::span<const OptionSpec> table = option_table();
  std::string complaint = program_name(program) + ": ";
  if (short_name != 0) {
    // Only a known option that lacks its value leaves the parser unhappy.
    bool known = std::ranges::find(table, short_name, &OptionSpec::short_name) != table.end();
    return complaint + (known ? "option requires an argument -- '" : "invalid option -- '") +
           static_cast<char>(short_name) + "'\n";
  }
  std::string_view text = std::string_view(word).substr(2);
  std::string_view name = text.substr(0, text.find('='));
  // An exact name wins over the first name it abbreviates.
  auto found = std::ranges::find(table, name, &OptionSpec::long_name);
  if (found == table.end())
    found = std::ranges::find_if(table, [&](const OptionSpec& spec) { return spec.long_name.starts_with(name); });
  if (found == table.end()) return complaint + "unrecognized option '" + word + "'\n";
  return complaint + "option '--" + std::string(found->long_name) +
         (found->value.empty() ? "' doesn't allow an argument\n" : "' requires an argument\n");
}

const OptionSpec* find_option(int short_name, int long_index) {
  std::span<const OptionSpec> table = option_table();
  if (short_name == 0) return &table[static_cast<size_t>(long_index)];
  auto found = std::ranges::find(table, short_name, &OptionSpec::short_name);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::string version_text() {
  return "vistalume v" VISTALUME_VERSION
         "\n"
         "Copyright (C) 2016-2026 The vistalume developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string help_text() {
  std::string text = version_text() + "\nUsage:\n      vistalume <options>\n";
  for (const CommandSpec& command : command_table()) text += "      vistalume " + std::string(command.usage) + "\n";
  std::vector<std::pair<std::string, std::string_view>> options, commands;
  for (const OptionSpec& option : option_table()) options.emplace_back(option_label(option), option.help);
  for (const CommandSpec& command : command_table()) commands.emplace_back(command.name, command.help);
  text += "\n  Options:\n" + help_lines(options) + "\n  Commands:\n" + help_lines(commands) + "\n";
  return text + std::string(kFilesHelp);
}

namespace {

// The help, after what the command line lacks; a launcher's window waits.
int show_help() {
  print(help_text());
  pause_if_started_outside_prompt();
  return 1;
}

int run_command_line(int argc, char* argv[]) {
  GetoptTables tables = getopt_tables();
  Options options;
  optind = 0;  // a full restart of the option parser, so that run can run again
  opterr = 0;
  for (int index = 0, name; (name = getopt_long(argc, argv, tables.short_options.c_str(),
                                                  tables.long_options.data(), &index)) != -1;) {
    if (name == '?') {
      std::fputs(option_complaint(argv[0], argv[optind - 1], optopt).c_str(), stderr);
      return 1;
    }
    const OptionSpec* spec = find_option(name, index);
    if (!spec) return 1;
    if (auto refused = spec->apply(options, optarg ? optarg : "")) {
      print_error(*refused);
      return 1;
    }
    // The first of these decides, whatever follows; the user asked for it
    // and got it.
    if (options.version) {
      print(version_text());
      return 0;
    }
    if (options.help) {
      print(help_text());
      return 0;
    }
  }
  std::vector<std::string> words(argv + optind, argv + argc);
  if (words.empty()) return show_help();
  Result<Selection> selection = select_command(words);
  if (!selection) {
    print_error(selection.error());
    // A file that cannot be read needs no help text; a command line that
    // names no command does.
    return selection.error().plain ? 1 : show_help();
  }
  return selection->command->run({selection->arguments, options}) ? 0 : 1;
}

}  // namespace

int run(int argc, char* argv[]) {
  int status = run_command_line(argc, argv);
  // What a command wrote may still sit in the buffer, and a failed write
  // (a full disk, a closed stream) shows only here.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // A command's own flush may have met the failure and left no reason.
    if (status == 0) print_error(errno ? system_error("standard output", errno)
                                       : Error("could not write to standard output"));
    return 1;
  }
  return status;
}

}  // namespace vl
