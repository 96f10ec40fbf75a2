#include "spawn.h"

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace vl::test {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// A close-on-exec copy of fd at or above lowest, so that giving the child
// one descriptor cannot overwrite another it is still to get.
int moved_up(int fd, int lowest) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, lowest);
  if (moved < 0) throw std::runtime_error("cannot copy a descriptor");
  return moved;
}

// Every descriptor the child gets, opened before the fork: between fork and
// exec, a child of a process with threads may only call what is safe there.
std::vector<int> child_sources(const std::vector<ChildStream>& streams) {
  int lowest = 10;
  for (const ChildStream& stream : streams) lowest = std::max(lowest, stream.target + 1);
  std::vector<int> sources;
  for (const ChildStream& stream : streams) {
    if (stream.source >= 0) {
      sources.push_back(moved_up(stream.source, lowest));
    } else if (!stream.file.empty()) {
      const int opened = open(stream.file.c_str(), stream.flags | O_CLOEXEC, 0600);
      if (opened < 0) throw std::runtime_error("cannot open " + stream.file + " for a child");
      sources.push_back(moved_up(opened, lowest));
      close(opened);
    } else {
      sources.push_back(-1);
    }
  }
  return sources;
}

}  // namespace

pid_t spawn(const Launch& launch) {
  std::vector<std::string> argv_strings = launch.argv, env_strings = launch.env;
  const std::vector<char*> argv = pointers(argv_strings), env = pointers(env_strings);
  const std::string& program = launch.program.empty() ? launch.argv.front() : launch.program;
  const std::vector<int> sources = child_sources(launch.streams);
  const pid_t child = fork();
  if (child == 0) {
    for (size_t k = 0; k < sources.size(); ++k) {
      const int target = launch.streams[k].target;
      if (sources[k] < 0) {
        close(target);
      } else if (dup2(sources[k], target) < 0) {
        _exit(126);
      }
    }
    if (launch.own_terminal && (setsid() < 0 || ioctl(0, TIOCSCTTY, 0) != 0)) _exit(126);
    if (launch.own_group && setpgid(0, 0) != 0) _exit(126);
    if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(126);
    if (launch.env.empty()) {
      execvp(program.c_str(), argv.data());
    } else {
      execvpe(program.c_str(), argv.data(), env.data());
    }
    _exit(127);
  }
  for (int source : sources) {
    if (source >= 0) close(source);
  }
  if (child < 0) throw std::runtime_error("cannot start " + program);
  return child;
}

int wait_for(pid_t child, rusage* usage) {
  int status = 0;
  while (wait4(child, &status, 0, usage) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vl::test
