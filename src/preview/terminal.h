// What the terminal that shows the tool's text can do. The system calls
// live in terminal_posix.cc and terminal_win32.cc, one of which the build
// takes.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether standard output is a terminal: a Windows console there.
bool output_is_terminal();

// Whether standard output shows UTF-8 text as the characters it encodes: a
// terminal by its locale, a Windows console by its output code page. A pipe
// or a file takes the bytes as they are, UTF-8.
bool output_shows_utf8();

// The locale's decision from its variables, as setlocale takes them: the
// first that is set and not empty names the locale.
bool utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang);

// While it lives, Ctrl-C (and a request to stop, or a hang-up of the
// terminal) ends a loop that asks instead of ending the process, so that it
// can leave things tidy.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  bool interrupted() const;
};

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size of the terminal that standard output shows, 80 x 24 where it
// tells none.
TerminalSize terminal_size();

// The local time of day: "12:03:41".
std::string time_of_day();

// On a terminal, shows each drawing in place of the one before, on its
// alternate screen where it has one, and gives the screen back as it was at
// the end. Off a terminal the texts follow each other, each ended by a form
// feed.
class ScreenInPlace {
 public:
  ScreenInPlace();
  ~ScreenInPlace();
  ScreenInPlace(const ScreenInPlace&) = delete;
  ScreenInPlace& operator=(const ScreenInPlace&) = delete;

  bool terminal() const { return terminal_; }
  // Off a terminal.
  void show(std::string_view text);
  // On a terminal: the lines from its top row down.
  void draw(std::span<const std::string> lines);

 private:
  bool terminal_;
  // A Windows console without the terminal's sequences is cleared through
  // its own calls; its mode is restored at the end.
  bool escapes_ = true;
  unsigned long saved_mode_ = 0;
};

// What the user asks of a watch in a terminal.
enum class WatchKey { kNext, kPrevious, kQuit };

// The keys in bytes a terminal sent: n, the right and down arrows and Page
// Down move on; p, the left and up arrows and Page Up back; q and Ctrl-C
// quit. Anything else is passed over.
std::vector<WatchKey> watch_keys(std::string_view bytes);

// While it lives, the keys typed at the terminal reach the watch one by one,
// unechoed, instead of as lines; the terminal is given back as it was at
// the end, whichever way the watch ends.
class KeyInput {
 public:
  KeyInput();
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // Waits up to the time given for keys, or less where the terminal
  // changes its size; the keys typed meanwhile.
  std::vector<WatchKey> wait(std::chrono::milliseconds most);

 private:
  // The terminal's settings as found, in the system's own form; none where
  // the input is no terminal.
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace vl
