// The decision behind started_outside_prompt() on Windows, apart from the
// system calls, for its test.
#pragma once

namespace vl {

// GetConsoleTitleA's answer to a null buffer, and the error code after it.
bool started_outside_prompt(unsigned long title_length, unsigned long error);

}  // namespace vl
