// The command line: reading it, and running the one command a run performs.
#pragma once

namespace vl {

// Returns the exit status.
int run(int argc, char* argv[]);

}  // namespace vl
