#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

std::vector<uint8_t> contents(const fs::path& path) {
  const std::string bytes = test::read_whole(path);
  return {bytes.begin(), bytes.end()};
}

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What `check` returns, computed by a process without root's privileges: a
// child that drops them where the test runs as root.
template <typename Check>
std::string as_unprivileged_user(Check check) {
  if (geteuid() != 0) return check();
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result = setgid(65534) == 0 && setuid(65534) == 0 ? check() : "cannot drop privileges";
    _exit(write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string result;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return result;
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
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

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
    EXPECT_TRUE(data.error().bare);
  }
}

// A followed file: a regular one is read; anything else is refused at once,
// a FIFO without a writer included, which an ordinary open waits on.
TEST_F(FilesTest, ReadRegularFileRefusesOtherKindsWithoutWaiting) {
  put(path("file"), "screen\n");
  fs::create_directory(path("dir"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  Result<std::vector<uint8_t>> file = read_regular_file(path("file"));
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(*file, (std::vector<uint8_t>{'s', 'c', 'r', 'e', 'e', 'n', '\n'}));
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {path("missing"), path("missing") + ": No such file or directory"},
      {path("dir"), path("dir") + ": not a regular file"},
      {path("fifo"), path("fifo") + ": not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  for (const auto& c : cases) {
    Result<std::vector<uint8_t>> data = read_regular_file(c.name);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message, c.message);
    EXPECT_TRUE(data.error().bare);
  }
}

TEST_F(FilesTest, DashReadsStandardInput) {
  put(path("input"), "screen\n\r\n");
  int saved = dup(STDIN_FILENO);
  int input = open(path("input").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  dup2(input, STDIN_FILENO);
  close(input);
  Result<std::vector<uint8_t>> data = read_file("-");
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

mode_t mode_of(const std::string& name) {
  struct stat status = {};
  stat(name.c_str(), &status);
  return status.st_mode & 07777;
}

TEST_F(FilesTest, ReplacedFileKeepsItsModeAndNewFileGetsTheUsual) {
  for (mode_t mode : {0600, 0640, 0755}) {
    put(path("kept"), "old");
    chmod(path("kept").c_str(), mode);
    ASSERT_EQ(write_file(path("kept"), all_bytes(10)), std::nullopt);
    EXPECT_EQ(mode_of(path("kept")), mode);
  }

  mode_t mask = umask(022);
  Failure failure = write_file(path("new"), all_bytes(10));
  umask(mask);
  ASSERT_EQ(failure, std::nullopt);
  EXPECT_EQ(mode_of(path("new")), 0644u);
  EXPECT_EQ(entries(), (std::set<std::string>{"kept", "new"}));
}

// A copy is as private as its original, replaces an earlier copy whatever
// that was, and is whole however large the original is.
TEST_F(FilesTest, CopyKeepsTheOriginalsMode) {
  const std::vector<uint8_t> large = all_bytes(kMaxFileBytes + 3);
  {
    std::ofstream out(path("studio.conf"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(large.data()), large.size());
  }
  chmod(path("studio.conf").c_str(), 0600);
  put(path("studio.conf~"), "an earlier copy");
  chmod(path("studio.conf~").c_str(), 0644);
  ASSERT_EQ(copy_file(path("studio.conf"), path("studio.conf~")), std::nullopt);
  EXPECT_EQ(contents(path("studio.conf~")), large);
  EXPECT_EQ(mode_of(path("studio.conf~")), 0600u);
  EXPECT_EQ(entries(), (std::set<std::string>{"studio.conf", "studio.conf~"}));

  Failure failure = copy_file(path("missing"), path("missing~"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, path("missing") + ": No such file or directory");
}

// Root replacing a user's file leaves it the user's; the copy too.
TEST_F(FilesTest, ReplacedFileKeepsItsOwnerWhereTheProcessMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  put(path("theirs"), "old");
  ASSERT_EQ(chown(path("theirs").c_str(), 4321, 4322), 0);
  chmod(path("theirs").c_str(), 0640);
  ASSERT_EQ(write_file(path("theirs"), all_bytes(10)), std::nullopt);
  ASSERT_EQ(copy_file(path("theirs"), path("theirs~")), std::nullopt);
  for (const std::string& name : {path("theirs"), path("theirs~")}) {
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u) << name;
    EXPECT_EQ(status.st_gid, 4322u) << name;
    EXPECT_EQ(status.st_mode & 07777, 0640u) << name;
  }
}

// A file that may be written, in a directory that may not: the message says
// why the file cannot be replaced, and what to do.
TEST_F(FilesTest, UnwritableDirectoryIsNamed) {
  fs::create_directory(path("locked"));
  put(path("locked/out.bin"), "old");
  chmod(path("locked/out.bin").c_str(), 0666);
  chmod(path("locked").c_str(), 0555);
  std::string message = as_unprivileged_user([&] {
    Failure failure = write_file(path("locked/out.bin"), all_bytes(10));
    return failure ? failure->message : "";
  });
  chmod(path("locked").c_str(), 0755);
  EXPECT_EQ(message, path("locked/out.bin") + ": Permission denied in the directory " + path("locked") +
                         ", where the new file is made before it replaces the old one; write the output to another "
                         "directory, or make this one writable");
  EXPECT_EQ(fs::file_size(path("locked/out.bin")), 3u);
}

TEST_F(FilesTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  fs::create_directory(path("sub"));
  put(path("sub/real"), "old");
  fs::create_symlink("sub/real", path("link"));
  // A link to a file not there yet creates that file.
  fs::create_symlink("sub/later", path("dangling"));
  const std::vector<uint8_t> bytes = all_bytes(300);
  ASSERT_EQ(write_file(path("link"), bytes), std::nullopt);
  ASSERT_EQ(write_file(path("dangling"), bytes), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(contents(path("sub/real")), bytes);
  EXPECT_EQ(contents(path("sub/later")), bytes);
  EXPECT_EQ(entries(), (std::set<std::string>{"dangling", "link", "sub"}));
}

// Whenever a run is killed, the file is the old or the new one whole, and
// nothing is left but the fixed temporary, which the next run clears.
TEST_F(FilesTest, WriteKilledMidwayLeavesTheOldFileAndOnlyTheFixedTemporary) {
  const std::vector<uint8_t> old_bytes = all_bytes(1000);
  const std::vector<uint8_t> new_bytes = all_bytes(8 << 20);
  for (int delay_ms : {0, 5, 20, 60}) {
    SCOPED_TRACE(delay_ms);
    ASSERT_EQ(write_file(path("out"), old_bytes), std::nullopt);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writes the same file over and over until it is killed.
      for (;;) write_file(path("out"), new_bytes);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<uint8_t> now = contents(path("out"));
    EXPECT_TRUE(now == old_bytes || now == new_bytes) << now.size() << " bytes";
    std::set<std::string> left = entries();
    left.erase(".out.vistalume-new");
    EXPECT_EQ(left, std::set<std::string>{"out"});
  }
  ASSERT_EQ(write_file(path("out"), old_bytes), std::nullopt);
  EXPECT_EQ(entries(), std::set<std::string>{"out"});
}

// What a run killed at any point leaves, and what a running one holds.
TEST_F(FilesTest, FixedTemporaryIsClearedWhenLeftAndRespectedWhenInUse) {
  put(path("out"), "old");
  put(path(".out.vistalume-new"), "half of a killed run's");
  ASSERT_EQ(write_file(path("out"), all_bytes(10)), std::nullopt);
  EXPECT_EQ(contents(path("out")), all_bytes(10));
  EXPECT_EQ(entries(), std::set<std::string>{"out"});

  // Another run writes it right now: it holds the temporary's lock.
  put(path(".out.vistalume-new"), "half of a running one's");
  int running = open(path(".out.vistalume-new").c_str(), O_RDONLY);
  ASSERT_EQ(flock(running, LOCK_EX), 0);
  Failure failure = write_file(path("out"), all_bytes(20));
  close(running);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, path("out") + ": another run is writing this file (through " +
                                  path(".out.vistalume-new") + ")");
  EXPECT_EQ(contents(path("out")), all_bytes(10));
  EXPECT_EQ(contents(path(".out.vistalume-new")), std::vector<uint8_t>(std::begin("half of a running one's"),
                                                                       std::end("half of a running one's") - 1));
}

// A name as long as a name may be is still replaced: the temporary's name
// then holds a hash of it instead.
TEST_F(FilesTest, LongestNamesAreReplaced) {
  for (size_t length : {size_t{240}, size_t{241}, size_t{246}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    put(path(name), "old");
    ASSERT_EQ(write_file(path(name), all_bytes(50)), std::nullopt);
    EXPECT_EQ(contents(path(name)), all_bytes(50));
    EXPECT_EQ(entries(), std::set<std::string>{name});
    fs::remove(path(name));
  }
}

// A small file system of its own, mounted where the test may (as root) and
// filled to the last byte.
class FullFileSystemTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    put(path("studio.conf"), "screen\nwrite 0 0 \"HI\"\n");
    // Filled with blocks, then with single bytes up to the last one.
    std::ofstream filler(path("filler"), std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
  }
  void TearDown() override {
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
  std::vector<uint8_t> longer = *input;
  longer.resize(64 << 10, '#');
  for (const std::string& name : {path("studio.conf"), path("new.conf")}) {
    Failure failure = write_file(name, longer);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure->message, name + ": No space left on device");
  }
  EXPECT_EQ(contents(path("studio.conf")), before);
  EXPECT_EQ(entries(), (std::set<std::string>{"filler", "studio.conf"}));
}

TEST_F(FilesTest, WriteFailuresAreReported) {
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
  fs::create_symlink("loop", path("loop"));
  std::vector<uint8_t> bytes = all_bytes(100);
  for (const auto& c : cases) {
    Failure failure = write_file(c.name, bytes);
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->message, c.message);
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"dir", "file", "loop"}));
}

// Puts `file`, opened with `flags`, in the place of descriptor `target`
// while `write` runs.
Failure with_descriptor_on(int target, const std::string& file, int flags, const std::function<Failure()>& write) {
  std::fflush(stdout);
  int saved = dup(target);
  int opened = open(file.c_str(), flags, 0600);
  EXPECT_GE(opened, 0) << file;
  dup2(opened, target);
  close(opened);
  Failure failure = write();
  dup2(saved, target);
  close(saved);
  return failure;
}

// The names of the streams write where the stream stands, after what is
// there: a shell's ">>" and "{ ...; } >" keep their other lines.
TEST_F(FilesTest, StreamNamesWriteTheStreamsInPlace) {
  const uint8_t bytes[] = {'V', 'L', 0, '\n', 0xff};
  const struct {
    std::string name;
    int descriptor;
  } cases[] = {{"-", 1}, {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/1", 1}, {"/dev/fd/7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path("log"), "h\n");
    Failure failure = with_descriptor_on(c.descriptor, path("log"), O_WRONLY | O_APPEND, [&] {
      return write_file(c.name, bytes);
    });
    ASSERT_EQ(failure, std::nullopt);
    std::vector<uint8_t> expected = {'h', '\n'};
    expected.insert(expected.end(), std::begin(bytes), std::end(bytes));
    EXPECT_EQ(contents(path("log")), expected);
    EXPECT_EQ(entries(), std::set<std::string>{"log"});
  }
}

TEST_F(FilesTest, FailedStreamWritesNameTheStream) {
  const uint8_t bytes[] = {'V', 'L'};
  const struct {
    std::string name;
    int descriptor;
    std::string message;
  } cases[] = {
      {"-", 1, "standard output: No space left on device"},
      {"/dev/stdout", 1, "standard output: No space left on device"},
      {"/dev/stderr", 2, "standard error: No space left on device"},
      {"/dev/fd/7", 7, "/dev/fd/7: No space left on device"},
  };
  for (const auto& c : cases) {
    Failure failure = with_descriptor_on(c.descriptor, "/dev/full", O_WRONLY, [&] { return write_file(c.name, bytes); });
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->message, c.message);
  }
  Failure closed = write_file("/dev/fd/99", bytes);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message, "/dev/fd/99: Bad file descriptor");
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
