/*
 * Finds what the device cannot show in a configuration and reports it only as warnings.
 * LayoutCheck goes through each screen's own command list and then each list of each sample,
 * numbering commands per screen. Every command is passed to column_problem and to glyph_problem. A
 * warning takes the command's line and column when line is above 0, and otherwise reads "screen S,
 * command C". with_layout appends these to the reader's warnings and stable-sorts the result by
 * line.
 */
#include "config/layout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace vl {

namespace {

// The tests' messages show this as 51, so a row has cells 0 to 51.
constexpr int kLastColumn = kRowBytes - 1;

std::string action_name(const ScreenCommand& command) { return command.action == kClear ? "clear" : "write"; }

// Why the command's cells do not all lie on the row, if they do not.
std::string column_problem(const ScreenCommand& command) {
  if (command.col > kLastColumn) {
    return action_name(command) + " starts at column " + std::to_string(command.col) + "; a row ends at column " +
           std::to_string(kLastColumn);
  }
  int last = command.col + command.len - 1;
  if (last <= kLastColumn) return "";
  return action_name(command) + " of " + std::to_string(command.len) + " cells at column " +
         std::to_string(command.col) + " runs to column " + std::to_string(last) + "; a row ends at column " +
         std::to_string(kLastColumn);
}

// What starts at the front of text, which has no glyph, as a user would
// name it: the character of a UTF-8 sequence, or else the byte. Sets size
// to the bytes it takes.
std::string name_without_glyph(std::string_view text, size_t& size) {
  const unsigned char byte = static_cast<unsigned char>(text.front());
  size = 1;
  if (byte < kFirstGlyph) return "control character " + hex(byte, 2);
  if (std::optional<Utf8Character> character = utf8_character(text)) {
    size = character->size;
    return "\"" + std::string(text.substr(0, size)) + "\" (U+" + hex(character->code, 4).substr(2) + ")";
  }
  return "byte " + hex(byte, 2) + ", which is not UTF-8,";
}

// The first character of the text that the font cannot show, where it
// would be on the row, and how many more bytes have no glyph.
std::string glyph_problem(const ScreenCommand& command, const Config& config) {
  if (command.action != kWrite || !command.string || *command.string >= config.strings.size()) return "";
  const std::string_view text = config.strings[*command.string];
  const auto first = std::ranges::find_if_not(text, [](char byte) { return has_glyph(static_cast<unsigned char>(byte)); });
  if (first == text.end()) return "";
  const size_t at = static_cast<size_t>(first - text.begin());
  size_t size = 0;
  std::string problem = name_without_glyph(text.substr(at), size) + " at column " +
                        std::to_string(command.col + at) + " has no glyph in the device's font (" +
                        std::to_string(kFirstGlyph) + " to " + std::to_string(kLastGlyph) + ")";
  const auto others = std::ranges::count_if(text.substr(at + size), [](char byte) {
    return !has_glyph(static_cast<unsigned char>(byte));
  });
  if (others == 1) problem += ", and 1 more byte after it has none";
  if (others > 1) problem += ", and " + std::to_string(others) + " more bytes after it have none";
  return problem;
}

class LayoutCheck {
 public:
  explicit LayoutCheck(const Config& config) : config_(config) {}

  // number restarts for each screen but is passed by reference through check, so counting runs on
  // through the screen's own list and every sample list.
  std::vector<Warning> run() {
    for (size_t screen = 0; screen < config_.screens.size(); ++screen) {
      size_t number = 0;
      const Screen& shown = config_.screens[screen];
      check(shown.commands, screen, number);
      for (const Sample& sample : shown.samples) {
        for (const ScreenCommandList& list : sample.command_lists) check(list, screen, number);
      }
    }
    // warnings_ is moved out, so each LayoutCheck serves one run, as check_layout uses it.
    return std::move(warnings_);
  }

 private:
  // number is raised before any problem is found, so commands that have no problem still take
  // their number. A command can yield two warnings, the column one first.
  void check(const ScreenCommandList& list, size_t screen, size_t& number) {
    for (const ScreenCommand& command : list.commands) {
      ++number;
      for (std::string problem : {column_problem(command), glyph_problem(command, config_)}) {
        if (problem.empty()) continue;
        if (command.line > 0) {
          warnings_.emplace_back(std::move(problem), command.line, command.column);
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

// The sort is stable, so on a shared line the reader's warnings stay ahead of the layout's, and
// each group keeps its own order.
std::vector<Warning> with_layout(std::vector<Warning> read_warnings, const Config& config) {
  std::vector<Warning> layout = check_layout(config);
  read_warnings.insert(read_warnings.end(), layout.begin(), layout.end());
  std::ranges::stable_sort(read_warnings, {}, &Warning::line);
  return read_warnings;
}

}  // namespace vl
