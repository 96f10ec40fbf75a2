#include "preview/watch_view.h"

#include <gtest/gtest.h>

#include <utility>

namespace vl {
namespace {

// Four screens of 35 lines, as a heading and a frame take, each line naming
// its screen and place.
WatchDrawing four_screens() {
  WatchDrawing drawing;
  drawing.file = "studio.conf";
  drawing.saved = "12:03:41";
  for (int s = 0; s < 4; ++s) {
    std::string text;
    for (int line = 0; line < 35; ++line) text += "s" + std::to_string(s) + " line " + std::to_string(line) + "\n";
    drawing.screens.push_back(text);
  }
  return drawing;
}

TEST(WatchView, FitsTheScreensToTheTerminal) {
  const std::string more = "    ... 13 more lines below: a taller terminal shows them";
  const struct {
    const char* name;
    TerminalSize size;
    size_t first;
    std::vector<std::string> messages;
    std::vector<std::pair<size_t, std::string>> rows;  // a row and what it shows
  } cases[] = {
      // Too small for one screen: its top, with a mark of what is below.
      {"80x24", {80, 24}, 0, {}, {{0, "s0 line 0"}, {21, "s0 line 21"}, {22, more},
       {23, "watching studio.conf \u00B7 saved 12:03:41 \u00B7 1 of 4 screens \u00B7 n/p moves \u00B7 q quits"}}},
      {"80x24 from screen 2", {80, 24}, 2, {}, {{0, "s2 line 0"}, {22, more}}},
      // Whole screens only, a blank line between them.
      {"80x80", {80, 80}, 0, {}, {{0, "s0 line 0"}, {35, ""}, {36, "s1 line 0"}, {70, "s1 line 34"}, {71, ""},
       {79, "watching studio.conf \u00B7 saved 12:03:41 \u00B7 1-2 of 4 screens \u00B7 n/p moves \u00B7 q quits"}}},
      {"80x80 from screen 3", {80, 80}, 3, {}, {{0, "s3 line 0"}, {34, "s3 line 34"}, {35, ""},
       {79, "watching studio.conf \u00B7 saved 12:03:41 \u00B7 4 of 4 screens \u00B7 n/p moves \u00B7 q quits"}}},
      {"all of them", {80, 150}, 0, {}, {{108, "s3 line 0"}, {142, "s3 line 34"},
       {149, "watching studio.conf \u00B7 saved 12:03:41 \u00B7 4 screens \u00B7 q quits"}}},
      // Lines cut at the width, a character of several bytes as one.
      {"narrow", {12, 24}, 0, {}, {{0, "s0 line 0"}, {22, "    ... 13 m"}, {23, "watching stu"}}},
      // The messages below the screens, which give up the room they take.
      {"with messages", {80, 24}, 0, {"warning: line 3: one", "warning: line 4: two"},
       {{19, "s0 line 19"}, {20, "    ... 15 more lines below: a taller terminal shows them"},
        {21, "warning: line 3: one"}, {22, "warning: line 4: two"}}},
      {"more messages than a third", {80, 10}, 0, {"m1", "m2", "m3", "m4"},
       {{5, "    ... 30 more lines below: a taller terminal shows them"}, {6, "m1"}, {7, "m2"},
        {8, "... 2 more lines of messages"}}},
      {"a single row", {80, 1}, 0, {},
       {{0, "watching studio.conf \u00B7 saved 12:03:41 \u00B7 0 of 4 screens \u00B7 n/p moves \u00B7 q quits"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchDrawing drawing = four_screens();
    drawing.messages = c.messages;
    const std::vector<std::string> lines = fit_to_terminal(drawing, c.first, c.size);
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.size.rows));
    for (const auto& [row, text] : c.rows) EXPECT_EQ(lines[row], text) << "row " << row;
  }
}

// A save that could not be shown: its errors take the whole room.
TEST(WatchView, ErrorsInPlaceOfTheScreens) {
  WatchDrawing drawing;
  drawing.messages = {"error: line 2: 'wrte': unknown keyword"};
  drawing.file = "a.conf";
  drawing.saved = "09:00:00";
  drawing.utf8 = false;
  const std::vector<std::string> lines = fit_to_terminal(drawing, 0, {80, 5});
  const std::vector<std::string> expected = {"error: line 2: 'wrte': unknown keyword", "", "", "",
                                             "watching a.conf - saved 09:00:00 - nothing to show - q quits"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vl
