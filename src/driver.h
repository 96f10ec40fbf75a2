// The command line: options, the help and version texts, and running the one
// command a run performs.
#pragma once

#include <string>
#include <sys/types.h>

namespace vl {

std::string version_text();
// The help follows from the tables of options and commands.
std::string help_text();

// Whether a terminal window or launcher ran the tool directly, so that its
// window closes as soon as the tool ends: the tool then leads its own session
// instead of running in a shell's.
bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process);

// Returns the exit status.
int run(int argc, char* argv[]);

}  // namespace vl
