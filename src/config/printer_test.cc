/*
 * Tests print_config three ways: exact text for hand-built configurations, parsing the printed
 * text back, and round trips of 300 seeded random configurations. Write and Bare build commands
 * with and without a pooled text. Dump flattens every model field into text so that a mismatch
 * shows where. RandomConfig builds only printable configurations and pools texts in the order the
 * printer writes them, so the parser's rebuilt pool can match index for index.
 */
#include "config/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "config/parser.h"

namespace vl {
namespace {

// The len is stored as given and is not taken from the text; print_command never prints len for a
// write that has a text.
ScreenCommand Write(uint8_t row, uint8_t col, uint8_t string, uint16_t len) {
  return {.action = kWrite, .row = row, .col = col, .len = len, .string = string};
}
// The action is taken as given, so tests can build commands whose action is neither kWrite nor
// kClear.
ScreenCommand Bare(uint8_t action, uint8_t row, uint8_t col, uint16_t len) {
  return {.action = action, .row = row, .col = col, .len = len, .string = std::nullopt};
}

// With no controls or screens, only the timeout statement remains.
TEST(PrinterTest, EmptyConfigIsTheTimeoutAlone) {
  Config config;
  config.timeout = 7;
  EXPECT_EQ(print_config(config), "timeout 7\n");
}

TEST(PrinterTest, StatementsAndCommands) {
  Config config;
  // The texts hold a double quote, a backslash, a tab and two blanks in a row; only the quote and
  // the backslash gain a backslash, and the tab and blanks go out unchanged.
  config.strings = {"say \"hi\" \\o/", "\t two  blanks"};
  // Mode 0 has no word, so "control 4 \n" shows the pin alone; screen numbers repeat as given, as
  // in "0 0 1".
  config.controls = {{.pin = 23, .mode = kManual, .screens = {0, 0, 1}},
                     {.pin = 4, .mode = 0, .screens = {}},
                     {.pin = 5, .mode = kAlways, .screens = {1}}};
  Screen& first = config.screens.emplace_back();
  first.mode = kNotify;
  // Bare(0, ...) and Bare(3, ...) are neither write nor clear, so print_command skips them and
  // they are missing from the expected text; Bare(kWrite, 3, 4, 5) prints its len 5 as a number.
  first.commands.commands = {Write(0, 1, 0, 12), Bare(kWrite, 3, 4, 5), Bare(kClear, 29, 255, 255),
                             Bare(0, 1, 1, 1), Bare(3, 1, 1, 1), Write(2, 0, 1, 14)};
  // A clear that holds a text prints as a clear.
  ScreenCommand clear_with_text = Write(6, 7, 1, 14);
  // print_command uses the text only when the action is kWrite, so this clear prints its len:
  // "clear 6 7 14".
  clear_with_text.action = kClear;
  first.commands.commands.push_back(clear_with_text);
  Screen& second = config.screens.emplace_back();
  // Mode 9 has no word, so the expected line is "screen \n" with nothing after it.
  second.mode = 9;
  // A sample whose lists are all empty prints only its "sample" line and no "when".
  second.samples.push_back(Sample());
  // Lists 5 and 7 print as "when 00000101" and "when 00000111": the index in kWhenDigits binary
  // digits. The sample's other lists stay empty and print nothing.
  second.samples.push_back(Sample({8, 9, 23}));
  second.samples.back().command_lists[5].commands = {Bare(kClear, 1, 2, 3)};
  second.samples.back().command_lists[7].commands = {Bare(kClear, 4, 5, 6), Bare(kWrite, 7, 8, 9)};
  second.samples.push_back(Sample({1}));
  second.samples.back().command_lists[1].commands = {Write(5, 5, 1, 14)};

  // The timeout is left at its default, 100. Every pin, screen number and mode word is followed by
  // a blank, which is why so many lines end in " \n".
  EXPECT_EQ(print_config(config),
            "timeout 100\n"
            "control 23 manual 0 0 1 \n"
            "control 4 \n"
            "control 5 always 1 \n"
            "screen notify \n"
            "write 0 1 \"say \\\"hi\\\" \\\\o/\"\n"
            "write 3 4 5\n"
            "clear 29 255 255\n"
            "write 2 0 \"\t two  blanks\"\n"
            "clear 6 7 14\n"
            "screen \n"
            "sample \n"
            "sample 8 9 23 \n"
            "when 00000101\n"
            "clear 1 2 3\n"
            "when 00000111\n"
            "clear 4 5 6\n"
            "write 7 8 9\n"
            "sample 1 \n"
            "when 00000001\n"
            "write 5 5 \"\t two  blanks\"\n");
}

// The parser accepts the printed text, and the parsed model matches the printed one in its pool
// and its commands.
TEST(PrinterTest, PrintedTextReadsBack) {
  Config config;
  config.strings = {"say \"hi\" \\o/", "\t two  blanks"};
  Screen& screen = config.screens.emplace_back();
  screen.commands.commands = {Write(0, 1, 0, 12), Bare(kWrite, 3, 4, 5), Write(2, 0, 1, 14)};
  screen.samples.push_back(Sample({1}));
  screen.samples.back().command_lists[1].commands = {Bare(kClear, 1, 2, 3)};

  // When parsing fails, located() puts the error's position in the assertion message.
  Result<Config> parsed = parse_config(print_config(config));
  ASSERT_TRUE(parsed) << parsed.error().located();
  const Config& read = *parsed;
  // The pools match because the writes name text 0 before text 1, the order in which the parser
  // meets them.
  EXPECT_EQ(read.strings, config.strings);
  const std::vector<ScreenCommand>& commands = read.screens.at(0).commands.commands;
  ASSERT_EQ(commands.size(), 3u);
  // The write without a text keeps its length.
  EXPECT_EQ(commands[1].action, kWrite);
  // No quoted text follows, so the printed number 5 is read back as the len.
  EXPECT_EQ(commands[1].len, 5);
  EXPECT_FALSE(commands[1].string.has_value());
  EXPECT_EQ(commands[2].string, 1);
  const Sample& sample = read.screens[0].samples.at(0);
  // The pinless list 0 stays empty and list 1 keeps its one clear, so "when 00000001" reached the
  // right list.
  EXPECT_TRUE(sample.command_lists[0].commands.empty());
  EXPECT_EQ(sample.command_lists[1].commands.size(), 1u);
}

// Every field of a configuration in one text that
// shows where two configurations differ.
std::string Dump(const Config& config) {
  // Unlike print_config, Dump also shows len and the pool index of every command. It brackets each
  // text so that leading and trailing blanks show.
  std::string out = "timeout " + std::to_string(config.timeout) + "\n";
  for (const std::string& text : config.strings) out += "string [" + text + "]\n";
  for (const Control& control : config.controls) {
    out += "control pin " + std::to_string(control.pin) + " mode " + std::to_string(control.mode) + " screens";
    for (uint8_t screen : control.screens) out += ' ' + std::to_string(screen);
    out += "\n";
  }
  auto dump_list = [&](const ScreenCommandList& list) {
    for (const ScreenCommand& c : list.commands) {
      // std::to_string takes the uint8_t fields as integers, so they print as numbers rather than
      // as characters; "-" marks a command without a text.
      out += "  command " + std::to_string(c.action) + " " + std::to_string(c.row) + " " + std::to_string(c.col) +
             " " + std::to_string(c.len) + " " + (c.string ? std::to_string(*c.string) : "-") + "\n";
    }
  };
  for (const Screen& screen : config.screens) {
    out += "screen mode " + std::to_string(screen.mode) + "\n";
    dump_list(screen.commands);
    for (const Sample& sample : screen.samples) {
      out += " sample";
      for (uint8_t pin : sample.pins) out += ' ' + std::to_string(pin);
      out += "\n";
      for (size_t v = 0; v < sample.command_lists.size(); ++v) {
        // Every list gets a line, the empty ones too, so a sample whose list count differs shows
        // up as a difference.
        out += " list " + std::to_string(v) + "\n";
        dump_list(sample.command_lists[v]);
      }
    }
  }
  return out;
}

// Builds configurations the language can express, pooling texts in the
// order the printer writes them, as the parser does.
class RandomConfig {
 public:
  explicit RandomConfig(unsigned seed) : random_(seed) {}

