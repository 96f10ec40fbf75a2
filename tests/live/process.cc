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

#include "workspace.h"

namespace vl::test {

namespace {

pid_t start(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
            const std::string& err) {
  std::vector<std::string> strings = argv;
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int to_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || to_out < 0 || to_err < 0 || dup2(in, 0) < 0 || dup2(to_out, 1) < 0 || dup2(to_err, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Background::Background(const std::string& dir, const std::string& name, const std::vector<std::string>& argv)
    : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
  pid_ = start(dir, argv, out_, err_);
}

Background::~Background() {
  if (pid_ > 0) interrupt();
}

int Background::interrupt(int signal) {
  kill(pid_, signal);
  const int status = wait_for(pid_);
  pid_ = -1;
  return status;
}

std::string Background::out() const { return read_whole(out_); }
std::string Background::err() const { return read_whole(err_); }

InTerminal::InTerminal(const std::string& dir, const std::vector<std::string>& argv, int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
  const std::string slave_name = ptsname(master_);
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);
  fcntl(master_, F_SETFL, O_NONBLOCK);
  // Held open here too, so that the terminal outlives the program and its
  // settings can be read after it.
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  std::vector<std::string> strings = argv;
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  const std::string err = dir + "/terminal.err";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    setsid();
    const int terminal = open(slave_name.c_str(), O_RDWR);
    const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal < 0 || to_err < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || dup2(terminal, 0) < 0 ||
        dup2(terminal, 1) < 0 || dup2(to_err, 2) < 0 || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    setenv("LC_ALL", "C.UTF-8", 1);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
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
  for (ssize_t got; (got = read(master_, bytes, sizeof bytes)) > 0;) shown_.append(bytes, static_cast<size_t>(got));
  return shown_;
}

int InTerminal::wait() {
  int status = 0;
  const bool ended = wait_until([&] {
    shown();
    return waitpid(pid_, &status, WNOHANG) == pid_;
  });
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
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void save_by_rename(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".swp";
  std::ofstream(temporary, std::ios::binary) << content;
  std::filesystem::rename(temporary, path);
}

void save_in_place(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

Pixels decode_png(const std::string& file) { return decode_png_bytes(read_whole(file)); }

Pixels decode_png_bytes(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Pixels pixels;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return pixels;
  image.format = PNG_FORMAT_RGB;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) return {};
  return pixels;
}

}  // namespace vl::test
