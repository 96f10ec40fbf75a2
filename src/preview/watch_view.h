// What a watch shows in a terminal: as much of the screens as its size
// holds, the messages about the last save, and a status line at the bottom.
// Pure, so that every size can be tried without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "preview/terminal.h"

namespace vl {

struct WatchDrawing {
  std::vector<std::string> screens;   // each its heading and frame, every line ended by '\n'
  std::vector<std::string> messages;  // the errors and warnings of the save, as printed
  std::string file;                   // the file watched
  std::string saved;                  // when the save shown was seen: "12:03:41"
  bool utf8 = true;                   // whether the terminal shows "·"
};

// The lines of a terminal of that size, top first: from screen `first` on,
// the screens that fit whole, in order, or the first alone from its top,
// with a line that says how much of it is below; the messages below them;
// the status line on the last row. Every line cut to the terminal's width.
std::vector<std::string> fit_to_terminal(const WatchDrawing& drawing, size_t first, TerminalSize size);

}  // namespace vl
