/*
 * Checks a Config's screen commands for two problems and turns each one into a Warning: cells that
 * run past the end of a row, and text bytes that the font cannot show. For each screen, the
 * commands of its own list and then of its samples' lists share one running number. A warning
 * carries the command's source line when it has one, else its screen and that number. with_layout
 * then merges these with the warnings from reading, ordered by line.
 */
#include "layout.h"

#include <algorithm>
#include <string>

namespace vl {

namespace {

constexpr int kLastColumn = kRowBytes - 1;

std::string action_name(const Command& command) { return command.action == kClear ? "clear" : "write"; }

// Why the command's cells do not all lie on the row, if they do not.
std::string column_problem(const Command& command) {
  if (command.col > kLastColumn) {
    return action_name(command) + " starts at column " + std::to_string(command.col) + "; a row ends at column " +
           std::to_string(kLastColumn);
  }
  // A length of 0 gives last = col - 1, which never passes the row once col itself is inside it.
  int last = command.col + command.len - 1;
  if (last <= kLastColumn) return "";
  return action_name(command) + " of " + std::to_string(command.len) + " cells at column " +
         std::to_string(command.col) + " runs to column " + std::to_string(last) + "; a row ends at column " +
         std::to_string(kLastColumn);
}

// The first byte of the text that the font cannot show, and how many more.
std::string glyph_problem(const Command& command, const Config& config) {
  // Only writes whose string index lies inside config.strings are checked; other commands give no
  // problem here.
  if (command.action != kWrite || !command.string || *command.string >= config.strings.size()) return "";
  const std::string& text = config.strings[*command.string];
  // first stays at text.size() until a byte without a glyph is found.
  size_t first = text.size(), others = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (has_glyph(static_cast<uint8_t>(text[i]))) continue;
    if (first == text.size()) {
      first = i;
    } else {
      ++others;
    }
  }
  if (first == text.size()) return "";
  // Counted from 1 for the message: a bad first byte reads as "text byte 1".
  std::string problem = "text byte " + std::to_string(first + 1) + " is " +
                        hex(static_cast<unsigned char>(text[first])) +
                        ", which has no glyph in the device's font (" + std::to_string(kFirstGlyph) + " to " +
                        std::to_string(kLastGlyph) + ")";
  if (others == 1) problem += ", and 1 more byte after it has none";
  if (others > 1) problem += ", and " + std::to_string(others) + " more bytes after it have none";
  return problem;
}

class LayoutCheck {
 public:
  explicit LayoutCheck(const Config& config) : config_(config) {}

  std::vector<Warning> run() {
    for (size_t screen = 0; screen < config_.screens.size(); ++screen) {
      size_t number = 0;
      const Screen& shown = config_.screens[screen];
      check(shown.commands, screen, number);
      for (const Sample& sample : shown.samples) {
        for (const CommandList& list : sample.command_lists) check(list, screen, number);
      }
    }
    return std::move(warnings_);
  }

 private:
  void check(const CommandList& list, size_t screen, size_t& number) {
    for (const Command& command : list.commands) {
      ++number;
      // A command can yield two warnings, the column one first.
      for (std::string problem : {column_problem(command), glyph_problem(command, config_)}) {
        if (problem.empty()) continue;
        if (command.line > 0) {
          warnings_.emplace_back(std::move(problem), command.line);
        } else {
          warnings_.emplace_back("screen " + std::to_string(screen) + ", command " + std::to_string(number) + ": " +
                                 problem);
        }
      }
    }
  }

  const Config& config_;
  std::vector<Warning> warnings_;
};

}  // namespace

std::vector<Warning> check_layout(const Config& config) { return LayoutCheck(config).run(); }

std::vector<Warning> with_layout(std::vector<Warning> read_warnings, const Config& config) {
  std::vector<Warning> layout = check_layout(config);
  read_warnings.insert(read_warnings.end(), layout.begin(), layout.end());
  // The sort is stable, so warnings on the same line keep their order, with reading warnings ahead
  // of layout ones.
  std::ranges::stable_sort(read_warnings, {}, &Warning::line);
  return read_warnings;
}

}  // namespace vl
