#include "process.h"

#include <fcntl.h>
#include <png.h>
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
  launch.streams = {opened(0, "/dev/null"), opened(1, out, kWritten), opened(2, err, kWritten)};
  return spawn(launch);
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
