// What the tests of the live preview share: a program run in the
// background until it is interrupted, a wait for what it does, and
// pictures compared pixel by pixel.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl::test {

// A program started in dir with its streams in files there (NAME.out,
// NAME.err), ended by SIGINT at the latest when this ends.
class Background {
 public:
  Background(const std::string& dir, const std::string& name, const std::vector<std::string>& argv);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Sends SIGINT, or another signal, and returns the exit status (-1 when
  // it did not exit).
  int interrupt(int signal = SIGINT);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::string out_, err_;
};

// A program run in dir in a pseudo-terminal of a size, as a user runs it,
// its standard error in terminal.err there; killed at the latest when this
// ends.
class InTerminal {
 public:
  InTerminal(const std::string& dir, const std::vector<std::string>& argv, int columns, int rows);
  ~InTerminal();
  InTerminal(const InTerminal&) = delete;
  InTerminal& operator=(const InTerminal&) = delete;

  void type(const std::string& keys);
  void signal(int number);
  // Everything the program wrote to the terminal so far.
  std::string shown();
  // Waits for the program to end by itself; its exit status, -1 when it
  // did not end.
  int wait();
  // Whether the terminal reads lines and echoes them, as a shell leaves it.
  bool cooked() const;

 private:
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  std::string shown_;
};

// Runs a program to its end and returns its exit status; standard output
// goes to out, standard error nowhere.
int run_to_end(const std::string& dir, const std::vector<std::string>& argv, const std::string& out = "/dev/null");

// Waits until done() holds, looking every 50 ms, for at most a generous
// limit that only a broken build reaches. Returns whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));

// Replaces a file as editors that save by rename do, and as those that
// write in place do.
void save_by_rename(const std::string& path, const std::string& content);
void save_in_place(const std::string& path, const std::string& content);

// A PNG file's pixels as RGB, for comparing pictures.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Pixels&) const = default;
};
Pixels decode_png(const std::string& file);
Pixels decode_png_bytes(const std::string& bytes);

}  // namespace vl::test