  // Screens are counted before the controls are made, so every screen number a control names falls
  // within 0 to screens - 1.
  Config Make() {
    Config config;
    config.timeout = Pick(0, 255);
    int screens = Pick(0, 4);
    for (int c = Pick(0, 3); c > 0; --c) {
      Control& control = config.controls.emplace_back();
      control.pin = Pick(0, kNumPins - 1);
      // Modes are drawn only from kManual to kAlways, unlike the unnamed 0 and 9 used in the
      // hand-built test.
      control.mode = Pick(kManual, kAlways);
      // With no screens the loop runs zero times; Pick(0, screens - 1) would otherwise ask
      // uniform_int_distribution for the invalid range 0 to -1.
      for (int s = screens == 0 ? 0 : Pick(0, 3); s > 0; --s) control.screens.push_back(Pick(0, screens - 1));
    }
    for (int s = 0; s < screens; ++s) {
      Screen& screen = config.screens.emplace_back();
      screen.mode = Pick(kManual, kAlways);
      // The screen's own list is filled before its samples, and the samples' lists by index, the
      // same order in which print_screen writes them.
      FillList(config, screen.commands);
      for (int n = Pick(0, 2); n > 0; --n) {
        std::vector<uint8_t> pins;
        // Up to three pins are drawn, and the same pin may be drawn twice.
        for (int p = Pick(0, 3); p > 0; --p) pins.push_back(Pick(0, kNumPins - 1));
        Sample& sample = screen.samples.emplace_back(Sample(std::move(pins)));
        for (ScreenCommandList& list : sample.command_lists) {
          // Each list gets commands one time in three, and FillList may still add none.
          if (Pick(0, 2) == 0) FillList(config, list);
        }
      }
    }
        return config;
  }

