/*
 * Tests how command words select a command, or explain why none is chosen, and checks that the
 * help text and the shell completion script stay in step with the command and option tables.
 * SelectTest runs each case in a fresh scratch directory, so the test controls whether a word
 * names an existing file, and it restores the previous working directory afterwards. The help
 * tests find sections by their headings and compare the counts and positions of lines built from
 * each table entry. The exact help text is left to the command-line cases.
 */
#include "cli/commands.h"

#include "cli/help.h"
#include "cli/options.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Runs in an empty directory of its own, so that no word names a file by
// accident; the cases that need a file make it there.
class SelectTest : public testing::Test {
 protected:
  // previous_ is recorded before the switch so that TearDown can return to it, and every relative
  // file a case creates lands in dir_.
  void SetUp() override {
    dir_ = make_scratch_dir("driver_test");
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Changes back first, so dir_ is no longer the working directory when it is removed and later
  // tests start where they began.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // The name of the command chosen, or why none is.
  static std::string select(const std::vector<std::string>& words) {
    // Folds both outcomes into one string: the chosen command's name, or the message of the
    // Unselected error. For example, {"b"} gives "boot" and {"bar"} gives "'bar' is not a
    // command".
    Result<Selection, Unselected> selection = select_command(words);
    return selection ? std::string(selection->command->name) : selection.error().error.message;
  }

  fs::path dir_, previous_;
};

// A prefix of a command name selects it ("rese" gives reset), while a longer word or a near miss
// does not. A close misspelling earns a suggestion, one or two names ("con"), and the count of
// following words is checked against each command.
TEST_F(SelectTest, ByCountAndFirstWord) {
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{}, "no command given"},
      {{"-"}, "configure"},
      // A command is chosen by its name or an abbreviation of it only.
      {{"b"}, "boot"},
      {{"bo"}, "boot"},
      {{"boot"}, "boot"},
      {{"bootloader"}, "'bootloader' is not a command"},
      {{"bar"}, "'bar' is not a command"},
      {{"bakup"}, "'bakup' is not a command"},
      {{"r"}, "reset"},
      {{"res"}, "reset"},
      {{"restore"}, "'restore' is not a command"},
      {{"reboot"}, "'reboot' is not a command"},
      {{"bot"}, "'bot' is not a command; did you mean 'boot'?"},
      {{"rese"}, "reset"},
      {{"reste"}, "'reste' is not a command; did you mean 'reset'?"},
      {{"identify"}, "identify"},
      {{"id"}, "identify"},
      {{"idx"}, "'idx' is not a command"},
      {{"identfy"}, "'identfy' is not a command; did you mean 'identify'?"},
      {{"i"}, "'i' is not a command; did you mean 'identify'?"},
      {{"x"}, "'x' is not a command"},
      {{"help"}, "help"},
      {{"help", "boot"}, "help"},
      {{"help", "a", "b"}, "'b' is one word too many for help"},
      {{"configure"}, "configure needs an input file"},
      {{"configure", "x"}, "configure"},
      {{"conf", "x"}, "configure"},
      {{"configuration", "x"}, "'configuration' is not a command"},
      {{"con", "x"}, "'con' is not a command; did you mean 'configure' or 'convert'?"},
      {{"convert"}, "convert needs an input file"},
      {{"convert", "a"}, "convert needs an output file"},
      {{"update", "x"}, "update"},
      {{"update"}, "update needs a firmware file"},
      {{"updates", "x"}, "'updates' is not a command; did you mean 'update'?"},
      {{"upd", "x"}, "'upd' is not a command; did you mean 'update'?"},
      {{"font-update", "x"}, "font-update"},
      {{"font-update"}, "font-update needs a font file"},
      {{"font-update-x", "x"}, "'font-update-x' is not a command; did you mean 'font-update'?"},
      {{"boot", "x"}, "'x' is one word too many for boot"},
      {{"convert", "a", "b"}, "convert"},
      {{"conv", "a", "b"}, "convert"},
      {{"conversion", "a", "b"}, "'conversion' is not a command"},
      {{"configure", "a", "b"}, "'b' is one word too many for configure"},
      {{"font-convert", "a", "b"}, "font-convert"},
      {{"font-convert", "a"}, "font-convert needs an output file"},
      {{"font-conv", "a", "b"}, "'font-conv' is not a command; did you mean 'font-convert'?"},
      {{"convert", "a", "b", "c"}, "'c' is one word too many for convert"},
      {{"preview"}, "preview needs a configuration file"},
      {{"preview", "a"}, "preview"},
      {{"preview", "a", "b", "c"}, "preview"},
      {{"previews", "a"}, "'previews' is not a command; did you mean 'preview'?"},
  };
  // Each failing expectation prints the words joined by spaces, so the failing row can be told
  // apart from its neighbours.
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + ' ';
    EXPECT_EQ(select(c.words), c.expected) << line;
  }
}

// Creates empty files named like commands. A single such word then selects configure from the
// file, even when the word is a command name such as boot.
TEST_F(SelectTest, ASingleWordThatNamesAFileConfiguresFromIt) {
  for (const char* name : {"boot", "reset", "identify", "x"}) std::ofstream{name};
  EXPECT_EQ(select({"boot"}), "configure");
  EXPECT_EQ(select({"reset"}), "configure");
  EXPECT_EQ(select({"identify"}), "configure");
  EXPECT_EQ(select({"x"}), "configure");
  // Only the single word is tested as a file.
  EXPECT_EQ(select({"update", "x"}), "update");
}

