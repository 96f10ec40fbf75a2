/*
 * Starts programs through spawn and watches what they do: Background sends a child's output to
 * files and ends it by a signal, while InTerminal runs one on a pseudo-terminal and collects what
 * it writes there. Each class keeps the child's pid, set to -1 once the child has been waited for,
 * so its destructor reaps a child only once. The free functions poll for a condition, replace
 * files in two ways, and decode PNG data into RGB pixels.
 */
#include "process.h"

#include <fcntl.h>
#include <png.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "spawn.h"
#include "workspace.h"

namespace vl::test {

namespace {

// The program in dir, reading nothing, its streams in the files out and err.
pid_t start(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
            const std::string& err) {
  Launch launch;
  launch.argv = argv;
  launch.dir = dir;
  constexpr int kWritten = O_WRONLY | O_CREAT | O_TRUNC;
  // Standard input reads nothing; both output files are truncated, so each run starts them empty.
  launch.streams = {opened(0, "/dev/null"), opened(1, out, kWritten), opened(2, err, kWritten)};
  return spawn(launch);
}

}  // namespace

Background::Background(const std::string& dir, const std::string& name, const std::vector<std::string>& argv)
    : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
  pid_ = start(dir, argv, out_, err_);
}

Background::~Background() {
  // interrupt sets pid_ to -1, so a child already interrupted is not signalled or waited on again.
  if (pid_ > 0) interrupt();
}

int Background::interrupt(int signal) {
  kill(pid_, signal);
  // Blocks until the child is reaped; a child ended by the signal itself gives -1.
  const int status = wait_for(pid_);
  pid_ = -1;
  return status;
}

std::string Background::out() const { return read_whole(out_); }
std::string Background::err() const { return read_whole(err_); }

InTerminal::InTerminal(const std::string& dir, const std::vector<std::string>& argv, int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that shown() stops reading when nothing is pending instead of waiting for
  // more output.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  // winsize takes rows before columns.
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);
  // Held open here too, so that the terminal outlives the program and its
  // settings can be read after it.
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("no pseudo-terminal");
  Launch launch;
  launch.argv = argv;
  launch.dir = dir;
  for (char** variable = environ; *variable; ++variable) launch.env.emplace_back(*variable);
  launch.env.emplace_back("LC_ALL=C.UTF-8");
  // Standard input and output share the slave; own_terminal makes it the child's controlling
  // terminal, which needs it on descriptor 0.
  launch.streams = {given(0, slave_), given(1, slave_), opened(2, dir + "/terminal.err", O_WRONLY | O_CREAT | O_TRUNC)};
  launch.own_terminal = true;
  pid_ = spawn(launch);
}

InTerminal::~InTerminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for(pid_);
  }
  close(slave_);
  close(master_);
}

void InTerminal::type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type into the terminal");
  }
}

void InTerminal::signal(int number) { kill(pid_, number); }

std::string InTerminal::shown() {
  char bytes[4096];
  // Stops at the first read that returns 0 or -1, which on this non-blocking descriptor includes
  // having nothing pending.
  for (ssize_t got; (got = read(master_, bytes, sizeof bytes)) > 0;) shown_.append(bytes, static_cast<size_t>(got));
  return shown_;
}

int InTerminal::wait() {
  int status = 0;
  const bool ended = wait_until([&] {
    // Drains the terminal on every poll, so shown_ holds what was written up to the end.
    shown();
    return waitpid(pid_, &status, WNOHANG) == pid_;
  });
  // On timeout pid_ is kept, so the destructor still kills and reaps the child.
  if (!ended) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool InTerminal::cooked() const {
  termios settings{};
  return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO) &&
         (settings.c_lflag & ISIG);
}

int run_to_end(const std::string& dir, const std::vector<std::string>& argv, const std::string& out) {
  return wait_for(start(dir, argv, out, "/dev/null"));
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // done() is tried before the clock, so it runs at least once even with a zero limit.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void save_by_rename(const std::string& path, const std::string& content) {
  // The content is written to a sibling file first and then moved over path in one step.
  const std::string temporary = path + ".swp";
  std::ofstream(temporary, std::ios::binary) << content;
  std::filesystem::rename(temporary, path);
}

void save_in_place(const std::string& path, const std::string& content) {
  // Truncating first means a reader may briefly see the file empty or partly written.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

Pixels decode_png(const std::string& file) { return decode_png_bytes(read_whole(file)); }

Pixels decode_png_bytes(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Pixels pixels;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return pixels;
  // Set after the header is read, so libpng converts any PNG to 3 bytes per pixel; PNG_IMAGE_SIZE
  // then gives width × height × 3.
  image.format = PNG_FORMAT_RGB;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  // A failed decode returns an empty 0×0 image rather than the partly filled buffer.
  if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) return {};
  return pixels;
}

}  // namespace vl::test
