/*
 * Runs the tool under test in a scratch directory and reads back what it left. The constructor
 * makes a fresh root under TMPDIR, holding the working directory, an empty usb directory and the
 * captured streams. run() builds a minimal environment and spawns the tool, which switches to a
 * different program and environment when VL_WINDOWS_TOOL is set. It then pushes the input through
 * a pipe, waits, and reads the stream files back. snapshot() records each entry's bytes and change
 * time for before-and-after comparison, and the destructor restores owner permissions before
 * removing the whole root.
 */
#include "workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "spawn.h"

#ifndef VL_TOOL
#error "VL_TOOL must name the vistalume binary"
#endif

namespace vl::test {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty is returned as it is; only an unset one takes the fallback.
std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// All of input into the pipe; a tool that stops reading early is no fault.
void feed(int pipe_end, const std::string& input) {
  // write may take only part of the input, so the loop resumes at done; a failure such as EPIPE
  // stops it, and closing the end tells the tool its input is over.
  for (size_t done = 0; done < input.size();) {
    ssize_t count = ::write(pipe_end, input.data() + done, input.size() - done);
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  close(pipe_end);
}

const char* windows_tool_path() { return std::getenv("VL_WINDOWS_TOOL"); }

// A text stream of the Windows build as the Linux one would write it.
std::string from_text_stream(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // For example "a\r\nb\n" becomes "a\nb<no CR>\n"; a CR not followed by LF is kept.
    if (text[i] == '\n') plain += "<no CR>";
    if (text.compare(i, 2, "\r\n") == 0) ++i;
    plain += text[i];
  }
  return plain;
}

}  // namespace

bool windows_tool() { return windows_tool_path() != nullptr; }

std::string text_stream(const std::string& text) {
  // Adds a CR before each LF, so "a\nb" becomes "a\r\nb".
  if (!windows_tool()) return text;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

void PrintTo(const FileState& state, std::ostream* out) {
  *out << state.content.size() << " bytes, changed at " << state.modified.tv_sec << "." << state.modified.tv_nsec;
}

std::string octets(const std::vector<uint8_t>& values) { return std::string(values.begin(), values.end()); }

Workspace::Workspace() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp rewrites the XXXXXX in place, hence the writable
  // buffer.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/workspace-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  root_ = pattern;
  dir_ = root_ + "/work";
  fs::create_directories(dir_);
  fs::create_directories(root_ + "/usb");
}

Workspace::~Workspace() {
  // The error_code overloads keep the destructor from throwing when entries are already gone.
  std::error_code ignored;
  // Cases take permissions away; give them back so that everything goes.
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string Workspace::write(const std::string& name, const std::string& content) const {
  write_whole(path(name), content);
  return path(name);
}

std::string Workspace::write(const std::string& name, const std::vector<uint8_t>& content) const {
  return write(name, octets(content));
}

std::string Workspace::read(const std::string& name) const { return read_whole(path(name)); }

bool Workspace::exists(const std::string& name) const {
  struct stat status;
  // lstat, so a dangling symlink still counts as existing.
  return lstat(path(name).c_str(), &status) == 0;
}

void Workspace::copy_from(const std::string& directory) const {
  fs::copy(directory, dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

RunResult Workspace::run(const std::vector<std::string>& args, const std::string& input, Output output) const {
  const std::string out = root_ + "/stdout", err = root_ + "/stderr";
  Launch launch;
  // argv[0] is always "vistalume", whichever program actually runs.
  launch.argv = {"vistalume"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.program = windows_tool() ? windows_tool_path() : VL_TOOL;
  launch.dir = dir_;
  // The environment starts empty: only PATH is taken from this process, so the tool's runs do not
  // depend on the caller's settings.
  launch.env = {"PATH=" + env_or("PATH", "/usr/bin:/bin")};
  if (windows_tool()) {
    // Wine keeps its prefix below HOME unless the script names one, shows the
    // tool no USB device of this machine, and reads the arguments' bytes in
    // the locale's encoding.
    launch.env.push_back("HOME=" + env_or("HOME", "/"));
    launch.env.push_back("LC_ALL=C.UTF-8");
  } else {
    launch.env.push_back("LC_ALL=C");
    launch.env.push_back("UMOCKDEV_DIR=" + root_ + "/usb");
    launch.env.push_back("LD_PRELOAD=libumockdev-preload.so.0");
    // The device locks of no real run.
    launch.env.push_back("VISTALUME_TEST_LOCK_DIR=" + root_ + "/usb");
    // AddressSanitizer refuses a preloaded library ahead of its runtime.
    launch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:" + env_or("ASAN_OPTIONS", ""));
  }
  int input_pipe[2];
  if (pipe2(input_pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  constexpr int kWritten = O_WRONLY | O_CREAT | O_TRUNC;
  // Output::kClosed yields an empty path for standard output.
  const std::string out_file = output == Output::kCaptured ? out : output == Output::kFull ? "/dev/full" : "";
  launch.streams = {given(STDIN_FILENO, input_pipe[0]), opened(STDOUT_FILENO, out_file, kWritten),
                    opened(STDERR_FILENO, err, kWritten)};
  // A tool that leaves its input unread must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t child = spawn(launch);
  // With the parent's copy of the read end closed, a tool that exits early makes write fail
  // instead of blocking forever on a full pipe.
  close(input_pipe[0]);
  feed(input_pipe[1], input);
  RunResult result;
  result.status = wait_for(child);
  // Standard output is read only when captured; standard error always is.
  if (output == Output::kCaptured) result.out = read_whole(out);
  result.err = windows_tool() ? from_text_stream(read_whole(err)) : read_whole(err);
  return result;
}

Workspace::Snapshot Workspace::snapshot() const {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    // Keys are paths relative to dir_, so snapshots of the same tree compare entry by entry.
    std::string name = fs::relative(entry.path(), dir_).string();
    FileState& state = files[name];
    struct stat status;
    // A directory or unreadable file keeps content "" but still records its change time, so a
    // touched directory shows up as a difference.
    if (lstat(entry.path().c_str(), &status) == 0) state.modified = status.st_mtim;
    bool readable = access(entry.path().c_str(), R_OK) == 0;
    if (entry.is_regular_file() && readable) state.content = read_whole(entry.path().string());
  }
  return files;
}

}  // namespace vl::test