// A mistyped file name must never reach the device through a prefix rule.
TEST_F(SelectTest, ASingleWordThatIsNoReadableFile) {
  // Directories named like words must fail as directories, neither read as configurations nor
  // taken as commands.
  fs::create_directory("bar");
  fs::create_directory("dir.d");
  // usage_mistake says whether the failure is reported as a command-line mistake. A word with a
  // dot or slash, or one naming a directory, fails as a file error, while a plain unknown word
  // such as "--" or "bakcup" is a usage mistake.
  const struct {
    std::string word;
    std::string expected;
    bool usage_mistake;
  } cases[] = {
      {"bakcup.conf", "bakcup.conf: No such file or directory", false},
      {"rady.conf", "rady.conf: No such file or directory", false},
      {"./boot", "./boot: No such file or directory", false},
      {"b/", "b/: No such file or directory", false},
      {"bar", "bar: Is a directory", false},
      {"dir.d", "dir.d: Is a directory", false},
      {".", ".: Is a directory", false},
      {"--", "'--' is not a command", true},
      {"bakcup", "'bakcup' is not a command", true},
  };
  for (const auto& c : cases) {
    // select_command is also called directly, because the select helper keeps only the message and
    // drops the usage_mistake flag.
    Result<Selection, Unselected> selection = select_command(std::vector<std::string>{c.word});
    EXPECT_EQ(select({c.word}), c.expected) << c.word;
    EXPECT_EQ(!selection && selection.error().usage_mistake, c.usage_mistake) << c.word;
  }
}

// The exact text is compared in the command-line cases (expected/help.out);
// here the faults a new command or option could bring: a line missing,
// doubled or out of order, and a column out of line.
size_t count_of(const std::string& text, const std::string& line) {
  // Overlapping occurrences are counted too, because each search resumes one character after the
  // previous match began.
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// Each usage line must appear exactly once and after the previous command's usage line. Each entry
// must appear after the Commands heading and after the previous entry, so the help follows the
// table's order.
TEST(Help, ShowsEachCommandOnceInTheTablesOrder) {
  const std::string help = help_text(command_table());
  size_t usage_after = 0, entry_after = help.find("\n  Commands:\n");
  ASSERT_NE(entry_after, std::string::npos);
  for (const CommandSpec& command : command_table()) {
    // The leading newline with indentation and the trailing newline make this match a whole usage
    // line only.
    const std::string usage = "\n      vistalume " + std::string(command.usage) + "\n";
    EXPECT_EQ(count_of(help, usage), 1u) << command.name;
    size_t at = help.find(usage);
    EXPECT_GT(at, usage_after) << command.name;
    usage_after = at;
    // The indentation and trailing space match the name only as the first word of an entry line,
    // not inside a longer name.
    const std::string entry = "\n      " + std::string(command.name) + " ";
    at = help.find(entry, entry_after);
    EXPECT_NE(at, std::string::npos) << command.name;
    // Doubles are looked for only from the previous entry onward, in the part of the Commands
    // section not yet passed.
    EXPECT_EQ(count_of(help.substr(entry_after), entry), 1u) << command.name;
    entry_after = at;
  }
}

TEST(Help, ListsEachOptionOnceWithItsDescriptionInOneColumn) {
  const std::string help = help_text(command_table());
  const size_t start = help.find("\n  Options:\n"), end = help.find("\n  Commands:\n");
  // Fails if either heading is missing (find gives npos) or if Options does not come before
  // Commands.
  ASSERT_LT(start, end);
  const std::string section = help.substr(start, end - start);
  std::set<size_t> columns;
  for (const OptionSpec& option : option_table()) {
    const std::string long_name = "--" + std::string(option.long_name) + " ";
    EXPECT_EQ(count_of(section, long_name), 1u) << long_name;
    const size_t at = section.find(long_name);
    if (at == std::string::npos) continue;
    // The section begins with a newline, so rfind always finds one. The last line has no newline
    // after it, and npos makes substr take the rest.
    const size_t line_start = section.rfind('\n', at) + 1;
    const std::string line = section.substr(line_start, section.find('\n', at) - line_start);
    EXPECT_TRUE(line.ends_with(" : " + std::string(option.help))) << line;
    // Each line's " : " position goes into a set; a single element means every description starts
    // in the same column.
    columns.insert(line.find(" : "));
  }
  EXPECT_EQ(columns.size(), 1u);
}

// A command's help starts with its usage and names only the options that apply to it. find_command
// takes the abbreviation conf, whose help mentions the shortening, and list's help has no Options
// section.
TEST(Help, OfACommandGivesItsUsageAndOptions) {
  std::string preview = command_help(*find_command("preview"));
  EXPECT_TRUE(preview.starts_with("Usage: vistalume preview <infile|->..."));
  EXPECT_NE(preview.find("--screen N"), std::string::npos);
  EXPECT_EQ(preview.find("--device"), std::string::npos);
  std::string boot = command_help(*find_command("boot"));
  EXPECT_NE(boot.find("--device"), std::string::npos);
  EXPECT_EQ(boot.find("--screen"), std::string::npos);
  EXPECT_NE(command_help(*find_command("conf")).find("shortened down to 'conf'"), std::string::npos);
  EXPECT_EQ(command_help(*find_command("list")).find("Options:"), std::string::npos);
}

// Takes the single-quoted list after the marker in the completion script and compares it with the
// table's names joined by single spaces. A command added to the table but not to the script fails
// here, and so does a change of order.
TEST(Completion, OffersEveryCommandOfTheTable) {
  const std::string script = test::read_whole(VL_COMPLETION);
  const std::string marker = "local commands='";
  size_t start = script.find(marker);
  ASSERT_NE(start, std::string::npos);
  start += marker.size();
  std::string listed = script.substr(start, script.find('\'', start) - start);
  std::string expected;
  for (const CommandSpec& command : command_table()) {
    if (!expected.empty()) expected += ' ';
    expected += command.name;
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace vl
