/*
 * Implements the platform functions for POSIX. The argumentless state_directory and
 * started_outside_prompt only read the environment or make the system calls, then pass the values
 * to the pure overloads from platform_posix.h, which hold the decisions.
 */
#include <unistd.h>

#include <cstdlib>

#include "base/platform.h"
#include "build_info.h"
#include "platform/platform_posix.h"

namespace vl {

std::string access_hint() {
  return std::string("access denied; install the udev rule ") + kUdevRule +
         " and replug the device (see 'man vistalume')";
}

void use_binary_mode(std::FILE*) {}

std::string state_directory(const char* state_home, const char* home) {
  // A relative path is no base directory, and is ignored.
  if (state_home && *state_home == '/') return std::string(state_home) + "/vistalume";
  // An empty HOME counts as missing; with neither variable usable, the result is empty.
  if (home && *home) return std::string(home) + "/.local/state/vistalume";
  return "";
}

std::string state_directory() { return state_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")); }

std::FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)); }

bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process) {
  return stdin_is_terminal && session == process;
}

// getsid(0) gives this process's session, so equality means the process leads it.
bool started_outside_prompt() { return started_outside_prompt(isatty(STDIN_FILENO), getsid(0), getpid()); }

void wait_for_key() {
  std::fputs("Press Enter to continue . . . ", stdout);
  std::fflush(stdout);
  // Drops the rest of the line; end of input also ends the wait.
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}

}  // namespace vl
