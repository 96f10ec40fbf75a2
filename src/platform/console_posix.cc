/*
 * On POSIX systems the console reports none attached, reads code page 0 and refuses every change
 * of code page.
 */
#include "cli/console.h"

namespace vl {

namespace {

class NoConsole : public Console {
 public:
  bool attached() const override { return false; }
  unsigned output_code_page() const override { return 0; }
  bool set_output_code_page(unsigned) override { return false; }
};

}  // namespace

std::unique_ptr<Console> system_console() { return std::make_unique<NoConsole>(); }

}  // namespace vl
