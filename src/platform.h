// What differs between Linux and Windows. Everything else is the same code
// on both, and prints the same bytes.
#pragma once

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace vl {

// Lets the bytes of an image, a font or a converted configuration pass a
// standard stream unchanged: Windows would otherwise add a carriage return
// before every line feed written and drop them when reading.
void use_binary_mode(std::FILE* stream);

// Opens a file by its name as the command line gave it. A directory fails
// with EISDIR everywhere, so that the message is the same on Windows.
std::FILE* open_file(const std::string& name, const char* mode);

// Whether the tool runs in a window of its own, which closes as soon as it
// ends: double-clicked in Explorer, or started by a launcher on Linux.
bool started_outside_prompt();

// The decisions behind it, apart from the system calls.
#ifdef _WIN32
// GetConsoleTitleA's answer to a null buffer, and the error code after it.
bool started_outside_prompt(unsigned long title_length, unsigned long error);
#else
// A launcher's terminal makes the tool lead its own session; a shell leads
// the one of everything it starts.
bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process);
#endif

// Where the tool keeps what it read from a device before changing it:
// $XDG_STATE_HOME/vistalume (~/.local/state/vistalume) on Linux,
// %LOCALAPPDATA%\vistalume on Windows. Empty when the environment names
// no home for it.
std::string state_directory();

// Holds such a window open until a key is pressed.
void wait_for_key();

}  // namespace vl
