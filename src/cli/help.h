// The help and version texts, made from the tables of commands and options
// so that they cannot drift apart from what the tool accepts.
#pragma once

#include <string>
#include <string_view>

#include <span>

#include "cli/command_spec.h"

namespace vl {

std::string version_text();
// Every command of the table, and every option.
std::string help_text(std::span<const CommandSpec> commands);
// One command: its usage, what it does, the words that choose it and the
// options it takes.
std::string command_help(const CommandSpec& command);

// The line after a mistake on the command line, instead of the whole help.
inline constexpr std::string_view kTryHelp = "Try 'vistalume --help'.\n";

}  // namespace vl
