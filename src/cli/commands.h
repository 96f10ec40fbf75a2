// Every command of the tool in one table: the words that choose it, its line
// in the help, what it needs of the device, and the function that runs it.
// Adding a command is one row and one function; selection and help follow
// from the table. The shell completion (completion/vistalume) lists the
// names by hand: add the command there too, as a test insists.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_spec.h"
#include "base/diagnostic.h"

namespace vl {

std::span<const CommandSpec> command_table();

// The command that word names or abbreviates, if any.
const CommandSpec* find_command(std::string_view word);

// "'WORD' is not a command", with the command it most likely meant.
Error not_a_command(const std::string& word);

struct Selection {
  const CommandSpec* command = nullptr;
  std::vector<std::string> arguments;
};

// Why the words choose no command: a mistake of the command line, or a
// file named alone that cannot be read, which is none.
struct Unselected {
  Error error;
  bool usage_mistake = true;
};

// The command that the words left after the options choose: a single word
// that names a readable file configures from it, otherwise the first word
// and the number of words decide. When they choose none, the error says
// why: a single word that looks like a path (it holds '.' or '/') or names a
// directory is a file that cannot be read, a system error; any other word is
// no command, or the command has too few or too many words. A word chooses
// a command only by its name or an abbreviation of it, so that no typing
// slip reaches the device.
Result<Selection, Unselected> select_command(std::span<const std::string> words);

}  // namespace vl
