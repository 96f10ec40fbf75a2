// The one place that prints: standard error, the command layer's voice, and
// standard output, its data.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"

namespace vl {

// "error: PLACE: MESSAGE\n", or "NAME: reason\n" for a system error.
void print_error(const Error& error);
void print_error(std::string_view message);
// "warning: PLACE: MESSAGE\n".
void print_warning(const Warning& warning);
// The first of each kind (first_of_each_kind).
void print_warnings(std::span<const Warning> warnings);
// "note: MESSAGE\n".
void print_note(std::string_view message);
// "hint: MESSAGE\n": what the user can do about what went wrong.
void print_hint(std::string_view message);
// Text as it stands, its line ends included: what the run is doing, the
// memory report.
void print_text(std::string_view text);
// Standard output's one writer (but for a file named "-", which files.h
// writes whole): the data a script reads, such as the help, a list of
// devices or an identification.
void print_output(std::string_view data);

// The progress of one phase of a transfer ("Updating application: "). On a
// terminal a bar, the share done and the seconds since the phase began are
// drawn anew as it goes; elsewhere the label is printed when the phase
// begins and the count when it ends, so that a log holds a line per phase.
class Progress {
 public:
  // unit follows the count: " bytes transferred...".
  Progress(std::string label, std::string unit, size_t total);
  void update(size_t done);
  // Ends the line with the outcome: "OK", "FAILED!", or nothing.
  void finish(std::string_view outcome);

 private:
  std::string bar() const;

  std::string label_;
  std::string unit_;
  size_t total_;
  size_t done_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vl
