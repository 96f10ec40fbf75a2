/*
 * Exercises read_file and write_file on real files in a scratch directory that FilesTest makes in
 * SetUp and removes in TearDown. Reads are checked byte for byte and by their error text. Writes
 * are checked for whole replacement, kept modes, symbolic links, a writer killed midway, a full
 * tmpfs, devices and the standard streams. After writes, the directory listing from entries()
 * shows whether a temporary was left. The last test covers has_suffix_ignoring_case on its own.
 */
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

#include <cerrno>
#include <cstring>

namespace vl {
namespace {

namespace fs = std::filesystem;

// Every byte value, line ends of both kinds included, so that any
// translation or truncation at a zero byte shows.
std::vector<uint8_t> all_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  // 7 is odd, so any 256 consecutive indices give all 256 values of i * 7 mod 256. The added i /
  // 256 shifts each following block by one: i = 256 gives 1793, which wraps to 1, so the pattern
  // does not repeat every 256 bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

std::vector<uint8_t> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, std::string_view text) {
  // The temporary stream is flushed and closed at the end of the statement, so the text is on disk
  // before the next line reads or replaces it.
  std::ofstream(path, std::ios::binary) << text;
}

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_scratch_dir("files_test");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(std::string_view name) const { return utf8(dir_ / name); }
  // The names in the directory: a temporary left behind shows here.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    // Lists only the top level, so a temporary left in a subdirectory would not show here.
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
};

