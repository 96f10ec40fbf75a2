/*
 * Tests check_layout on configurations built by hand and with_layout on texts passed through
 * parse_config. The cases cover the row edge at column 51, bytes without a glyph named as a
 * control character, a UTF-8 character or a stray byte, command numbering across a screen's sample
 * lists, and reader and layout warnings merged in line order. Warnings are compared as located
 * strings.
 */
#include "config/layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/parser.h"

namespace vl {
namespace {

// line defaults to 0, which check_layout takes as a command not from text, so its warnings read
// "screen 0, command 1: ...".
ScreenCommand at(Action action, uint8_t col, uint16_t len, int line = 0) {
  ScreenCommand command;
  command.action = action;
  command.col = col;
  command.len = len;
  command.line = line;
  return command;
}

// One screen whose own list holds the commands, and one text for writes.
Config screen_of(std::vector<ScreenCommand> commands, const std::string& text = "") {
  Config config;
  config.strings = {text};
  for (ScreenCommand& command : commands) {
    if (command.action == kWrite && !text.empty()) {
      command.string = 0;
      command.len = static_cast<uint16_t>(text.size());
    }
  }
  config.screens.emplace_back().commands.commands = std::move(commands);
  return config;
}

std::vector<std::string> located(const std::vector<Warning>& warnings) {
  std::vector<std::string> texts;
  for (const Warning& warning : warnings) texts.push_back(warning.located());
  return texts;
}

TEST(Layout, ColumnsAtTheEdgeOfTheRow) {
  const struct {
    ScreenCommand command;
    std::vector<std::string> expected;
  } cases[] = {
      {at(kClear, 51, 1), {}},
      {at(kClear, 0, 52), {}},
      {at(kClear, 51, 0), {}},
      {at(kClear, 51, 2), {"screen 0, command 1: clear of 2 cells at column 51 runs to column 52; a row ends at column 51"}},
      {at(kClear, 0, 255), {"screen 0, command 1: clear of 255 cells at column 0 runs to column 254; a row ends at column 51"}},
      {at(kWrite, 52, 0), {"screen 0, command 1: write starts at column 52; a row ends at column 51"}},
      {at(kWrite, 255, 255), {"screen 0, command 1: write starts at column 255; a row ends at column 51"}},
      {at(kWrite, 40, 20, 7), {"line 7: write of 20 cells at column 40 runs to column 59; a row ends at column 51"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(located(check_layout(screen_of({c.command}))), c.expected)
        << "col " << int{c.command.col} << " len " << c.command.len;
  }
}

// Every write starts at column 2, so a warning's column is 2 plus the byte offset; in "A\tB" the
// tab sits at offset 1, column 3. " ~\x7f" uses bytes 32, 126 and 127, all inside the font.
TEST(Layout, TextBytesWithoutAGlyph) {
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {" ~\x7f", {}},
      // A UTF-8 character is named as such, once, at the column it would take.
      {"Caf\xC3\xA9", {"screen 0, command 1: \"\xC3\xA9\" (U+00E9) at column 5 has no glyph in the device's font (32 to 127)"}},
      {"\xC3\xA9t\xC3\xA9", {"screen 0, command 1: \"\xC3\xA9\" (U+00E9) at column 2 has no glyph in the device's font (32 to 127), and 2 more bytes after it have none"}},
      {"\xE2\x96\x91", {"screen 0, command 1: \"\xE2\x96\x91\" (U+2591) at column 2 has no glyph in the device's font (32 to 127)"}},
      {"\xF0\x9F\x98\x80", {"screen 0, command 1: \"\xF0\x9F\x98\x80\" (U+1F600) at column 2 has no glyph in the device's font (32 to 127)"}},
      {"A\tB", {"screen 0, command 1: control character 0x09 at column 3 has no glyph in the device's font (32 to 127)"}},
      // Bytes that are no UTF-8: a Latin-1 letter, a cut sequence, an
      // overlong form, a surrogate, a lone continuation byte.
      {"Caf\xE9", {"screen 0, command 1: byte 0xE9, which is not UTF-8, at column 5 has no glyph in the device's font (32 to 127)"}},
      {"\xC3", {"screen 0, command 1: byte 0xC3, which is not UTF-8, at column 2 has no glyph in the device's font (32 to 127)"}},
      {"\xC0\xA0", {"screen 0, command 1: byte 0xC0, which is not UTF-8, at column 2 has no glyph in the device's font (32 to 127), and 1 more byte after it has none"}},
      {"\xED\xA0\x80", {"screen 0, command 1: byte 0xED, which is not UTF-8, at column 2 has no glyph in the device's font (32 to 127), and 2 more bytes after it have none"}},
      {"\x80", {"screen 0, command 1: byte 0x80, which is not UTF-8, at column 2 has no glyph in the device's font (32 to 127)"}},
      {"\x1f\x80\xff",
       {"screen 0, command 1: control character 0x1F at column 2 has no glyph in the device's font (32 to 127), and 2 more bytes after it have none"}},
  };
  for (const auto& c : cases) EXPECT_EQ(located(check_layout(screen_of({at(kWrite, 2, 0)}, c.text))), c.expected) << c.text;
}

// The commands of an image are counted through the screen's own list and
// then through every list of every sample; each problem is told apart.
TEST(Layout, CommandsOfAnImageAreCountedThroughTheScreen) {
  Config config = screen_of({at(kClear, 0, 10), at(kClear, 50, 10)});
  config.screens.push_back(config.screens.front());
  Sample& sample = config.screens[1].samples.emplace_back();
  sample.command_lists.resize(2);
  sample.command_lists[1].commands = {at(kClear, 60, 1)};
  // Replaces the empty string that screen_of added; the clears never read it.
  config.strings = {"\x01"};
  ScreenCommand both = at(kWrite, 51, 2);
  both.string = 0;
  sample.command_lists[1].commands.push_back(both);
  EXPECT_EQ(located(check_layout(config)),
            (std::vector<std::string>{
                "screen 0, command 2: clear of 10 cells at column 50 runs to column 59; a row ends at column 51",
                "screen 1, command 2: clear of 10 cells at column 50 runs to column 59; a row ends at column 51",
                "screen 1, command 3: clear starts at column 60; a row ends at column 51",
                "screen 1, command 4: write of 2 cells at column 51 runs to column 52; a row ends at column 51",
                "screen 1, command 4: control character 0x01 at column 51 has no glyph in the device's font (32 to 127)",
            }));
}

// From text the warnings name lines, the reader's among the layout's.
TEST(Layout, WarningsOfATextInLineOrder) {
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"screen\n write 0 51 \"A\"\n clear 29 0 52\n", {}},
      {"screen\n write 0 300 \"A\"\n",
       {"line 2: '300' is cut to 8 bits and becomes 44"}},
      {"timeout 256\nscreen\n sample 0\n when 1 write 1 0x12C \"AB\"\n",
       {"line 1: '256' is cut to 8 bits and becomes 0", "line 4: '0x12C' is cut to 8 bits and becomes 44"}},
      {"screen\n write 0 -1\n", {"line 2: '-1' is cut to 8 bits and becomes 255",
                                   "line 2: write starts at column 255; a row ends at column 51"}},
      {"screen\n clear 0 0 300\n write 1 50 \"\xC3\xA9\"\n",
       {"line 2: '300' is cut to 8 bits and becomes 44",
        "line 3: \"\xC3\xA9\" (U+00E9) at column 50 has no glyph in the device's font (32 to 127)"}},
      {"T = \"\t\"\nscreen\n\n write 0 0 T\n",
       {"line 4: control character 0x09 at column 0 has no glyph in the device's font (32 to 127)"}},
      // The comment becomes part of the text.
      {"screen\n write 0 0 \"HI # greeting\n write 1 0 \"OK\"\n",
       {"line 2: a quoted text has no closing quote; it runs to the end of the line"}},
  };
  for (const auto& c : cases) {
    std::vector<Warning> read_warnings;
    Result<Config> config = parse_config(c.text, read_warnings);
    ASSERT_TRUE(config) << c.text << config.error().located();
    EXPECT_EQ(located(with_layout(read_warnings, *config)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vl
