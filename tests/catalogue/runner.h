// Runs the real vistalume binary in a scratch directory of its own and
// tells afterwards whether the run left every file there as it was.
//
// The tool sees an emulated USB bus with nothing on it, so no case can reach
// a real device, and a command that touched the bus would say so on
// standard error ("failed to open ..."), which the cases compare exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vl::catalogue {

struct Result {
  int status = -1;  // the exit status, or -1 when the tool did not exit
  std::string out;
  std::string err;
};

class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  // Runs the tool in dir() with these arguments; input is its standard input.
  Result run(const std::vector<std::string>& args, const std::string& input = "") const;

  // Every file and directory below dir(), with its content ("" for a
  // directory), to compare before and after a run.
  using Snapshot = std::map<std::string, std::string>;
  Snapshot snapshot() const;

 private:
  std::string root_;  // dir_, the empty bus and the captured streams
  std::string dir_;
};

// The bytes of a string literal that may hold NUL bytes.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}
std::string octets(const std::vector<uint8_t>& values);

}  // namespace vl::catalogue
