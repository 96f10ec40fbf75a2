/*
 * Checks that selection follows the table's names, abbreviations and argument counts, and that a
 * lone word naming a readable file configures from it. Also checks that the help text and the
 * shell completion script list every row of the table. SelectTest moves into a fresh temporary
 * directory for each case, so the relative names the cases create and look up land there and
 * vanish afterwards.
 */
#include "commands.h"

#include "driver.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;

// Runs in an empty directory of its own, so that no word names a file by
// accident; the cases that need a file make it there.
class SelectTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer; a null result
    // stops the case before the directory is changed.
    std::string pattern = fs::path(testing::TempDir()) / "driver_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    // From here on, relative names in the cases resolve inside dir_.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before dir_ is removed, so the process is not left inside a
    // deleted directory.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // The name of the command chosen, or "" for none.
  static std::string select(const std::vector<std::string>& words) {
    std::optional<Selection> selection = select_command(words);
    return selection ? std::string(selection->command->name) : "";
  }

  fs::path dir_, previous_;
};

TEST_F(SelectTest, ByCountAndFirstWord) {
  // "con" is shorter than configure's four-letter abbreviation, and "upd" fails because update
  // takes only its full name. "configure a b" fails instead of falling through to another row, and
  // a lone "configure" fails for want of its file.
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"-"}, "configure"},
      {{"b"}, "boot"},
      {{"bootloader"}, "boot"},
      {{"bar"}, "boot"},
      {{"r"}, "reset"},
      {{"restart"}, "reset"},
      {{"identify"}, "identify"},
      {{"id"}, "identify"},
      {{"idx"}, "identify"},
      {{"i"}, ""},
      {{"x"}, ""},
      {{"configure"}, ""},
      {{"configure", "x"}, "configure"},
      {{"conf", "x"}, "configure"},
      {{"configuration", "x"}, "configure"},
      {{"con", "x"}, ""},
      {{"convert", "a"}, ""},
      {{"update", "x"}, "update"},
      {{"updates", "x"}, ""},
      {{"upd", "x"}, ""},
      {{"font-update", "x"}, "font-update"},
      {{"font-update-x", "x"}, ""},
      {{"boot", "x"}, ""},
      {{"convert", "a", "b"}, "convert"},
      {{"conv", "a", "b"}, "convert"},
      {{"conversion", "a", "b"}, "convert"},
      {{"configure", "a", "b"}, ""},
      {{"font-convert", "a", "b"}, "font-convert"},
      {{"font-conv", "a", "b"}, ""},
      {{"convert", "a", "b", "c"}, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    // The words joined by spaces label a failing case.
    for (const std::string& word : c.words) line += word + ' ';
    EXPECT_EQ(select(c.words), c.expected) << line;
  }
}

TEST_F(SelectTest, ASingleWordThatNamesAFileConfiguresFromIt) {
  // Each brace expression creates an empty file of that name and closes it at once.
  for (const char* name : {"boot", "reset", "identify", "x"}) std::ofstream{name};
  fs::create_directory("bar");  // a directory is no file: the prefix rule applies
  EXPECT_EQ(select({"boot"}), "configure");
  EXPECT_EQ(select({"reset"}), "configure");
  EXPECT_EQ(select({"identify"}), "configure");
  EXPECT_EQ(select({"x"}), "configure");
  EXPECT_EQ(select({"bar"}), "boot");
  // Only the single word is tested as a file.
  EXPECT_EQ(select({"update", "x"}), "update");
}

TEST_F(SelectTest, IsFile) {
  std::ofstream{"empty"};
  fs::create_directory("dir");
  EXPECT_TRUE(is_file("-"));
  EXPECT_TRUE(is_file("empty"));
  EXPECT_FALSE(is_file("--"));
  EXPECT_FALSE(is_file("missing"));
  EXPECT_FALSE(is_file("dir"));
  EXPECT_FALSE(is_file(""));
}

TEST(Pause, OnlyWhenLaunchedDirectlyOnATerminal) {
  // Only the case with a true flag and equal numbers expects the pause.
  EXPECT_TRUE(started_outside_prompt(true, 4000, 4000));
  EXPECT_FALSE(started_outside_prompt(true, 3999, 4000));  // a shell leads the session
  EXPECT_FALSE(started_outside_prompt(false, 4000, 4000)); // never waits on a pipe
  EXPECT_FALSE(started_outside_prompt(false, 3999, 4000));
}

TEST(Help, ListsEveryCommandOfTheTable) {
  std::string help = help_text();
  for (const CommandSpec& command : command_table()) {
    // The usage must appear as a whole line, indented six spaces after the program name; the name
    // must appear as an indented word followed by a space.
    EXPECT_NE(help.find("      vistalume " + std::string(command.usage) + "\n"), std::string::npos) << command.name;
    EXPECT_NE(help.find("      " + std::string(command.name) + " "), std::string::npos) << command.name;
  }
}

TEST(Completion, OffersEveryCommandOfTheTable) {
  std::ifstream file(VISTALUME_COMPLETION);
  std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string marker = "local commands='";
  size_t start = script.find(marker);
  ASSERT_NE(start, std::string::npos);
  start += marker.size();
  // The listed names are everything between the marker and the next single quote.
  std::string listed = script.substr(start, script.find('\'', start) - start);
  std::string expected;
  // The table's names joined by single spaces, so the script must list exactly the same names in
  // the same order.
  for (const CommandSpec& command : command_table()) expected += (expected.empty() ? "" : " ") + std::string(command.name);
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace vl
