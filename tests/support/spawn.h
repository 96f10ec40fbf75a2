// The one way the tests and the benchmarks start a program: the tool in a
// workspace, the tool or a browser in the background, a program timed.
// (The emulator's runs alone start through GSubprocess: they must run while
// GLib's main context turns, which the emulated device answers from.)
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vl::test {

// Where one of the child's descriptors comes from: a descriptor of the
// test's, or else a file opened for it, or else nothing: it is closed.
struct ChildStream {
  int target = -1;
  int source = -1;
  std::string file;
  int flags = O_RDONLY;
};

// The test's descriptor fd as the child's target. It is given as it is: the
// test's other end of a pipe must be close-on-exec (pipe2 with O_CLOEXEC)
// for the child to see the pipe end.
inline ChildStream given(int target, int fd) {
  ChildStream stream;
  stream.target = target;
  stream.source = fd;
  return stream;
}

// file opened for the child as target, with flags as open takes them (a file
// made has mode 0600); target closed for "".
inline ChildStream opened(int target, std::string file, int flags = O_RDONLY) {
  ChildStream stream;
  stream.target = target;
  stream.file = std::move(file);
  stream.flags = flags;
  return stream;
}

struct Launch {
  std::vector<std::string> argv;  // as the program sees them, its name first
  // What runs, argv[0] when empty; a name without a slash is looked up in PATH.
  std::string program;
  std::string dir;                // where the child runs; "" where the test does
  std::vector<std::string> env;   // its whole environment; empty for the test's own
  std::vector<ChildStream> streams;  // descriptors not named are the test's
  // A session of its own whose controlling terminal is its standard input,
  // as a user's shell starts it in a terminal.
  bool own_terminal = false;
  bool own_group = false;  // leads a process group of its own, which one signal ends
};

// The child's process id. Throws when it cannot start; a child that cannot
// take its descriptors or its directory exits with 126, one whose program
// does not run with 127.
pid_t spawn(const Launch& launch);

// The child's exit status once it ends, -1 when a signal ended it; what it
// used, into usage where one is given.
int wait_for(pid_t child, rusage* usage = nullptr);

}  // namespace vl::test
