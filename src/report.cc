/*
 * Every message goes through print_text to standard error, one line each, with a prefix naming its
 * kind.
 */
#include "report.h"

#include <cstdio>
#include <string>

namespace vl {

namespace {

void print_line(std::string_view prefix, std::string_view text) {
  print_text(std::string(prefix) + std::string(text) + "\n");
}

}  // namespace

void print_error(const Error& error) {
  // A plain error carries no prefix: only the text its located() gives.
  print_line(error.plain ? "" : "error: ", error.located());
}

void print_error(std::string_view message) { print_error(Error(std::string(message))); }

void print_warning(const Warning& warning) { print_line("warning: ", warning.located()); }

void print_warnings(std::span<const Warning> warnings) {
  for (const Warning& warning : warnings) print_warning(warning);
}

void print_findings(std::span<const Diagnostic> findings, bool as_errors) {
  for (const Diagnostic& finding : findings) as_errors ? print_error(finding) : print_warning(finding);
}

void print_note(std::string_view message) { print_line("note: ", message); }

// Writes the bytes as they are; no line end is added here.
void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace vl
