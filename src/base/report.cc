/*
 * Everything printed goes through print_text to standard error or print_output to standard output,
 * each a single fwrite of the bytes as given. The error, warning, note and hint forms only build
 * the line first. Progress writes on standard error: off a terminal the constructor prints the
 * bare label and finish adds the count and outcome to the same line; on a terminal each update
 * redraws the whole line after a carriage return.
 */
#include "base/report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "base/platform.h"

namespace vl {

namespace {

void print_line(std::string_view prefix, std::string_view text) {
  print_text(std::string(prefix) + std::string(text) + "\n");
}

}  // namespace

void print_error(const Error& error) { print_text(error_lines(error)); }

void print_error(std::string_view message) { print_error(Error(std::string(message))); }

void print_warning(const Warning& warning) { print_text(warning_line(warning)); }

void print_warnings(std::span<const Warning> warnings) {
  for (const Warning& warning : first_of_each_kind(warnings)) print_warning(warning);
}

void print_note(std::string_view message) { print_line("note: ", message); }

void print_hint(std::string_view message) { print_line("hint: ", message); }

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void print_output(std::string_view data) { std::fwrite(data.data(), 1, data.size(), stdout); }

Progress::Progress(std::string label, std::string unit, size_t total)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), terminal_(is_terminal(stderr)) {
  // No newline here: finish, or the next update's carriage return, completes the line.
  print_text(terminal_ ? label_ + bar() : label_);
}

void Progress::update(size_t done) {
  done_ = done;
  if (terminal_) print_text("\r" + label_ + bar());
}

void Progress::finish(std::string_view outcome) {
  const std::string count = std::to_string(done_) + " of " + std::to_string(total_) + unit_;
  // On a terminal the bar stays as last drawn.
  print_text((terminal_ ? std::string(" ") : count) + std::string(outcome) + "\n");
}

// "|##########..........|  50%  1.2 s"
std::string Progress::bar() const {
  constexpr size_t kWidth = 30;
  // A total of 0 counts as all done. Otherwise division truncates, so 1 of 3 gives 33 percent and,
  // with kWidth 30, 990 / 100 = 9 marks.
  const size_t percent = total_ == 0 ? 100 : done_ * 100 / total_;
  const size_t filled = percent * kWidth / 100;
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                          .count() / 100;
  std::string share = std::to_string(percent) + "%";
  // Pads the share to five columns: "5%" gets three spaces, "50%" two, "100%" one.
  share.insert(0, 5 - std::min<size_t>(share.size(), 4), ' ');
  return "|" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "|" + share + "  " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace vl
