/*
 * Tests the configuration parser end to end: ParserTest passes texts to parse_config, keeps the
 * resulting Config or Error in its fields, and each test compares fields, printed forms or located
 * messages against fixed expectations. The word-level functions for numbers, keywords, modes,
 * texts and blanks are tested directly, without the fixture. Several tests round-trip through
 * print_config. The error tests go through name_lines and error_lines to check the
 * FILE:LINE:COLUMN form and the cap of twenty errors. Limits such as 255 entries, rows 0 to 29,
 * pins 0 to 23 and seven sample pins are probed at and just past their edges.
 */
#include "config/parser.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "config/load.h"
#include "config/printer.h"
#include "test_support.h"

namespace vl {
namespace {

// The hint that follows an unknown word where a new statement could begin after a screen; cases
// that expect this hint concatenate it onto their expected line.
constexpr std::string_view kExpectedAfterScreen = " (expected write, clear, screen, sample, control or timeout)";

// Each Parse overwrites both config_ and error_, so a test only ever reads the result of its
// latest parse.
class ParserTest : public testing::Test {
 protected:
  bool Parse(std::string_view text) {
    // A failure resets config_ to a default Config, and a success resets error_ to a default
    // Error, so no state from an earlier parse in the same test survives into later checks.
    Result<Config> parsed = parse_config(text);
    config_ = parsed ? *parsed : Config();
    error_ = parsed ? vl::Error() : parsed.error();
    return bool(parsed);
  }
  // The message of a text that must fail, with its place.
  std::string Error(std::string_view text) {
    // EXPECT rather than ASSERT, so the message is still returned and compared when the text
    // parses by mistake.
    EXPECT_FALSE(Parse(text)) << text;
    return error_.located();
  }
  // ASSERT_TRUE in a helper returns only from the helper, so the test goes on checking a default
  // Config; the streamed located error shows why the parse failed.
  void MustParse(std::string_view text) { ASSERT_TRUE(Parse(text)) << text << "\n" << error_.located(); }
  // A text of count lines, each line_text.
  static std::string Repeat(std::string_view line_text, int count) {
    std::string text;
    // Every line ends with a line feed, so Repeat("bogus", 2) is "bogus\nbogus\n" and the last
    // line of the text is line count; the limit tests rely on this to predict the line numbers in
    // their messages.
    for (int i = 0; i < count; ++i) text.append(line_text).append("\n");
    return text;
  }
  const ScreenCommand& OwnCommand(size_t screen, size_t index) const {
    // at() throws on a missing screen or command instead of reading past the vector, and gtest
    // reports the exception as a failure.
    return config_.screens.at(screen).commands.commands.at(index);
  }

