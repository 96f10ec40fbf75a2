/*
 * Reports the Windows console: attached when standard output or standard error is one, with its
 * output code page read and set through the console calls.
 */
#include <windows.h>

#include "cli/console.h"

namespace vl {

namespace {

class WindowsConsole : public Console {
 public:
  bool attached() const override { return is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE); }
  unsigned output_code_page() const override { return GetConsoleOutputCP(); }
  bool set_output_code_page(unsigned page) override { return SetConsoleOutputCP(page) != 0; }

 private:
  // GetConsoleMode succeeds only on a console handle, so a redirected stream fails it.
  static bool is_console(DWORD stream) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
  }
};

}  // namespace

std::unique_ptr<Console> system_console() { return std::make_unique<WindowsConsole>(); }

}  // namespace vl
