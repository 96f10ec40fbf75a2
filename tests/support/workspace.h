// Runs the real vistalume binary in a scratch directory of its own and
// tells afterwards whether the run left every file there as it was. The
// catalogue and the command-line tests run the tool through it, the device
// tests keep their files in it; RunResult is what every test that runs the
// tool looks at.
//
// The tool sees an emulated USB bus with nothing on it, so no case can reach
// a real device, and a command that touched the bus would say so on
// standard error ("failed to open ..."), which the cases compare exactly.
//
// With VL_WINDOWS_TOOL set to the script that runs vistalume.exe under Wine,
// the same cases run against the Windows build. Its text streams end lines
// with CR LF: RunResult::err comes back with plain line ends (a line end
// without its CR shows as "<no CR>"), and a case that expects text on
// standard output says so with text_stream().
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "whole_file.h"

namespace vl::test {

struct RunResult {
  int status = -1;  // the exit status, or -1 when the tool did not exit
  std::string out;
  std::string err;
};

// Where the tool's standard output goes.
enum class Output {
  kCaptured,  // into RunResult::out
  kFull,      // /dev/full: every write fails for want of space
  kClosed,    // no descriptor at all
};

// A file as a run may leave it: its bytes ("" for a directory or a file the
// test cannot read) and when it was last changed.
struct FileState {
  std::string content;
  timespec modified{};

  bool operator==(const FileState& other) const {
    return content == other.content && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};
void PrintTo(const FileState& state, std::ostream* out);

class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes a file into dir() and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copies every file of a directory into dir().
  void copy_from(const std::string& directory) const;

  // Runs the tool in dir() with these arguments; input comes through a
  // pipe as its standard input.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                Output output = Output::kCaptured) const;

  // Every file and directory below dir(), to compare before and after a run.
  using Snapshot = std::map<std::string, FileState>;
  Snapshot snapshot() const;

 private:
  std::string root_;  // dir_, the empty bus and the captured streams
  std::string dir_;
};

// Whether the tool under test is the Windows build.
bool windows_tool();
// What standard output carries for this text when the tool writes it as
// text: with CR LF line ends on Windows.
std::string text_stream(const std::string& text);

// The bytes of a string literal that may hold NUL bytes.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}
std::string octets(const std::vector<uint8_t>& values);

}  // namespace vl::test
