#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "preview/terminal.h"

namespace vl {

namespace {

// A signal handler can reach nothing but a flag of this kind.
volatile std::sig_atomic_t interrupt_seen = 0;

void on_interrupt(int) { interrupt_seen = 1; }

// Ctrl-C, a request to stop, and the terminal closed under the run: each
// ends it tidily, the terminal given back.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";

}  // namespace

InterruptCatcher::InterruptCatcher() {
  interrupt_seen = 0;
  for (int signal : kStopSignals) std::signal(signal, on_interrupt);
}

InterruptCatcher::~InterruptCatcher() {
  for (int signal : kStopSignals) std::signal(signal, SIG_DFL);
}

bool InterruptCatcher::interrupted() const { return interrupt_seen != 0; }

ScreenInPlace::ScreenInPlace() : terminal_(output_is_terminal()) {
  if (terminal_) std::fputs(kEnterAlternateScreen, stdout);
}

ScreenInPlace::~ScreenInPlace() {
  if (!terminal_) return;
  std::fputs(kLeaveAlternateScreen, stdout);
  std::fflush(stdout);
}

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool output_shows_utf8() {
  return !output_is_terminal() ||
         utf8_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace vl
