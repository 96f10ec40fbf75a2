// What differs between systems, behind one interface: platform_posix.cc or
// platform_win32.cc, as the build chooses. Everything else is the same code
// everywhere, and prints the same bytes.
#pragma once

#include <cstdio>
#include <string>

namespace vl {

// Lets the bytes of an image, a font or a converted configuration pass a
// standard stream unchanged: Windows would otherwise add a carriage return
// before every line feed written and drop them when reading.
void use_binary_mode(std::FILE* stream);

// Opens a file by its name as the command line gave it. A directory fails
// with EISDIR everywhere, so that the message is the same on Windows.
std::FILE* open_file(const std::string& name, const char* mode);

// Whether the stream goes to a terminal, where progress may be redrawn.
bool is_terminal(std::FILE* stream);

// Whether the tool runs in a window of its own, which closes as soon as it
// ends: double-clicked in Explorer, or started by a launcher on Linux.
bool started_outside_prompt();

// Where the tool keeps what it read from a device before changing it:
// $XDG_STATE_HOME/vistalume (~/.local/state/vistalume) on POSIX systems,
// %LOCALAPPDATA%\vistalume on Windows. Empty when the environment names
// no home for it.
std::string state_directory();

// What to do when the device is attached but this user may not open it:
// the udev rule on Linux, the WinUSB driver on Windows.
std::string access_hint();

// What to check when no device could be found: on Windows, that a driver
// for the tool is bound to it; on Linux, that it is there and that the
// user may open it; empty elsewhere.
std::string absence_hint();

// Holds such a window open until a key is pressed.
void wait_for_key();

}  // namespace vl
