// The decisions behind started_outside_prompt() and state_directory() on
// POSIX systems, apart from the system calls and the environment, for their
// tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace vl {

// A launcher's terminal makes the tool lead its own session; a shell leads
// the one of everything it starts.
bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process);

// From XDG_STATE_HOME and HOME, either of which may be missing (null).
std::string state_directory(const char* state_home, const char* home);

}  // namespace vl
