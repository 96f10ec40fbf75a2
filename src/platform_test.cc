/*
 * Tests the file helpers of platform.h in a scratch directory made for each test and removed after
 * it, and the pause decision of whichever platform the build is for.
 */
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace vl {
namespace {

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_scratch_dir("platform_test"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(std::u8string_view name) const { return utf8(dir_ / name); }

  std::filesystem::path dir_;
};

TEST_F(PlatformTest, BinaryModeWritesLineEndsUnchanged) {
  const std::string bytes = "a\nb\r\nc\n\n";
  std::FILE* file = open_file(path(u8"out"), "w");  // text mode, where that differs
  ASSERT_NE(file, nullptr);
  // Switched after opening, so the test shows that use_binary_mode acts on a stream already open.
  use_binary_mode(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::ifstream in(dir_ / "out", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(PlatformTest, DirectoryIsRefusedAsOnLinux) {
  errno = 0;
  // Opening a directory must fail with EISDIR on every platform, so that callers meet one error
  // for it.
  EXPECT_EQ(open_file(utf8(dir_), "wb"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(PlatformTest, OpensNamesBeyondAscii) {
  std::FILE* file = open_file(path(u8"Bildschirm-äΩ.conf"), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Checked through std::filesystem's own UTF-8 path, so the name must reach the disk as the same
  // characters.
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::u8string(u8"Bildschirm-äΩ.conf")));
}

#ifdef _WIN32
TEST(Pause, OnlyOutsideACommandPrompt) {
  EXPECT_FALSE(started_outside_prompt(0ul, 0ul));
  EXPECT_TRUE(started_outside_prompt(0ul, 6ul));  // no console to ask
  EXPECT_TRUE(started_outside_prompt(42ul, 0ul));
}
#else
TEST(Pause, OnlyWhenLaunchedDirectlyOnATerminal) {
  // Here the pause holds only when the first argument is true and the other two are equal.
  EXPECT_TRUE(started_outside_prompt(true, 4000, 4000));
  EXPECT_FALSE(started_outside_prompt(true, 3999, 4000));  // a shell leads the session
  EXPECT_FALSE(started_outside_prompt(false, 4000, 4000)); // never waits on a pipe
  EXPECT_FALSE(started_outside_prompt(false, 3999, 4000));
}
#endif

}  // namespace
}  // namespace vl