  Config config_;
  vl::Error error_;
};

// Checks the parse of worked_example field by field, then its whole printed form.
TEST_F(ParserTest, Example) {
  MustParse(worked_example());
  EXPECT_EQ(config_.timeout, 50);
  ASSERT_EQ(config_.controls.size(), 1u);
  EXPECT_EQ(config_.controls[0].pin, 16);
  EXPECT_EQ(config_.controls[0].mode, kNotify);
  EXPECT_EQ(config_.controls[0].screens, std::vector<uint8_t>{1});
  EXPECT_EQ(config_.strings, (std::vector<std::string>{"READY", "NO USER CONFIGURATION FOUND", "OK", "FAILED!"}));
  ASSERT_EQ(config_.screens.size(), 2u);
  EXPECT_EQ(config_.screens[0].mode, kAlways);
  EXPECT_EQ(config_.screens[1].mode, kManual);

  // The sample reads pins 0 and 1, so it has 2 to the power 2 = 4 condition lists, one for each of
  // 00, 01, 10 and 11; in the example, list 2 (condition 10) stays empty.
  const Sample& sample = config_.screens[1].samples.at(0);
  EXPECT_EQ(sample.pins, (std::vector<uint8_t>{0, 1}));
  ASSERT_EQ(sample.command_lists.size(), 4u);
  EXPECT_TRUE(sample.command_lists[2].commands.empty());
  const ScreenCommand& clear = sample.command_lists[0].commands.at(0);
  EXPECT_EQ(clear.action, kClear);
  EXPECT_EQ(clear.row, 4);
  EXPECT_EQ(clear.len, 7);
  EXPECT_FALSE(clear.string.has_value());
  // List 3 is condition 11; pool index 3 is "FAILED!", and its len of 7 is the length of that
  // text.
  const ScreenCommand& failed = sample.command_lists[3].commands.at(0);
  EXPECT_EQ(failed.action, kWrite);
  EXPECT_EQ(failed.row, 4);
  EXPECT_EQ(failed.string, 3);
  EXPECT_EQ(failed.len, 7);

  // The printed form writes each condition as eight binary digits and leaves out the empty list 2
  // entirely.
  EXPECT_EQ(print_config(config_),
            "timeout 50\n"
            "control 16 notify 1 \n"
            "screen always \n"
            "write 0 0 \"READY\"\n"
            "screen manual \n"
            "write 2 0 \"NO USER CONFIGURATION FOUND\"\n"
            "sample 0 1 \n"
            "when 00000000\n"
            "clear 4 0 7\n"
            "when 00000001\n"
            "write 4 0 \"OK\"\n"
            "when 00000011\n"
            "write 4 0 \"FAILED!\"\n");
}

// The same statements on one line, with the when lists in a different order and the second screen
// given no mode word, print exactly as the example. So line layout and list order do not matter,
// and a screen without a mode prints as manual.
TEST_F(ParserTest, LayoutOfLinesChangesNothing) {
  MustParse(worked_example());
  std::string spread = print_config(config_);
  MustParse(
      "timeout 50 control 16 notify 1 screen always write 0 0 \"READY\" screen write 2 0 "
      "\"NO USER CONFIGURATION FOUND\" sample 0 1 when 01 write 4 0 \"OK\" when 11 write 4 0 "
      "\"FAILED!\" when 00 clear 4 0 7");
  EXPECT_EQ(print_config(config_), spread);
}

TEST_F(ParserTest, TextsWithoutStatements) {
  // Blank lines, comments, CR LF pairs, a tab-only line and symbol definitions on their own yield
  // no statements, so timeout keeps its default of 100.
  for (std::string_view text : {"", "\n\n", "# comment\n  # indented\n\r\nA = 1\n\t\n", "B = x"}) {
    MustParse(text);
    EXPECT_EQ(config_.timeout, 100);
    EXPECT_TRUE(config_.controls.empty());
    EXPECT_TRUE(config_.screens.empty());
  }
}

TEST_F(ParserTest, ErrorsOfTheLanguage) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Each case expects only the first error, in the "line N: message" form that Error returns.
  const Case cases[] = {
      {"screens 2", "line 1: '2': unknown keyword (expected write, clear, screen, sample, control or timeout)"},
      {"screen\n\n\"hello there\"", "line 3: '\"hello there': unknown keyword (expected write, clear, screen, sample, control or timeout)"},
      {"screen\n  write 1 2\n\n  bogus", "line 4: 'bogus': unknown keyword"},
      {"Screen", "line 1: 'Screen': unknown keyword"},
      {"\n\nsample 1", "line 3: sample specified before any screens"},
      {"timeout 5\nwrite 1", "line 2: command specified before any screens"},
      // The word after "timeout" is consumed, even a keyword.
      {"timeout screen\nwrite 1", "line 2: command specified before any screens"},
      {"screen\ncontrol 1\n  clear 0", "line 3: command specified before any screens"},
      {"control", "line 1: control: no control pin specified"},
      {"\ncontrol manual 1", "line 2: control: no control pin specified"},
      {"screen sample 0 when", "line 1: when without a condition (binary digits, such as 01)"},
      {"screen sample 0\n when 2", "line 2: when without a condition (binary digits, such as 01)"},
      {"screen sample 0 1\nwhen 100", "line 2: '100': condition out of range (a sample of 2 pins has conditions 00 to 11)"},
      {"screen sample 4 when 10", "line 1: '10': condition out of range (a sample of 1 pin has conditions 0 to 1)"},
      {"screen sample when 1", "line 1: '1': condition out of range (a sample of 0 pins has conditions 0 to 0)"},
      // A bare word where a write's text belongs is most likely the text.
      {"screen\nwrite 0 0 A", "line 2: 'A': unknown keyword (a text to write goes in double quotes: \"A\")"},
      {"screen sample 1 when 1 write 2 3 Hello World", "line 1: 'Hello': unknown keyword (a text to write goes in double quotes: \"Hello\")"},
      // The suggested text reads back as the word: quotes and backslashes
      // escaped, control bytes shown escaped.
      {"screen\nwrite 0 0 a\"bc\"", "line 2: 'a\"bc': unknown keyword (a text to write goes in double quotes: \"a\\\"bc\")"},
      {"screen\nwrite 0 0 a\\\\b", "line 2: 'a\\b': unknown keyword (a text to write goes in double quotes: \"a\\\\b\")"},
      {"screen\nwrite 0 0 x\x1B", "line 2: 'x\\x1B': unknown keyword (a text to write goes in double quotes: \"x\\x1B\")"},
      {"screen\nwrite 0 0 \"A\" B", "line 2: 'B': unknown keyword"},
      {"screen\nclear 0 0 B", "line 2: 'B': unknown keyword"},
      // Control bytes in a word are shown escaped, never sent to the terminal.
      {"screen\n\fbogus\x1B[2J", "line 2: '\\fbogus\\x1B[2J': unknown keyword"},
      {"A = 1\n\nA = 2", "line 3: 'A': symbol already defined"},
      {"A=1\n  A x = 2", "line 2: 'A': symbol already defined"},
      // The line of the offending word, also when a symbol put it there.
      {"S = bogus\nscreen\n\nS", "line 4: 'bogus': unknown keyword"},
      {"SELF = write SELF\nscreen\nSELF", "line 3: 'SELF': symbol refers to itself"},
      {"A = B\nB = screen A\nA", "line 3: 'A': symbol refers to itself"},
      // A "#" after an odd number of double quotes is no comment, nor is any
      // later "#" of the line.
      {"screen write 0 0 \"a#b\" # c", "line 1: '#': unknown keyword"},
      {"screen write 0 0 \"a\\\"b\" # c", "line 1: '#': unknown keyword"},
      // An "=" outside quotes makes a definition, also after a quoted one.
      {"screen\nwrite 0 0 \"x=y\" = 1\nwrite 1", "line 3: '1': unknown keyword (expected write, clear, screen, sample, control or timeout)"},
      {"\n\xEF\xBB\xBFscreen", "line 2: '\xEF\xBB\xBFscreen': unknown keyword"},
      // A carriage return without a line feed, anywhere: old Mac line ends
      // would make lines vanish into comments.
      {"screen\rwrite 0 0 \"x\"\r",
       "line 1: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"# s\rscreen\r write 0 0 \"HI\"\r\n",
       "line 1: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"screen\r\nwrite 0 0 \"x\"\r\n\nwrite 1 0\r\"ab\"\r\n",
       "line 4: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"screen\r\nwrite 0 0 \"x\"\r\r\n",
       "line 2: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"\r\r", "line 1: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"screen\n  \r screen\n", "line 2: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      {"screen\nwrite 1\r2 3", "line 2: a carriage return without a line feed (old Mac line ends); save the text with Unix or Windows line ends"},
      // Lines are counted by line feeds alone, however long.
      {"screen\n#" + std::string(100000, 'x') + "\n\nbogus", "line 4: 'bogus': unknown keyword"},
  };
  // substr(0, 80) keeps the failure output short for the case texts that run to 100000 bytes.
  for (const Case& c : cases) EXPECT_EQ(Error(c.text), c.error) << c.text.substr(0, 80);
}

// What a run prints for a text: every error it can tell, each as
// FILE:LINE:COLUMN, where an editor jumps to the word.
TEST_F(ParserTest, EveryErrorWhereAnEditorFindsIt) {
  using namespace std::string_literals;
  // Unlike the cases above, these compare the full printed report: every error, each with its
  // file, line and column.
  struct Case {
    std::string text;
    std::string printed;
  };
  std::string twenty;
  // Twenty expected lines, one per line of Repeat("bogus", n), each at column 1.
  for (int line = 1; line <= 20; ++line) twenty += "s.conf:" + std::to_string(line) + ":1: error: 'bogus': unknown keyword\n";
  const Case cases[] = {
      // After an error in a screen its commands are still its own.
      {"screen\n  wrte 0 0 \"A\"\n  write 1 0 \"B\"\n  write 40 0 \"C\"\n",
       "s.conf:2:3: error: 'wrte': unknown keyword\ns.conf:4:9: error: '40': row out of range (0 to 29)\n"},
      {"screen\nsample 0 30\n when 1 write 0 0 \"x\"\n when 11 clear 1 0 3\nscreen 0\n",
       "s.conf:2:10: error: '30': pin out of range (0 to 23)\n"
       "s.conf:5:8: error: '0': unknown keyword" + std::string(kExpectedAfterScreen) + "\n"},
      // What could stand where a statement ended.
      {"screen\ncontrol 5 screen 0\n", "s.conf:2:18: error: '0': unknown keyword" + std::string(kExpectedAfterScreen) + "\n"},
      {"screen\nwrite 0 0 \"A\" \"B\"\n", "s.conf:2:15: error: '\"B': unknown keyword (a write takes one text)\n"},
      {"screen\ncontrol 1 0 \"x\"\n",
       "s.conf:2:13: error: '\"x': unknown keyword (expected a screen number, screen, sample, control or timeout)\n"},
      // A symbol's words stand where its name does.
      {"S = bogus\nscreen\n\tS\n", "s.conf:3:2: error: 'bogus': unknown keyword\n"},
      // After a control a command is an error each time.
      {"screen\ncontrol 1 0\nwrite 0 0\n clear 0 0\n",
       "s.conf:3:1: error: command specified before any screens\ns.conf:4:2: error: command specified before any screens\n"},
      // Every screen a control names beyond those defined.
      {"control 1 3\ncontrol 2 manual 4\n",
       "s.conf:1:11: error: '3': no screen 3 (0 defined)\ns.conf:2:18: error: '4': no screen 4 (0 defined)\n"},
      // A value on the next line still belongs to the statement; another
      // word there begins the next.
      {"screen\ncontrol 30 0\n  1\nbogus 1\n",
       "s.conf:2:9: error: '30': pin out of range (0 to 23)\ns.conf:4:1: error: 'bogus': unknown keyword\n"},
      // Lines refused as they are read are all told; the statements are
      // not read then, since words are missing from them.
      {"screen\n\0\nA = 1\n A = 2\nbogus\n"s,
       "s.conf:2:1: error: NUL byte in text\ns.conf:4:2: error: 'A': symbol already defined\n"},
      {"screen\nwrite 0\r1\n", "s.conf:2:8: error: a carriage return without a line feed (old Mac line ends); save the text "
                               "with Unix or Windows line ends\n"},
      // No more than twenty, and a last line when there were more.
      {Repeat("bogus", 20), twenty},
      {Repeat("bogus", 21), twenty + "error: stopped after 20 errors; there are more\n"},
  };
  // The one Error holds every error the parse reported. name_lines gives it the file name s.conf,
  // and error_lines prints one line for each error.
  for (const Case& c : cases) {
    EXPECT_FALSE(Parse(c.text)) << c.text;
    name_lines("s.conf", std::span(&error_, 1));
    EXPECT_EQ(error_lines(error_), c.printed) << c.text;
  }
}

// Each case passes the syntax but exceeds a limit; the expected line is the line of the word or
// statement that crossed the limit.
TEST_F(ParserTest, ValuesTheModelCannotHold) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  const Case cases[] = {
      {"screen\nwrite 0 0 \"" + std::string(5000, 'y') + "\"", "line 2: text longer than 255 bytes"},
      {std::string("screen\nwr\0ite 1", 15), "line 2: NUL byte in text"},
      {std::string("# \0", 3), "line 1: NUL byte in text"},
      {"control 24", "line 1: '24': pin out of range (0 to 23)"},
      {"control\n0x18 1", "line 2: '0x18': pin out of range (0 to 23)"},
      {"screen\nsample 0\n255", "line 3: '255': pin out of range (0 to 23)"},
      {"screen sample 0 1 2 3 4 5 6\n7", "line 2: '7': sample of more than 7 pins"},
      {"screen\nwrite\n30", "line 3: '30': row out of range (0 to 29)"},
      {"screen sample when 0 clear -1", "line 1: '-1': row out of range (0 to 29)"},
      // Checked once all screens are known.
      {"control 1 0\n1\nscreen", "line 2: '1': no screen 1 (1 defined)"},
      {"control 1 -1\nscreen\nbogus", "line 3: 'bogus': unknown keyword"},
      {"control 1 0x100 5", "line 1: '0x100': no screen 0 (0 defined)"},
      {"screen write 0 0\n\"" + std::string(256, 'x') + "\"",
       "line 2: text longer than 255 bytes"},
      {"screen write 0 0\n\"" + std::string(256, ' ') + "\"",
       "line 2: clear of more than 255 columns"},
      {Repeat("control 0", 256), "line 256: more than 255 controls"},
      {Repeat("screen", 256), "line 256: more than 255 screens"},
      {"screen\n" + Repeat("sample", 256), "line 257: more than 255 samples in one screen"},
      {"screen\n" + Repeat("write", 256), "line 257: more than 255 commands in one list"},
      {"screen sample 1 when 1\n" + Repeat("clear", 256),
       "line 257: more than 255 commands in one list"},
      {"control 0\n" + Repeat("0", 256) + "screen", "line 257: more than 255 screens in one control"},
      {Repeat("control 3 0 0", 128) + "screen", "line 128: more than 255 controls driving one screen"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.text), c.error) << c.text.substr(0, 80);
}

TEST_F(ParserTest, ListsHoldUpTo255Entries) {
  // Exactly 255 controls, commands and samples are accepted, one below the counts that fail above.
  MustParse(Repeat("control 0 0", 255) + "screen\n" + Repeat("write", 255) + Repeat("sample", 255));
  EXPECT_EQ(config_.controls.size(), 255u);
  EXPECT_EQ(config_.screens[0].commands.commands.size(), 255u);
  EXPECT_EQ(config_.screens[0].samples.size(), 255u);
  // A quoted text of 255 spaces becomes a clear of 255 columns, just as 255 letters become a write
  // of len 255.
  MustParse("screen write 0 0 \"" + std::string(255, 'x') + "\" write 1 0 \"" + std::string(255, ' ') + "\"");
  EXPECT_EQ(OwnCommand(0, 0).len, 255);
  EXPECT_EQ(OwnCommand(0, 1).len, 255);
  EXPECT_EQ(OwnCommand(0, 1).action, kClear);
}

TEST_F(ParserTest, Pool255TextsAndNoMore) {
  std::string text;
  for (int i = 0; i < 255; ++i) {
    // A new screen every 128 writes keeps each screen's command list within 255 (128 and 127), so
    // only the pool limit is tested.
    if (i % 128 == 0) text += "screen\n";
    text += "write 0 0 \"t" + std::to_string(i) + "\"\n";
  }
  // An equal text is no new entry.
  text += "write 0 0 \"t0\"\n";
  MustParse(text);
  EXPECT_EQ(config_.strings.size(), 255u);
  EXPECT_EQ(Error(text + "write 0 0 \"t255\"\n"), "line 259: more than 255 texts");
}

TEST_F(ParserTest, Numbers) {
  // "010" is octal 8, "0x1f" is 31 and "0X10" is 16. "08" stops at the 8 and gives 0, "0b11" gives
  // 0, and "12abc" gives 12.
  MustParse("screen write 010 0x1f 0X10 write 08 write 0b11 write 12abc");
  EXPECT_EQ(OwnCommand(0, 0).row, 8);
  EXPECT_EQ(OwnCommand(0, 0).col, 31);
  EXPECT_EQ(OwnCommand(0, 0).len, 16);
  EXPECT_EQ(OwnCommand(0, 1).row, 0);
  EXPECT_EQ(OwnCommand(0, 2).row, 0);
  EXPECT_EQ(OwnCommand(0, 3).row, 12);
  // Only the low 8 bits are kept: -1 gives 255 and 256 gives 0.
  MustParse("timeout -1");
  EXPECT_EQ(config_.timeout, 255);
  MustParse("timeout 256");
  EXPECT_EQ(config_.timeout, 0);
  // The cut comes after saturating at the signed 32-bit range.
  MustParse("timeout 4294967296");
  EXPECT_EQ(config_.timeout, 255);
  MustParse("timeout -4294967295");
  EXPECT_EQ(config_.timeout, 0);
  // A word that is not a number, or no word at all, leaves the timeout at its default of 100.
  MustParse("timeout later");
  EXPECT_EQ(config_.timeout, 100);
  MustParse("timeout");
  EXPECT_EQ(config_.timeout, 100);
}

TEST(ParseNumberTest, FormsOfNumbers) {
  struct Case {
    std::string_view word;
    int base;
    // int64_t lets the expected values include -2147483648, the bottom of the signed 32-bit range
    // that parse_whole_number saturates to.
    std::optional<int64_t> value;
  };
  // "1e5" is 1, since there is no exponent form. In base 2, "2" has no digit and gives nothing,
  // while "0x1" stops after its 0. " " is white space with no digit, so it gives nothing.
  const Case cases[] = {
      {"12", 0, 12},
      {"12abc", 0, 12},
      {"1e5", 0, 1},
      {"+7", 0, 7},
      {"\v\f\r 7", 0, 7},
      {"0x1F", 0, 31},
      {"0X1f", 0, 31},
      {"-0x10", 0, -16},
      {"0x", 0, 0},
      {"0xg", 0, 0},
      {"010", 0, 8},
      {"08", 0, 0},
      {"0b101", 0, 0},
      {"0b101", 2, 0},
      {"101", 2, 5},
      {"11111111", 2, 255},
      {"100000000", 2, 256},
      {"-1", 2, -1},
      {"2", 2, std::nullopt},
      {"0x1", 2, 0},
      {"-1", 0, -1},
      {"256", 0, 256},
      {"-0", 0, 0},
      // Saturated at the signed 32-bit range.
      {"2147483392", 0, 2147483392},
      {"4294967296", 0, 2147483647},
      {"0x80000000", 0, 2147483647},
      {"99999999999999999999999", 0, 2147483647},
      {"-2147483647", 0, -2147483647},
      {"-4294967295", 0, -2147483648LL},
      {"-99999999999999999999999", 0, -2147483648LL},
      {"", 0, std::nullopt},
      {"-", 0, std::nullopt},
      {"+-1", 0, std::nullopt},
      {"x12", 0, std::nullopt},
      {"\"12", 0, std::nullopt},
      {" ", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_whole_number(c.word, c.base), c.value) << "'" << c.word << "' base " << c.base;
  }
}

// "screens" passes as screen, which is why "screens 2" fails at '2'. "contro" is shorter than
// "control" and fails; "Write" fails because case matters.
TEST(WordTest, KeywordsAndModesMatchByTheirBeginning) {
  EXPECT_EQ(parse_keyword("screens"), Keyword::kScreen);
  EXPECT_EQ(parse_keyword("writeln"), Keyword::kWrite);
  EXPECT_EQ(parse_keyword("timeout"), Keyword::kTimeout);
  EXPECT_EQ(parse_keyword("when"), Keyword::kWhen);
  EXPECT_EQ(parse_keyword("sample"), Keyword::kSample);
  EXPECT_EQ(parse_keyword("clear"), Keyword::kClear);
  EXPECT_EQ(parse_keyword("control"), Keyword::kControl);
  EXPECT_EQ(parse_keyword("contro"), std::nullopt);
  EXPECT_EQ(parse_keyword("Write"), std::nullopt);
  EXPECT_EQ(parse_keyword(""), std::nullopt);
  EXPECT_EQ(parse_mode("alwaysx"), kAlways);
  EXPECT_EQ(parse_mode("notify"), kNotify);
  EXPECT_EQ(parse_mode("manual"), kManual);
  EXPECT_EQ(parse_mode("Manual"), std::nullopt);
  EXPECT_EQ(parse_mode(""), std::nullopt);
  // parse_text needs the double quote as the first byte; "a\"b" has one later in the word and is
  // refused.
  EXPECT_EQ(parse_text("\"a b"), "a b");
  EXPECT_EQ(parse_text("\""), "");
  EXPECT_EQ(parse_text("a\"b"), std::nullopt);
  EXPECT_EQ(parse_text(""), std::nullopt);
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("   "));
  // is_blank counts only the space byte as blank, so a tab makes the text non-blank.
  EXPECT_FALSE(is_blank(" \t "));
  EXPECT_FALSE(is_blank(" a"));
}

