/*
 * Switches an attached console's output code page to UTF-8 for the object's lifetime, remembering
 * the old page only if the switch succeeded.
 */
#include "cli/console.h"

#include <utility>

namespace vl {

Utf8Console::Utf8Console(std::unique_ptr<Console> console) : console_(std::move(console)) {
  if (!console_->attached()) return;
  unsigned page = console_->output_code_page();
  if (page != kUtf8CodePage && console_->set_output_code_page(kUtf8CodePage)) previous_page_ = page;
}

Utf8Console::~Utf8Console() {
  if (previous_page_ != 0) console_->set_output_code_page(previous_page_);
}

}  // namespace vl
