/*
 * Runs the binary named by VL_TOOL as a child process inside a temporary root that holds the work
 * directory, an empty emulated USB directory and files that capture the three standard streams.
 * The constructor creates that root. Each run forks, redirects the streams to those files, enters
 * the work directory and execs the tool with a fixed environment, then waits and reads the
 * captured output back. A snapshot records each entry below the work directory so that a case can
 * compare the tree before and after a run.
 */
#include "runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef VL_TOOL
#error "VL_TOOL must name the vistalume binary"
#endif

namespace vl::catalogue {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Each value becomes one char, so NUL bytes stay in the result.
std::string octets(const std::vector<uint8_t>& values) { return std::string(values.begin(), values.end()); }

Workspace::Workspace() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place, so pattern must stay writable. An empty TMPDIR counts
  // as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/catalogue-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  root_ = pattern;
  dir_ = root_ + "/work";
  fs::create_directories(dir_);
  fs::create_directories(root_ + "/usb");
}

Workspace::~Workspace() {
  std::error_code ignored;
  // Cases take permissions away; give them back so that everything goes.
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

void Workspace::write(const std::string& name, const std::string& content) const {
  write_whole(path(name), content);
}

std::string Workspace::read(const std::string& name) const { return read_whole(path(name)); }

Result Workspace::run(const std::vector<std::string>& args, const std::string& input) const {
  const std::string in = root_ + "/stdin", out = root_ + "/stdout", err = root_ + "/stderr";
  write_whole(in, input);
  std::vector<std::string> env_strings = {
      "UMOCKDEV_DIR=" + root_ + "/usb",
      "LD_PRELOAD=libumockdev-preload.so.0",
      // AddressSanitizer refuses a preloaded library ahead of its runtime.
      "ASAN_OPTIONS=verify_asan_link_order=0:" + env_or("ASAN_OPTIONS", ""),
      "PATH=" + env_or("PATH", "/usr/bin:/bin"),
      "LC_ALL=C",
  };
  std::vector<char*> env;
  // These pointers point into env_strings, which must not change again before execve.
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string tool = VL_TOOL;
  std::vector<std::string> arg_strings = {"vistalume"};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : arg_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // Fails with _exit(126) rather than throwing, so the child never returns into the caller's
    // code.
    auto redirect = [](const std::string& file, int flags, int fd) {
      int opened = open(file.c_str(), flags, 0600);
      if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
      close(opened);
    };
    redirect(in, O_RDONLY, STDIN_FILENO);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execve(tool.c_str(), argv.data(), env.data());
    // Reached only when execve fails.
    _exit(127);
  }
  int wait_status = 0;
  // Retries every failure of waitpid, such as an interruption by a signal.
  while (waitpid(child, &wait_status, 0) < 0) {
  }
  Result result;
  // A child killed by a signal keeps status -1.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.out = read_whole(out);
  result.err = read_whole(err);
  return result;
}

Workspace::Snapshot Workspace::snapshot() const {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    // Keys are relative paths, for example "backup/x". Because the map is ordered, two snapshots
    // compare with ==.
    std::string name = fs::relative(entry.path(), dir_).string();
    bool readable = access(entry.path().c_str(), R_OK) == 0;
    // A directory, or a file this process cannot read, is recorded as "", so only its presence
    // counts.
    files[name] = entry.is_regular_file() && readable ? read_whole(entry.path().string()) : "";
  }
  return files;
}

}  // namespace vl::catalogue
