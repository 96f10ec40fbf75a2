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
    std::string pattern = fs::path(testing::TempDir()) / "driver_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static Command select(std::vector<std::string> words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    return select_command(pointers);
  }

  fs::path dir_, previous_;
};

TEST_F(SelectTest, ByCountAndFirstWord) {
  const struct {
    std::vector<std::string> words;
    Command expected;
  } cases[] = {
      {{}, Command::kNone},
      {{"-"}, Command::kConfigure},
      {{"b"}, Command::kBoot},
      {{"bootloader"}, Command::kBoot},
      {{"bar"}, Command::kBoot},
      {{"r"}, Command::kReset},
      {{"restart"}, Command::kReset},
      {{"identify"}, Command::kIdentify},
      {{"id"}, Command::kIdentify},
      {{"idx"}, Command::kIdentify},
      {{"i"}, Command::kNone},
      {{"x"}, Command::kNone},
      {{"configure"}, Command::kNone},
      {{"configure", "x"}, Command::kConfigure},
      {{"conf", "x"}, Command::kConfigure},
      {{"configuration", "x"}, Command::kConfigure},
      {{"con", "x"}, Command::kNone},
      {{"convert", "a"}, Command::kNone},
      {{"update", "x"}, Command::kUpdate},
      {{"updates", "x"}, Command::kNone},
      {{"upd", "x"}, Command::kNone},
      {{"font-update", "x"}, Command::kFontUpdate},
      {{"font-update-x", "x"}, Command::kNone},
      {{"boot", "x"}, Command::kNone},
      {{"convert", "a", "b"}, Command::kConvert},
      {{"conv", "a", "b"}, Command::kConvert},
      {{"conversion", "a", "b"}, Command::kConvert},
      {{"configure", "a", "b"}, Command::kNone},
      {{"font-convert", "a", "b"}, Command::kFontConvert},
      {{"font-conv", "a", "b"}, Command::kNone},
      {{"convert", "a", "b", "c"}, Command::kNone},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + ' ';
    EXPECT_EQ(select(c.words), c.expected) << line;
  }
}

TEST_F(SelectTest, ASingleWordThatNamesAFileConfiguresFromIt) {
  for (const char* name : {"boot", "reset", "identify", "x"}) std::ofstream{name};
  fs::create_directory("bar");  // a directory is no file: the prefix rule applies
  EXPECT_EQ(select({"boot"}), Command::kConfigure);
  EXPECT_EQ(select({"reset"}), Command::kConfigure);
  EXPECT_EQ(select({"identify"}), Command::kConfigure);
  EXPECT_EQ(select({"x"}), Command::kConfigure);
  EXPECT_EQ(select({"bar"}), Command::kBoot);
  // Only the single word is tested as a file.
  EXPECT_EQ(select({"update", "x"}), Command::kUpdate);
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

TEST(Complain, OnlyWhenLaunchedDirectlyOnATerminal) {
  EXPECT_TRUE(started_outside_prompt(true, 4000, 4000));
  EXPECT_FALSE(started_outside_prompt(true, 3999, 4000));  // a shell leads the session
  EXPECT_FALSE(started_outside_prompt(false, 4000, 4000)); // never waits on a pipe
  EXPECT_FALSE(started_outside_prompt(false, 3999, 4000));
}

int run_words(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return run(static_cast<int>(words.size()), argv.data());
}

TEST(Run, ParsesTheOptionsOfEveryRunAfresh) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_words({"vistalume", "-h"}), 1);
  testing::internal::GetCapturedStdout();

  testing::internal::CaptureStdout();
  EXPECT_EQ(run_words({"vistalume", "--version"}), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("vistalume v1.1\nCopyright")) << out;
  EXPECT_EQ(out.find("Usage:"), std::string::npos) << out;
}

}  // namespace
}  // namespace vl
