#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/report.h"
#include "preview/terminal.h"

namespace vl {

namespace {

// A signal handler can reach nothing but a flag of this kind.
volatile std::sig_atomic_t interrupt_seen = 0;
volatile std::sig_atomic_t resized = 0;

void on_interrupt(int) { interrupt_seen = 1; }
void on_resize(int) { resized = 1; }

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

// Each line overwrites the one before and clears what it leaves: no flicker
// of a cleared screen between two drawings. The terminal still turns each
// line feed into a new line.
void ScreenInPlace::draw(std::span<const std::string> lines) {
  std::string text = "\x1b[H";
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k] + "\x1b[K";
  print_output(text + "\x1b[J");
  std::fflush(stdout);
}

// The terminal's settings as they were: the watch reads keys unbuffered and
// unechoed, and Ctrl-C and Ctrl-Z as keys, so that nothing stops it with
// the terminal left so.
struct KeyInput::Saved {
  termios settings;
};

KeyInput::KeyInput() {
  resized = 0;
  struct sigaction action = {};
  action.sa_handler = on_resize;  // without SA_RESTART: a resize ends the wait
  sigaction(SIGWINCH, &action, nullptr);
  // A watch run in the background would be stopped for touching the
  // terminal: it reads no keys.
  termios settings;
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_ = std::make_unique<Saved>(Saved{settings});
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

KeyInput::~KeyInput() {
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
  std::signal(SIGWINCH, SIG_DFL);
}

std::vector<WatchKey> KeyInput::wait(std::chrono::milliseconds most) {
  if (resized) {
    resized = 0;
    return {};
  }
  // Without a terminal to read, a read would find its end at once.
  pollfd input{saved_ ? STDIN_FILENO : -1, POLLIN, 0};
  if (poll(&input, 1, static_cast<int>(most.count())) <= 0 || !(input.revents & POLLIN)) return {};
  char bytes[64];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got <= 0) return {};
  return watch_keys(std::string_view(bytes, static_cast<size_t>(got)));
}

TerminalSize terminal_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

std::string time_of_day() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool output_shows_utf8() {
  return !output_is_terminal() ||
         utf8_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace vl
