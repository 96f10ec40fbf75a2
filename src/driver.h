// The command line: options, the help and version texts, and running the one
// command a run performs.
#pragma once

#include <string>

namespace vl {

std::string version_text();
// The help follows from the tables of options and commands.
std::string help_text();

// Returns the exit status.
int run(int argc, char* argv[]);

}  // namespace vl
