/*
 * Gives each platform its own version of a few calls. These set binary mode on a stream, find the
 * state directory, open files, tell whether the tool has a window of its own and hold that window
 * open. The Windows branch uses the C runtime and Win32 calls, the other branch POSIX calls.
 */
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vl {

#ifdef _WIN32

void use_binary_mode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::string state_directory() {
  const char* local = std::getenv("LOCALAPPDATA");
  return local && *local ? std::string(local) + "\\vistalume" : "";
}

std::FILE* open_file(const std::string& name, const char* mode) {
  std::FILE* file = std::fopen(name.c_str(), mode);
  // Windows refuses to open a directory as a file with "access denied".
  if (!file && errno == EACCES) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    // Only when the attributes show a directory is EACCES turned into EISDIR; other failures keep
    // their errno.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
  }
  return file;
}

bool started_outside_prompt(unsigned long title_length, unsigned long error) {
  // Either a nonzero title length or an error code from the null-buffer query counts as outside a
  // prompt.
  return title_length != 0 || error != 0;
}

bool started_outside_prompt() {
  // A failing call need not set the error code, and an earlier one may linger.
  SetLastError(0);
  DWORD title_length = GetConsoleTitleA(nullptr, 0);
  return started_outside_prompt(title_length, GetLastError());
}

void wait_for_key() {
  std::fflush(stdout);
  // The pause command prints its own prompt and waits for a key on the console.
  std::system("pause");
}

#else

void use_binary_mode(std::FILE*) {}

std::string state_directory() {
  // XDG_STATE_HOME comes first, then HOME; a variable that is set but empty counts as absent.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/vistalume";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/vistalume";
  return "";
}

std::FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process) {
  // The tool counts as outside a prompt only when stdin is a terminal and its process leads its
  // own session.
  return stdin_is_terminal && session == process;
}

bool started_outside_prompt() { return started_outside_prompt(isatty(STDIN_FILENO), getsid(0), getpid()); }

void wait_for_key() {
  std::fputs("Press Enter to continue . . . ", stdout);
  std::fflush(stdout);
  // Drops input up to the line feed. End of file also ends the wait, so a closed stdin does not
  // hang the tool.
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}

#endif

}  // namespace vl
