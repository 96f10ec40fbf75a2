// The decision behind started_outside_prompt() on POSIX systems, apart from
// the system calls, for its test.
#pragma once

#include <sys/types.h>

namespace vl {

// A launcher's terminal makes the tool lead its own session; a shell leads
// the one of everything it starts.
bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process);

}  // namespace vl
