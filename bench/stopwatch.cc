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

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "spawn.h"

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
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    std::perror("pipe");
    return 1;
  }
  vl::test::Launch launch;
  launch.argv.assign(program, argv + argc);
  launch.streams = {vl::test::given(STDERR_FILENO, pipe_ends[1])};
  std::fflush(stdout);
  const Clock::time_point start = Clock::now();
  pid_t child = -1;
  try {
    child = vl::test::spawn(launch);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_stopwatch: %s\n", failure.what());
    return 1;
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

  rusage usage{};
  const int status = vl::test::wait_for(child, &usage);
  const Clock::time_point end = Clock::now();
  auto ns = [](Clock::duration d) { return static_cast<long long>(std::chrono::nanoseconds(d).count()); };
  const long long phase = from.seen && to.seen ? ns(*to.seen - *from.seen) : -1;
  auto cpu = [](timeval t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1'000LL; };
  std::printf("stopwatch: wall_ns=%lld cpu_ns=%lld phase_ns=%lld maxrss_kb=%ld status=%d\n", ns(end - start),
              cpu(usage.ru_utime) + cpu(usage.ru_stime), phase, usage.ru_maxrss,
              status);
  return 0;
}
