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
    Result<std::vector<uint8_t>> data = read_file(path("data"));
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, bytes);
  }
}

TEST_F(FilesTest, ReadFailuresNameTheFile) {
  fs::create_directory(path("dir"));
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("missing"), path("missing") + ": No such file or directory"},
      {path("dir"), path("dir") + ": Is a directory"},
  };
  for (const auto& c : cases) {
    Result<std::vector<uint8_t>> data = read_file(c.name);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message, c.message);
    EXPECT_TRUE(data.error().plain);
  }
}

TEST_F(FilesTest, NameBeginningWithDashReadsStandardInput) {
  put(path("input"), "screen\n\r\n");
  int saved = dup(STDIN_FILENO);
  int input = open(path("input").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  dup2(input, STDIN_FILENO);
  close(input);
  Result<std::vector<uint8_t>> data = read_file("-x");
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::clearerr(stdin);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "screen\n\r\n");
}

TEST_F(FilesTest, WriteReplacesTheWholeFile) {
  put(path("out"), "an older and much longer content");
  std::vector<uint8_t> bytes = all_bytes(70000);
  ASSERT_EQ(write_file(path("out"), bytes), std::nullopt);
  EXPECT_EQ(contents(path("out")), bytes);

  ASSERT_EQ(write_file(path("out"), {}), std::nullopt);
  EXPECT_TRUE(contents(path("out")).empty());
}

TEST_F(FilesTest, WriteFailuresAreReported) {
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("no/such/dir"), path("no/such/dir") + ": No such file or directory"},
      // Opening succeeds; the bytes fail to land.
      {"/dev/full", "/dev/full: No space left on device"},
  };
  std::vector<uint8_t> bytes = all_bytes(100);
  for (const auto& c : cases) {
    Failure failure = write_file(c.name, bytes);
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->message, c.message);
  }
}

TEST_F(FilesTest, NameBeginningWithDashWritesStandardOutput) {
  const uint8_t bytes[] = {'V', 'L', 0, '\n', 0xff};
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int output = open(path("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(output, 0);
  dup2(output, STDOUT_FILENO);
  close(output);
  Failure failure = write_file("-", bytes);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ASSERT_EQ(failure, std::nullopt);
  EXPECT_EQ(contents(path("output")), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
}

TEST(HasSuffixIgnoringCase, NeedsTheWholeSuffix) {
  const struct {
    std::string_view str, end;
    bool expected;
  } cases[] = {
      {"FIRMWARE.HEX", ".hex", true}, {"firmware.hex", ".HEX", true}, {"hex", ".hex", false},
      {"image.hex.bak", ".hex", false}, {"a.bin", "", true},          {"", "", true},
      {"", ".hex", false},              {".hex", ".hex", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_suffix_ignoring_case(c.str, c.end), c.expected) << '"' << c.str << "\" \"" << c.end << '"';
  }
}

}  // namespace
}  // namespace vl