TEST_F(ParserTest, Commands) {
  // "write 3" fills in col 0 and len 0. A quoted text of only spaces becomes a clear of as many
  // columns. "\"\"" becomes a clear of 0 columns. A clear given a text keeps that text and its
  // length. In "write \"\\ta\"", the text stands where the row belongs, so row and col stay 0.
  MustParse(
      "screen\n"
      "write 3\n"
      "write 3 4 5\n"
      "write 1 2 \"   \"\n"
      "write 1 2 \"\"\n"
      "clear 1 2 \"x\"\n"
      "write \"\\ta\"\n"
      "clear\n");
  struct Expected {
    uint8_t action, row, col;
    uint16_t len;
    std::optional<uint8_t> string;
  };
  const Expected expected[] = {
      {kWrite, 3, 0, 0, std::nullopt},
      {kWrite, 3, 4, 5, std::nullopt},
      {kClear, 1, 2, 3, std::nullopt},
      {kClear, 1, 2, 0, std::nullopt},
      {kClear, 1, 2, 1, 0},
      // The escape gives the letter t, not a tab.
      {kWrite, 0, 0, 2, 1},
      {kClear, 0, 0, 0, std::nullopt},
  };
  ASSERT_EQ(config_.screens[0].commands.commands.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ScreenCommand& command = OwnCommand(0, i);
    EXPECT_EQ(command.action, expected[i].action) << i;
    EXPECT_EQ(command.row, expected[i].row) << i;
    EXPECT_EQ(command.col, expected[i].col) << i;
    EXPECT_EQ(command.len, expected[i].len) << i;
    EXPECT_EQ(command.string, expected[i].string) << i;
  }
  // The pool holds only "x" and "ta": the blank and empty texts became clears without a pool
  // entry.
  EXPECT_EQ(config_.strings, (std::vector<std::string>{"x", "ta"}));
}

