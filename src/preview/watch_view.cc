/*
 * Lays out one terminal's worth of a watch: fit_to_terminal shares the rows between screens and
 * messages, add_screens stacks whole screens from the chosen one on, add_messages puts the message
 * lines under them, and the status line takes the last row before every line is cut to the width.
 */
#include "preview/watch_view.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

namespace vl {

namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // With no newline left, find gives npos and the rest is one line; "a\n\nb" gives "a", "" and
    // "b", and a final '\n' adds no empty line.
    const size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// A UTF-8 sequence takes one column: the frames' markers and a file's name
// hold no wide characters.
std::string cut(std::string_view line, size_t columns) {
  size_t shown = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls before the lead byte of
    // character columns + 1: 12 columns keep "    ... 13 m".
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
    if (shown++ == columns) return std::string(line.substr(0, at));
  }
  return std::string(line);
}

std::string plural(size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// "4 screens", or which of them show: "2-3 of 4 screens".
std::string shown_text(size_t first, size_t shown, size_t total) {
  if (total == 0) return "nothing to show";
  if (shown == total) return plural(total, "screen");
  if (shown == 0) return "0 of " + plural(total, "screen");
  std::string range = std::to_string(first + 1);
  if (shown > 1) range += "-" + std::to_string(first + shown);
  return range + " of " + plural(total, "screen");
}

std::string status(const WatchDrawing& drawing, size_t first, size_t shown) {
  const std::string dot = drawing.utf8 ? " \u00B7 " : " - ";
  const size_t total = drawing.screens.size();
  std::string text =
      "watching " + drawing.file + dot + "saved " + drawing.saved + dot + shown_text(first, shown, total);
  if (shown < total) text += dot + "n/p moves";
  return text + dot + "q quits";
}

// Appends the screens from first on that fit in room lines; the count shown.
size_t add_screens(const WatchDrawing& drawing, size_t first, size_t room, std::vector<std::string>& out) {
  size_t shown = 0;
  for (size_t k = first; k < drawing.screens.size(); ++k) {
    const std::vector<std::string> lines = split_lines(drawing.screens[k]);
    const size_t gap = out.empty() ? 0 : 1;
    if (out.size() + gap + lines.size() <= room) {
      if (gap) out.emplace_back();
      out.insert(out.end(), lines.begin(), lines.end());
      ++shown;
      continue;
    }
    // A screen taller than the terminal: its top, where the text begins.
    if (shown == 0 && room > 0) {
      // One row goes to the note: a room of 23 and a 35-line screen keep 22 lines and report 13
      // more; the screen alone overflowed, so kept stays inside it.
      const size_t kept = room - 1;
      out.insert(out.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept));
      out.push_back("    ... " + plural(lines.size() - kept, "more line") + " below: a taller terminal shows them");
      shown = 1;
    }
    // The first screen that does not fit ends the run, so the screens shown are consecutive from
    // first.
    break;
  }
  return shown;
}

void add_messages(std::span<const std::string> messages, size_t room, std::vector<std::string>& out) {
  if (messages.size() <= room) {
    out.insert(out.end(), messages.begin(), messages.end());
  } else if (room > 0) {
    // The last row counts what is left: four lines in a room of three show two and "... 2 more
    // lines of messages".
    out.insert(out.end(), messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(room - 1));
    out.push_back("... " + plural(messages.size() - room + 1, "more line") + " of messages");
  }
}

}  // namespace

std::vector<std::string> fit_to_terminal(const WatchDrawing& drawing, size_t first, TerminalSize size) {
  const size_t rows = static_cast<size_t>(std::max(size.rows, 1));
  const size_t columns = static_cast<size_t>(std::max(size.columns, 1));
  const size_t room = rows - 1;
  // The screens come first: the messages take at most a third of the room
  // beside them.
  std::vector<std::string> messages;
  for (const std::string& text : drawing.messages) std::ranges::move(split_lines(text), std::back_inserter(messages));
  // Without screens the messages may fill the room; with them, 10 rows give room 9, four message
  // lines take min(4, 3) = 3 and the screens 6.
  const size_t message_room = drawing.screens.empty() ? room : std::min(messages.size(), room / 3);
  std::vector<std::string> lines;
  const size_t shown = add_screens(drawing, first, room - message_room, lines);
  add_messages(messages, message_room, lines);
  // Pads with blank rows so the status line lands on the last row; the shares above never pass
  // room.
  lines.resize(room);
  lines.push_back(status(drawing, first, shown));
  for (std::string& line : lines) line = cut(line, columns);
  return lines;
}

}  // namespace vl
