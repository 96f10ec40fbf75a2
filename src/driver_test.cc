/*
 * Tests how the command-line words become a command, which words count as files, when the tool
 * pauses for a launcher's window, and that run parses the options afresh on each call. The
 * selection tests run in a fresh temporary directory that becomes the working directory, so
 * whether a word names a file depends only on what each test creates there.
 */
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
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new directory's name.
    std::string pattern = fs::path(testing::TempDir()) / "driver_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The old working directory is restored first, since the directory being removed is the current
  // one.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // words is a copy owned by this call, so the pointers into it stay valid while select_command
  // runs.
  static Subcommand select(std::vector<std::string> words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    return select_command(pointers);
  }

  fs::path dir_, previous_;
};

TEST_F(SelectTest, ByCountAndFirstWord) {
  const struct {
    std::vector<std::string> words;
    Subcommand expected;
  } cases[] = {
      {{}, Subcommand::kNone},
      {{"-"}, Subcommand::kConfigure},
      {{"b"}, Subcommand::kBoot},
      {{"bootloader"}, Subcommand::kBoot},
      {{"bar"}, Subcommand::kBoot},
      {{"r"}, Subcommand::kReset},
      {{"restart"}, Subcommand::kReset},
      {{"identify"}, Subcommand::kIdentify},
      {{"id"}, Subcommand::kIdentify},
      {{"idx"}, Subcommand::kIdentify},
      {{"i"}, Subcommand::kNone},
      {{"x"}, Subcommand::kNone},
      {{"configure"}, Subcommand::kNone},
      {{"configure", "x"}, Subcommand::kConfigure},
      {{"conf", "x"}, Subcommand::kConfigure},
      {{"configuration", "x"}, Subcommand::kConfigure},
      {{"con", "x"}, Subcommand::kNone},
      {{"convert", "a"}, Subcommand::kNone},
      {{"update", "x"}, Subcommand::kUpdate},
      {{"updates", "x"}, Subcommand::kNone},
      {{"upd", "x"}, Subcommand::kNone},
      {{"font-update", "x"}, Subcommand::kFontUpdate},
      {{"font-update-x", "x"}, Subcommand::kNone},
      {{"boot", "x"}, Subcommand::kNone},
      {{"convert", "a", "b"}, Subcommand::kConvert},
      {{"conv", "a", "b"}, Subcommand::kConvert},
      {{"conversion", "a", "b"}, Subcommand::kConvert},
      {{"configure", "a", "b"}, Subcommand::kNone},
      {{"font-convert", "a", "b"}, Subcommand::kFontConvert},
      {{"font-conv", "a", "b"}, Subcommand::kNone},
      {{"convert", "a", "b", "c"}, Subcommand::kNone},
  };
  for (const auto& c : cases) {
    std::string line;
    // The words joined by spaces label a failing case.
    for (const std::string& word : c.words) line += word + ' ';
    EXPECT_EQ(select(c.words), c.expected) << line;
  }
}

TEST_F(SelectTest, ASingleWordThatNamesAFileConfiguresFromIt) {
  // Each name is created as an empty file; the temporary stream closes at once.
  for (const char* name : {"boot", "reset", "identify", "x"}) std::ofstream{name};
  fs::create_directory("bar");  // a directory is no file: the prefix rule applies
  EXPECT_EQ(select({"boot"}), Subcommand::kConfigure);
  EXPECT_EQ(select({"reset"}), Subcommand::kConfigure);
  EXPECT_EQ(select({"identify"}), Subcommand::kConfigure);
  EXPECT_EQ(select({"x"}), Subcommand::kConfigure);
  EXPECT_EQ(select({"bar"}), Subcommand::kBoot);
  // Only the single word is tested as a file.
  EXPECT_EQ(select({"update", "x"}), Subcommand::kUpdate);
}

TEST_F(SelectTest, IsFile) {
  std::ofstream{"empty"};
  fs::create_directory("dir");
  // "-" counts as a file although nothing of that name exists, while "--" does not.
  EXPECT_TRUE(is_file("-"));
  EXPECT_TRUE(is_file("empty"));
  EXPECT_FALSE(is_file("--"));
  EXPECT_FALSE(is_file("missing"));
  EXPECT_FALSE(is_file("dir"));
  EXPECT_FALSE(is_file(""));
}

TEST(Complain, OnlyWhenLaunchedDirectlyOnATerminal) {
  // Only the first case, with the flag set and the two numbers equal, asks for a pause.
  EXPECT_TRUE(started_outside_prompt(true, 4000, 4000));
  EXPECT_FALSE(started_outside_prompt(true, 3999, 4000));  // a shell leads the session
  EXPECT_FALSE(started_outside_prompt(false, 4000, 4000)); // never waits on a pipe
  EXPECT_FALSE(started_outside_prompt(false, 3999, 4000));
}

int run_words(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // argv ends in a null pointer as main's does, and argc counts only the words.
  argv.push_back(nullptr);
  return run(static_cast<int>(words.size()), argv.data());
}

TEST(Run, ParsesTheOptionsOfEveryRunAfresh) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_words({"vistalume", "-h"}), 1);
  testing::internal::GetCapturedStdout();

  // A second run in the same process depends on run_command_line resetting optind to 0, and
  // --version must print the version text without the usage.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_words({"vistalume", "--version"}), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("vistalume v1.1\nCopyright")) << out;
  EXPECT_EQ(out.find("Usage:"), std::string::npos) << out;
}

}  // namespace
}  // namespace vl
