#include "report.h"

#include <cstdio>
#include <string>

namespace vl {

namespace {

void print_line(std::string_view prefix, const std::string& text) {
  std::string line = std::string(prefix) + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void print_error(const Error& error) {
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

}  // namespace vl
