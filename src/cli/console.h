// Windows shows what a program writes to a console in the console's output
// code page, which stays the OEM page (437, 850) whatever the program's own
// code page is: the tool's UTF-8 "░" would show as "Γûæ". For the run, a
// console is switched to UTF-8, and its page comes back when the run ends.
// Pipes and files get the same bytes as ever.
#pragma once

#include <memory>

namespace vl {

inline constexpr unsigned kUtf8CodePage = 65001;

// What the switch asks of the system, so that it can be tested apart.
class Console {
 public:
  virtual ~Console() = default;
  // Whether standard output or standard error is a console.
  virtual bool attached() const = 0;
  virtual unsigned output_code_page() const = 0;
  virtual bool set_output_code_page(unsigned page) = 0;
};

// The system's console on Windows; elsewhere, where a terminal takes its
// encoding from the locale, one that is never attached.
std::unique_ptr<Console> system_console();

// UTF-8 on the console for as long as it lives.
class Utf8Console {
 public:
  explicit Utf8Console(std::unique_ptr<Console> console = system_console());
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  std::unique_ptr<Console> console_;
  unsigned previous_page_ = 0;  // 0 when there is nothing to restore
};

}  // namespace vl
