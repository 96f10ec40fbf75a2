// The one place that prints to standard error: the command layer's voice.
#pragma once

#include <span>
#include <string_view>

#include "diagnostic.h"

namespace vl {

// "error: PLACE: MESSAGE\n", or "NAME: reason\n" for a system error.
void print_error(const Error& error);
void print_error(std::string_view message);
// "warning: PLACE: MESSAGE\n".
void print_warning(const Warning& warning);
void print_warnings(std::span<const Warning> warnings);
// What a check found: warnings, or errors when they refuse the run
// (--strict, or what the device cannot hold).
void print_findings(std::span<const Diagnostic> findings, bool as_errors);
// "note: MESSAGE\n".
void print_note(std::string_view message);
// Text as it stands, its line ends included: what the run is doing, the
// memory report.
void print_text(std::string_view text);

}  // namespace vl
