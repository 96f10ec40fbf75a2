/*
 * Checks the platform layer's file handling in a scratch directory that each test gets fresh and
 * loses afterwards: binary mode leaves line ends as written, a directory is refused with EISDIR,
 * and a name beyond ASCII reaches the file system unchanged.
 */
#include "base/platform.h"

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
  // Opened in text mode so that, where text mode differs, only use_binary_mode keeps each lone \n
  // and \r\n as written, and the read-back must match byte for byte.
  std::FILE* file = open_file(path(u8"out"), "w");  // text mode, where that differs
  ASSERT_NE(file, nullptr);
  use_binary_mode(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  EXPECT_EQ(test::read_whole(dir_ / "out"), bytes);
}

TEST_F(PlatformTest, DirectoryIsRefusedAsOnLinux) {
  // Cleared first so that an EISDIR left over from earlier calls cannot pass the check.
  errno = 0;
  EXPECT_EQ(open_file(utf8(dir_), "wb"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(PlatformTest, OpensNamesBeyondAscii) {
  std::FILE* file = open_file(path(u8"Bildschirm-äΩ.conf"), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::u8string(u8"Bildschirm-äΩ.conf")));
}

}  // namespace
}  // namespace vl
