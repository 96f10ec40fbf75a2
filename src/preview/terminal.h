// What the terminal that shows the tool's text can do. The system calls
// live in terminal_posix.cc and terminal_win32.cc, one of which the build
// takes.
#pragma once

#include <string_view>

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

// Shows each text in place of the one before on a terminal, on its
// alternate screen, and gives the screen back as it was at the end. Off a
// terminal the texts follow each other, each ended by a form feed.
class ScreenInPlace {
 public:
  ScreenInPlace();
  ~ScreenInPlace();
  ScreenInPlace(const ScreenInPlace&) = delete;
  ScreenInPlace& operator=(const ScreenInPlace&) = delete;

  void show(std::string_view text);

 private:
  bool terminal_;
  unsigned long saved_mode_ = 0;  // a Windows console's, restored at the end
};

}  // namespace vl
