/*
 * Serves the preview's terminal needs on a Windows console: a control handler catches Ctrl-C,
 * ScreenInPlace redraws in place, and KeyInput turns console input records into watch keys.
 * ScreenInPlace and KeyInput each save the console mode they change and restore it in their
 * destructors, so each must outlive the drawing or waiting done under it. A console that refuses
 * terminal sequences is blanked through its own calls before each drawing.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "base/report.h"
#include "preview/terminal.h"

namespace vl {

namespace {

constexpr UINT kUtf8CodePage = 65001;

// The console calls the handler on a thread of its own.
std::atomic<bool> interrupt_seen = false;

// Returning TRUE marks the event as handled, so the console does not end the process, and the run
// can see interrupted() and stop on its own.
BOOL WINAPI on_interrupt(DWORD) {
  interrupt_seen = true;
  return TRUE;
}

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";

HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }

// A console that does not take the terminal's sequences is blanked and
// written from its top left through its own calls.
void clear_console() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output(), &info)) return;
  // The count covers the whole screen buffer, rows scrolled out of view included, not only the
  // visible window.
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  FillConsoleOutputCharacterA(output(), ' ', cells, {0, 0}, &written);
  FillConsoleOutputAttribute(output(), info.wAttributes, cells, {0, 0}, &written);
  SetConsoleCursorPosition(output(), {0, 0});
}

std::vector<WatchKey> key_of(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    // Arrow and page keys carry no character of their own, so they are matched by virtual key
    // code; any other key goes to watch_keys as its single ANSI byte.
    case VK_RIGHT: case VK_DOWN: case VK_NEXT: return {WatchKey::kNext};
    case VK_LEFT: case VK_UP: case VK_PRIOR: return {WatchKey::kPrevious};
    default: return watch_keys(std::string_view(&key.uChar.AsciiChar, 1));
  }
}

}  // namespace

bool output_is_terminal() {
  DWORD mode = 0;
  // Only a console handle answers GetConsoleMode, so redirected output counts as no terminal.
  return GetConsoleMode(output(), &mode) != 0;
}

InterruptCatcher::InterruptCatcher() {
  interrupt_seen = false;
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptCatcher::~InterruptCatcher() { SetConsoleCtrlHandler(on_interrupt, FALSE); }

bool InterruptCatcher::interrupted() const { return interrupt_seen; }

// The console understands the terminal's sequences once asked to; an older
// one that refuses is redrawn plainly.
ScreenInPlace::ScreenInPlace() : terminal_(output_is_terminal()) {
  if (!terminal_) return;
  DWORD mode = 0;
  GetConsoleMode(output(), &mode);
  saved_mode_ = mode;
  escapes_ = SetConsoleMode(output(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (escapes_) std::fputs(kEnterAlternateScreen, stdout);
}

ScreenInPlace::~ScreenInPlace() {
  if (!terminal_) return;
  // Without the alternate screen the last drawing stays on the console, and the line feed leaves
  // the prompt below it.
  std::fputs(escapes_ ? kLeaveAlternateScreen : "\n", stdout);
  std::fflush(stdout);
  SetConsoleMode(output(), saved_mode_);
}

void ScreenInPlace::draw(std::span<const std::string> lines) {
  std::string text = escapes_ ? "\x1b[H" : "";
  const std::string_view clear_line = escapes_ ? "\x1b[K" : "";
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k] + std::string(clear_line);
  if (escapes_) {
    text += "\x1b[J";
  } else {
    // Buffered text is flushed before the clear so that none of it lands on the console after it
    // was blanked.
    std::fflush(stdout);
    clear_console();
  }
  print_output(text);
  std::fflush(stdout);
}

// The console's input mode as it was: the watch reads key presses and
// changes of size as they come, unechoed.
struct KeyInput::Saved {
  DWORD mode;
};

KeyInput::KeyInput() {
  DWORD mode = 0;
  if (!GetConsoleMode(input(), &mode)) return;
  saved_ = std::make_unique<Saved>(Saved{mode});
  // Window input lets a change of size wake the wait; with line and echo input off, each key
  // arrives at once and is not printed.
  SetConsoleMode(input(), (mode | ENABLE_WINDOW_INPUT) & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

KeyInput::~KeyInput() {
  if (saved_) SetConsoleMode(input(), saved_->mode);
}

std::vector<WatchKey> KeyInput::wait(std::chrono::milliseconds most) {
  if (!saved_) {
    // With no console to read, the wait still takes its whole time, so the caller's loop keeps its
    // pace.
    Sleep(static_cast<DWORD>(most.count()));
    return {};
  }
  if (WaitForSingleObject(input(), static_cast<DWORD>(most.count())) != WAIT_OBJECT_0) return {};
  INPUT_RECORD records[16];
  DWORD got = 0;
  if (!ReadConsoleInputA(input(), records, 16, &got)) return {};
  std::vector<WatchKey> keys;
  for (DWORD k = 0; k < got; ++k) {
    // Key releases and other records, a change of size among them, give no keys, so a resize ends
    // the wait with an empty result.
    if (records[k].EventType != KEY_EVENT || !records[k].Event.KeyEvent.bKeyDown) continue;
    for (WatchKey key : key_of(records[k].Event.KeyEvent)) keys.push_back(key);
  }
  return keys;
}

TerminalSize terminal_size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output(), &info)) return {};
  // The window's bounds are inclusive: Left 0 and Right 119 give 120 columns.
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

std::string time_of_day() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  return text;
}

bool output_shows_utf8() { return !output_is_terminal() || GetConsoleOutputCP() == kUtf8CodePage; }

}  // namespace vl
