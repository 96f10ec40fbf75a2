// The command line: options, the help and version texts, and the choice of
// the one command a run performs.
#pragma once

namespace vl {

void version();
void usage();
void complain();
bool is_file(const char* path);

// Returns the exit status.
int run(int argc, char* argv[]);

}  // namespace vl
