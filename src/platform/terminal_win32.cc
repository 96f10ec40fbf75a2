#include <windows.h>

#include <atomic>
#include <cstdio>

#include "preview/terminal.h"

namespace vl {

namespace {

constexpr UINT kUtf8CodePage = 65001;

// The console calls the handler on a thread of its own.
std::atomic<bool> interrupt_seen = false;

BOOL WINAPI on_interrupt(DWORD) {
  interrupt_seen = true;
  return TRUE;
}

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";

}  // namespace

bool output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

InterruptCatcher::InterruptCatcher() {
  interrupt_seen = false;
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptCatcher::~InterruptCatcher() { SetConsoleCtrlHandler(on_interrupt, FALSE); }

bool InterruptCatcher::interrupted() const { return interrupt_seen; }

// The console understands the terminal's sequences once asked to.
ScreenInPlace::ScreenInPlace() : terminal_(output_is_terminal()) {
  if (!terminal_) return;
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  GetConsoleMode(console, &mode);
  saved_mode_ = mode;
  SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  std::fputs(kEnterAlternateScreen, stdout);
}

ScreenInPlace::~ScreenInPlace() {
  if (!terminal_) return;
  std::fputs(kLeaveAlternateScreen, stdout);
  std::fflush(stdout);
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), saved_mode_);
}

bool output_shows_utf8() { return !output_is_terminal() || GetConsoleOutputCP() == kUtf8CodePage; }

}  // namespace vl
