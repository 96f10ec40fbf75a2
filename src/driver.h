// The command line: options, the help and version texts, and the choice of
// the one command a run performs.
#pragma once

#include <span>
#include <sys/types.h>

namespace vl {

void version();
void usage();
void complain();
// "-" or a file that can be opened for reading; a directory is no file.
bool is_file(const char* path);

enum class Subcommand {
  kNone,
  kConfigure,
  kBoot,
  kReset,
  kIdentify,
  kUpdate,
  kFontUpdate,
  kConvert,
  kFontConvert,
};

// The command that the words left after the options select; kConfigure from
// a single word means that word is the input.
Subcommand select_command(std::span<char* const> words);

// Whether a terminal window or launcher ran the tool directly, so that its
// window closes as soon as the tool ends: the tool then leads its own session
// instead of running in a shell's.
bool started_outside_prompt(bool stdin_is_terminal, pid_t session, pid_t process);

// Returns the exit status.
int run(int argc, char* argv[]);

}  // namespace vl
