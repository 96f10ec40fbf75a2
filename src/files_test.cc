#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Every byte value, line ends of both kinds included, so that any
// translation or truncation at a zero byte shows.
std::vector<uint8_t> all_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

std::vector<uint8_t> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::path(testing::TempDir()) / "files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(std::string_view name) const { return dir_ / name; }

  fs::path dir_;
};

TEST_F(FilesTest, ReadsBinaryFilesWholeAndUnchanged) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{200001}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes = all_bytes(size);
    {
      std::ofstream out(path("data"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<uint8_t> data = {1, 2, 3};
    ASSERT_TRUE(read_file(path("data"), data));
    EXPECT_EQ(data, bytes);
  }
}

TEST_F(FilesTest, ReadFailuresNameTheFileAndKeepTheBuffer) {
  fs::create_directory(path("dir"));
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("missing"), path("missing") + ": No such file or directory\n"},
      {path("dir"), path("dir") + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data = {42};
    CaptureStderr();
    EXPECT_FALSE(read_file(c.name, data));
    EXPECT_EQ(GetCapturedStderr(), c.message);
    EXPECT_EQ(data, std::vector<uint8_t>{42});
  }
}

TEST_F(FilesTest, NameBeginningWithDashReadsStandardInput) {
  put(path("input"), "screen\n\r\n");
  int saved = dup(STDIN_FILENO);
  int input = open(path("input").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  dup2(input, STDIN_FILENO);
  close(input);
  std::vector<uint8_t> data;
  bool ok = read_file("-x", data);
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::clearerr(stdin);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(data.begin(), data.end()), "screen\n\r\n");
}

TEST_F(FilesTest, WriteReplacesTheWholeFile) {
  put(path("out"), "an older and much longer content");
  std::vector<uint8_t> bytes = all_bytes(70000);
  ASSERT_TRUE(write_file(path("out"), bytes));
  EXPECT_EQ(contents(path("out")), bytes);

  ASSERT_TRUE(write_file(path("out"), {}));
  EXPECT_TRUE(contents(path("out")).empty());
}

TEST_F(FilesTest, WriteFailuresAreReported) {
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("no/such/dir"), path("no/such/dir") + ": No such file or directory\n"},
      // Opening succeeds; the bytes fail to land.
      {"/dev/full", "/dev/full: No space left on device\n"},
  };
  std::vector<uint8_t> bytes = all_bytes(100);
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_FALSE(write_file(c.name, bytes));
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

TEST_F(FilesTest, NameBeginningWithDashWritesStandardOutput) {
  const uint8_t bytes[] = {'V', 'L', 0, '\n', 0xff};
  CaptureStdout();
  bool ok = write_file("-", bytes);
  std::string out = GetCapturedStdout();
  ASSERT_TRUE(ok);
  EXPECT_EQ(out, std::string("VL\0\n\xff", 5));
}

TEST(EndsWith, IgnoresCaseAndNeedsTheWholeSuffix) {
  const struct {
    std::string_view str, end;
    bool expected;
  } cases[] = {
      {"FIRMWARE.HEX", ".hex", true}, {"firmware.hex", ".HEX", true}, {"hex", ".hex", false},
      {"image.hex.bak", ".hex", false}, {"a.bin", "", true},          {"", "", true},
      {"", ".hex", false},              {".hex", ".hex", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ends_with(c.str, c.end), c.expected) << '"' << c.str << "\" \"" << c.end << '"';
  }
}

}  // namespace
}  // namespace vl