TEST_F(ParserTest, EqualTextsArePooledOnceInOrderOfFirstUse) {
  // The second "b" reuses pool entry 0 and the second "a" reuses entry 1, even in another command
  // list.
  MustParse("screen write 0 0 \"b\" write 1 0 \"a\" sample 3 when 1 write 2 0 \"b\" clear 3 0 \"a\"");
  EXPECT_EQ(config_.strings, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(config_.screens[0].samples[0].command_lists[1].commands[0].string, 0);
  EXPECT_EQ(config_.screens[0].samples[0].command_lists[1].commands[1].string, 1);
}

TEST_F(ParserTest, Samples) {
  // "write 1" comes before any when and joins list 0; the later "when 0 write 3" appends to that
  // same list. "sample" with no pins has a single list, which "when 0" selects.
  MustParse(
      "screen screen\n"
      "control 1\n"
      "sample 0 1\n"
      "  write 1\n"
      "  when 11 write 2\n"
      "  when 0 write 3\n"
      "sample\n"
      "  when 0 clear 4\n");
  EXPECT_TRUE(config_.screens[0].samples.empty());
  // The samples follow a control statement, yet belong to the last screen.
  ASSERT_EQ(config_.screens[1].samples.size(), 2u);
  const Sample& pair = config_.screens[1].samples[0];
  ASSERT_EQ(pair.command_lists.size(), 4u);
  ASSERT_EQ(pair.command_lists[0].commands.size(), 2u);
  EXPECT_EQ(pair.command_lists[0].commands[0].row, 1);
  EXPECT_EQ(pair.command_lists[0].commands[1].row, 3);
  EXPECT_EQ(pair.command_lists[3].commands.at(0).row, 2);
  const Sample& none = config_.screens[1].samples[1];
  EXPECT_TRUE(none.pins.empty());
  ASSERT_EQ(none.command_lists.size(), 1u);
  EXPECT_EQ(none.command_lists[0].commands.at(0).row, 4);

  // Seven pins give 2 to the power 7 = 128 lists, and condition 1111111 is list 127.
  MustParse("screen sample 0 1 2 3 4 5 6 when 1111111 write 1");
  EXPECT_EQ(config_.screens[0].samples[0].command_lists.size(), 128u);
  EXPECT_EQ(config_.screens[0].samples[0].command_lists[127].commands.size(), 1u);
}

TEST_F(ParserTest, LastWords) {
  // A statement ending the text with no further words is still complete: a bare screen, or a
  // sample with one empty list.
  MustParse("screen");
  EXPECT_EQ(config_.screens.size(), 1u);
  MustParse("screen sample");
  EXPECT_EQ(config_.screens[0].samples.at(0).command_lists.size(), 1u);
  // "when" outside a sample selects nothing.
  MustParse("when screen when");
  EXPECT_EQ(config_.screens.size(), 1u);
}

TEST_F(ParserTest, Controls) {
  // One control may name the same screen more than once. "control 0 3" has no mode word and reads
  // as manual. Screen 3 is accepted because four screens follow, and screen numbers are checked
  // only once all screens are known.
  MustParse("control 23 always 1 1 0\ncontrol 0 3\nscreen screen screen screen");
  EXPECT_EQ(config_.controls[0].pin, 23);
  EXPECT_EQ(config_.controls[0].mode, kAlways);
  EXPECT_EQ(config_.controls[1].mode, kManual);
  EXPECT_EQ(config_.controls[0].screens, (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_EQ(config_.controls[1].screens, std::vector<uint8_t>{3});
}

TEST_F(ParserTest, LineEndsAndCarriageReturns) {
  // The CR LF pairs end lines, and "# note" is dropped as a comment, so "write 3" is the second
  // command, with row 3.
  MustParse("screen notify\r\nwrite 1 2 \"x\r\"\r\nwrite 3 # note\r\n\r\n");
  EXPECT_EQ(config_.screens[0].mode, kNotify);
  // In a quoted text it is a byte of the text, as an image may hold it;
  // anywhere else, without a line feed, it is refused (see the errors).
  EXPECT_EQ(config_.strings, std::vector<std::string>{"x\r"});
  EXPECT_EQ(OwnCommand(0, 1).row, 3);
  // A line of any length is one line.
  MustParse("screen #" + std::string(100000, 'x') + "\r\nwrite" + std::string(5000, ' ') + "7\n");
  EXPECT_EQ(OwnCommand(0, 0).row, 7);
}

// Where the language used to trip its users.
TEST_F(ParserTest, QuotesEqualSignsAndByteOrderMarks) {
  // Each case must yield exactly one screen, one command and the given pool.
  struct Case {
    std::string text;
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      // An "=" inside quotes is part of the text.
      {"screen write 0 0 \"SCORE=100\"", {"SCORE=100"}},
      {"screen write 0 0 \"a\\\"=b\"", {"a\"=b"}},
      {"MSG = \"A=B\"\nscreen write 0 0 MSG", {"A=B"}},
      // A value is split as a line is: one quoted text, no stray quote.
      {"TITLE = \"GAME OVER\"\nscreen write 0 0 TITLE", {"GAME OVER"}},
      {"T = \"HI\"\nscreen write 0 0 T", {"HI"}},
      {"AT = 3 4 \"A B\"\nscreen write AT", {"A B"}},
      // A byte-order mark at the very start is skipped.
      {"\xEF\xBB\xBFscreen write 0 0 \"X\"", {"X"}},
      {"\xEF\xBB\xBF# comment\r\nscreen write 0 0 \"X\"\r\n", {"X"}},
  };
  for (const Case& c : cases) {
    MustParse(c.text);
    ASSERT_EQ(config_.screens.size(), 1u) << c.text;
    EXPECT_EQ(config_.screens[0].commands.commands.size(), 1u) << c.text;
    EXPECT_EQ(config_.strings, c.strings) << c.text;
  }
}

TEST_F(ParserTest, SymbolsInStatements) {
  // NOTHING has an empty value and vanishes where it is used, so the quoted "a" is the text of the
  // write, and POS supplies both the row and the col.
  MustParse(
      "POS = 4 7\n"
      "TEXT = \"two words\"\n"
      "NOTHING =\n"
      "screen write POS NOTHING \"a\"\n");
  EXPECT_EQ(OwnCommand(0, 0).row, 4);
  EXPECT_EQ(OwnCommand(0, 0).col, 7);
  // A value is split with the quoting rules of a line.
  MustParse("TEXT = \"two words\"\nHI = \"HI\"\nscreen write 0 0 TEXT write 1 0 HI");
  EXPECT_EQ(config_.strings, (std::vector<std::string>{"two words", "HI"}));
}

TEST_F(ParserTest, LargeTextParses) {
  // Samples of seven pins, every list full: about 10 MB of text.
  std::string text = "COMMAND = write 1 2\nscreen\n";
  constexpr int kSamples = 18;
  for (int s = 0; s < kSamples; ++s) {
    text += "sample 0 1 2 3 4 5 6  # seven pins\n";
    for (int v = 0; v < 128; ++v) {
      // bitset<7>(v).to_string() writes v as seven binary digits, so v = 5 gives "0000101" and
      // selects list 5.
      text += "when " + std::bitset<7>(v).to_string() + "\n" + Repeat("  COMMAND \"ABCDEFGH\"", kMaxEntries);
    }
  }
  MustParse(text);
  ASSERT_EQ(config_.screens[0].samples.size(), size_t{kSamples});
  EXPECT_EQ(config_.screens[0].samples.back().command_lists.back().commands.size(), size_t{kMaxEntries});
  // Every command writes the same text, so the pool ends with a single entry however many commands
  // use it.
  EXPECT_EQ(config_.strings, std::vector<std::string>{"ABCDEFGH"});
  EXPECT_GT(text.size(), 10'000'000u);
}

}  // namespace
}  // namespace vl
