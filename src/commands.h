// Every command of the tool in one table: the words that choose it, its line
// in the help, and the function that runs it. Adding a command is one row
// and one function; selection, help and completion follow from the table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace vl {

// What a command is given: the words after its name (or the single file
// that configures), and the options of the run.
struct Invocation {
  std::span<const std::string> arguments;
  const Options& options;
};

struct CommandSpec {
  std::string_view name;
  // How many leading letters of a word choose the command; 0 when only the
  // full name does.
  size_t abbreviation;
  size_t arguments;        // the number of words that follow the name
  std::string_view usage;  // the help's usage line, after "vistalume "
  std::string_view help;   // the help's description
  bool (*run)(const Invocation&);
};

std::span<const CommandSpec> command_table();

struct Selection {
  const CommandSpec* command = nullptr;
  std::vector<std::string> arguments;
};

// The command that the words left after the options choose: a single word
// that names a readable file configures from it, otherwise the name and the
// number of words decide.
std::optional<Selection> select_command(std::span<const std::string> words);

// "-" or a file that can be opened for reading; a directory is no file.
bool is_file(const std::string& path);

}  // namespace vl