TEST_F(FilesTest, ReadsBinaryFilesWholeAndUnchanged) {
  // Sizes run from empty to well past 64 KiB, and size 1 is a lone zero byte. A read that stopped
  // after one buffer, or at a zero byte, fails the comparison.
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
  // Each message is the name, a colon and the system's text for the error: ENOENT for the missing
  // file, EISDIR for the directory.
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

TEST_F(FilesTest, DashReadsStandardInput) {
  put(path("input"), "screen\n\r\n");
  // Standard input is pointed at the file through dup2 and put back from the saved descriptor, so
  // later tests still see the real input.
  int saved = dup(STDIN_FILENO);
  int input = open(path("input").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  dup2(input, STDIN_FILENO);
  close(input);
  Result<std::vector<uint8_t>> data = read_file("-");
  dup2(saved, STDIN_FILENO);
  close(saved);
  // Reading to the end may leave the end-of-file flag set on stdin; clearing it keeps that state
  // from reaching later readers of the restored stream.
  std::clearerr(stdin);
  ASSERT_TRUE(data);
  // The line feed and the carriage return pair come back unchanged, so no line-end translation
  // happened.
  EXPECT_EQ(std::string(data->begin(), data->end()), "screen\n\r\n");
}

TEST_F(FilesTest, WriteReplacesTheWholeFile) {
  put(path("out"), "an older and much longer content");
  std::vector<uint8_t> bytes = all_bytes(70000);
  ASSERT_EQ(write_file(path("out"), bytes), std::nullopt);
  EXPECT_EQ(contents(path("out")), bytes);

  // Empty data must still leave an empty file, not the 70000 bytes written just before.
  ASSERT_EQ(write_file(path("out"), {}), std::nullopt);
  EXPECT_TRUE(contents(path("out")).empty());
}

TEST_F(FilesTest, ReplacedFileKeepsItsModeAndNewFileGetsTheUsual) {
  put(path("kept"), "old");
  chmod(path("kept").c_str(), 0640);
  // A replacement goes through a new file, so still finding 0640 shows that the mode was carried
  // over from the file replaced.
  ASSERT_EQ(write_file(path("kept"), all_bytes(10)), std::nullopt);
  struct stat status;
  ASSERT_EQ(stat(path("kept").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // With umask 022, a new file must come out as 0644. The old mask is restored before any
  // assertion can leave the test early.
  mode_t mask = umask(022);
  Failure failure = write_file(path("new"), all_bytes(10));
  umask(mask);
  ASSERT_EQ(failure, std::nullopt);
  ASSERT_EQ(stat(path("new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(entries(), (std::set<std::string>{"kept", "new"}));
}

TEST_F(FilesTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  fs::create_directory(path("sub"));
  put(path("sub/real"), "old");
  // The link's target is relative, so it resolves against the directory that holds the link.
  fs::create_symlink("sub/real", path("link"));
  // A link to a file not there yet creates that file.
  fs::create_symlink("sub/later", path("dangling"));
  const std::vector<uint8_t> bytes = all_bytes(300);
  ASSERT_EQ(write_file(path("link"), bytes), std::nullopt);
  ASSERT_EQ(write_file(path("dangling"), bytes), std::nullopt);
  // Both names must still be links after the replacement; replacing the link itself instead of its
  // target would fail these checks.
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(contents(path("sub/real")), bytes);
  EXPECT_EQ(contents(path("sub/later")), bytes);
  EXPECT_EQ(entries(), (std::set<std::string>{"dangling", "link", "sub"}));
}

TEST_F(FilesTest, WriteKilledMidwayLeavesTheOldFileAndNoTemporary) {
  const std::vector<uint8_t> old_bytes = all_bytes(1000);
  // Large enough that a kill can fall within a write rather than only between two.
  const std::vector<uint8_t> new_bytes = all_bytes(8 << 20);
  ASSERT_EQ(write_file(path("out"), old_bytes), std::nullopt);
  // Each delay kills the child at a different point, from before its first write to deep in its
  // loop. The file must be exactly the old bytes or exactly the new ones, never a mix or a prefix.
  for (int delay_ms : {0, 5, 20, 60}) {
    SCOPED_TRACE(delay_ms);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writes the same file over and over until it is killed.
      for (;;) write_file(path("out"), new_bytes);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // SIGKILL cannot be caught, so write_file gets no chance to clean up, yet the listing below
    // must still show only out.
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child before reading ensures that no write of it is still running.
    waitpid(child, &status, 0);
    std::vector<uint8_t> now = contents(path("out"));
    EXPECT_TRUE(now == old_bytes || now == new_bytes) << now.size() << " bytes";
    EXPECT_EQ(entries(), std::set<std::string>{"out"});
  }
}

// A small file system of its own, mounted where the test may (as root) and
// filled to the last byte.
class FullFileSystemTest : public FilesTest {
 protected:
  // Runs only as root and where a tmpfs can be mounted, and skips otherwise. mounted_ records
  // success, so TearDown unmounts only what was mounted.
  void SetUp() override {
    FilesTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    // Written before the filler, so it fits while the file system still has room.
    put(path("studio.conf"), "screen\nwrite 0 0 \"HI\"\n");
    // Filled with blocks, then with single bytes up to the last one.
    std::ofstream filler(path("filler"), std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
    // The failed block write set the stream's error state, which must be cleared before single
    // bytes can fill the space that a whole block could not.
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
  }
  void TearDown() override {
    // MNT_DETACH detaches the mount even if something still holds it, so the base TearDown then
    // works on the underlying directory.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    FilesTest::TearDown();
  }

  bool mounted_ = false;
};

TEST_F(FullFileSystemTest, FailedWriteLeavesTheTargetAsItWas) {
  const std::vector<uint8_t> before = contents(path("studio.conf"));
  // The same file as input and output, as convert studio.conf studio.conf.
  Result<std::vector<uint8_t>> input = read_file(path("studio.conf"));
  ASSERT_TRUE(input);
  // Stretched to 64 KiB, more than the full file system has left, so both replacing studio.conf
  // and creating new.conf must fail.
  std::vector<uint8_t> longer = *input;
  longer.resize(64 << 10, '#');
  for (const std::string& name : {path("studio.conf"), path("new.conf")}) {
    Failure failure = write_file(name, longer);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure->message, name + ": No space left on device");
  }
  // The failed replacement kept the old bytes, and neither failed write left a temporary beside
  // filler and studio.conf.
  EXPECT_EQ(contents(path("studio.conf")), before);
  EXPECT_EQ(entries(), (std::set<std::string>{"filler", "studio.conf"}));
}

TEST_F(FilesTest, WriteFailuresAreReported) {
  // Each case fails at a different step: a missing parent directory, a device that refuses the
  // bytes, a directory as target, a path through a regular file, and a link that names itself.
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("no/such/dir"), path("no/such/dir") + ": No such file or directory"},
      // Opening succeeds; the bytes fail to land.
      {"/dev/full", "/dev/full: No space left on device"},
      {path("dir"), path("dir") + ": Is a directory"},
      {path("file/below"), path("file/below") + ": Not a directory"},
      {path("loop"), path("loop") + ": Too many levels of symbolic links"},
  };
  fs::create_directory(path("dir"));
  put(path("file"), "a file");
  // The link names itself, so following it never ends and the system reports ELOOP.
  fs::create_symlink("loop", path("loop"));
  std::vector<uint8_t> bytes = all_bytes(100);
  for (const auto& c : cases) {
    Failure failure = write_file(c.name, bytes);
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->message, c.message);
  }
  // No failed write may leave a file behind in the directory.
  EXPECT_EQ(entries(), (std::set<std::string>{"dir", "file", "loop"}));
}

TEST_F(FilesTest, DashWritesStandardOutput) {
  // A zero byte, a line feed and 0xff show that the bytes pass through unchanged.
  const uint8_t bytes[] = {'V', 'L', 0, '\n', 0xff};
  // Anything already buffered for stdout is flushed first, so it does not land in the file that
  // stands in for standard output.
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
  // An empty suffix matches every name, the empty name included. A suffix longer than the name, or
  // one followed by more text, does not match.
  for (const auto& c : cases) {
    EXPECT_EQ(has_suffix_ignoring_case(c.str, c.end), c.expected) << '"' << c.str << "\" \"" << c.end << '"';
  }
}

}  // namespace
}  // namespace vl
