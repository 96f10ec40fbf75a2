// Runs a program and reports its wall time, its CPU time (user and system),
// its peak resident memory (as /usr/bin/time -v reports it) and,
// when asked, how long passed between two texts on its standard error: the
// time from the end of the first write holding FROM to the end of the first
// later write holding TO. The program's standard error is passed on.
//
//   bench_stopwatch [--from FROM --to TO] -- PROGRAM [ARG ...]
//
// Prints on standard output, after whatever the program printed there:
//   stopwatch: wall_ns=N cpu_ns=N phase_ns=N maxrss_kb=N status=N
// (phase_ns is -1 when the texts did not both appear; status is -1 unless
// the program exited).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Marker {
  std::string text;
  std::optional<Clock::time_point> seen;
  size_t end = 0;  // where the text ended in the whole standard error
};

// Looks for the marker from position `from` on in what has arrived so far.
void look_for(Marker& marker, const std::string& arrived, size_t from, Clock::time_point now) {
  if (marker.seen || marker.text.empty()) return;
  size_t found = arrived.find(marker.text, from);
  if (found == std::string::npos) return;
  marker.seen = now;
  marker.end = found + marker.text.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  Marker from, to;
  int arg = 1;
  for (; arg + 1 < argc && std::strcmp(argv[arg], "--") != 0; arg += 2) {
    if (std::strcmp(argv[arg], "--from") == 0) from.text = argv[arg + 1];
    else if (std::strcmp(argv[arg], "--to") == 0) to.text = argv[arg + 1];
    else break;
  }
  if (arg + 1 >= argc || std::strcmp(argv[arg], "--") != 0) {
    std::fputs("usage: bench_stopwatch [--from FROM --to TO] -- PROGRAM [ARG ...]\n", stderr);
    return 2;
  }
  char** program = argv + arg + 1;

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    std::perror("pipe");
    return 1;
  }
  std::fflush(stdout);
  const Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execvp(program[0], program);
    std::perror(program[0]);
    _exit(127);
  }
  close(pipe_ends[1]);

  std::string arrived;
  char chunk[4096];
  for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const Clock::time_point now = Clock::now();
    // A text may be split between two reads.
    size_t search_from = arrived.size() >= 64 ? arrived.size() - 64 : 0;
    arrived.append(chunk, static_cast<size_t>(got));
    look_for(from, arrived, search_from, now);
    if (from.seen) look_for(to, arrived, std::max(search_from, from.end), now);
    fwrite(chunk, 1, static_cast<size_t>(got), stderr);
  }
  close(pipe_ends[0]);

  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const Clock::time_point end = Clock::now();
  auto ns = [](Clock::duration d) { return static_cast<long long>(std::chrono::nanoseconds(d).count()); };
  const long long phase = from.seen && to.seen ? ns(*to.seen - *from.seen) : -1;
  auto cpu = [](timeval t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1'000LL; };
  std::printf("stopwatch: wall_ns=%lld cpu_ns=%lld phase_ns=%lld maxrss_kb=%ld status=%d\n", ns(end - start),
              cpu(usage.ru_utime) + cpu(usage.ru_stime), phase, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