 private:
  // Both ends of the range are included.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void FillList(Config& config, ScreenCommandList& list) {
    for (int n = Pick(0, 4); n > 0; --n) {
      // col and len can take any value from 0 to 255; a write that gets no text keeps this random
      // len, which the printer writes as a number.
      ScreenCommand command = Bare(Pick(kWrite, kClear), Pick(0, kNumRows - 1), Pick(0, 255), Pick(0, 255));
      // Three writes in four get a text.
      if (command.action == kWrite && Pick(0, 3) != 0) {
        std::string text = Text();
        // An equal text that is already pooled is reused by its index; add_string is called only
        // for a new text. The pool therefore holds no duplicates and lists texts in order of first
        // use.
        auto pooled = std::find(config.strings.begin(), config.strings.end(), text);
        config.set_string(command, pooled != config.strings.end() ? static_cast<uint8_t>(pooled - config.strings.begin())
                                                                  : config.add_string(text));
      }
      list.commands.push_back(command);
    }
  }

  // Bytes a quoted text can carry, blanks, quotes and backslashes included;
  // a few texts repeat so that the pool shares them.
  std::string Text() {
    static constexpr std::string_view kBytes = "AZaz09 \t\"\\'!?.,;:()\r\v\x80\xff";
    // One text in five is the same fixed word, so that the reuse branch in FillList runs.
    if (Pick(0, 4) == 0) return "SHARED";
    // The first byte comes from the first six bytes of kBytes; later bytes can be any byte of the
    // set.
    std::string text(1, kBytes[Pick(0, 5)]);
    // Up to 20 more bytes follow, so a text is 1 to 21 bytes long.
    for (int n = Pick(0, 20); n > 0; --n) text += kBytes[Pick(0, kBytes.size() - 1)];
    return text;
  }

  // A fixed seed per RandomConfig makes each failing case reproducible from the seed in the
  // message.
  std::mt19937 random_;
};

// For each seed the printed text must parse, its model must Dump equal to the original, and
// printing the parsed model must give the same text again.
TEST(PrinterTest, RoundTripGivesTheSameModel) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    Config config = RandomConfig(seed).Make();
    std::string text = print_config(config);
    Result<Config> parsed = parse_config(text);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().located() << text;
    const Config& read = *parsed;
    EXPECT_EQ(Dump(read), Dump(config)) << "seed " << seed << "\n" << text;
    EXPECT_EQ(print_config(read), text) << "seed " << seed;
  }
}

}  // namespace
}  // namespace vl
