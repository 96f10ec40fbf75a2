#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace vl {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool names_standard_stream(const std::string& filename) { return filename.starts_with('-'); }

// Reads to the end rather than trusting a size taken beforehand, so that
// pipes and files that change while they are read come out whole.
bool read_all(std::FILE* in, std::vector<uint8_t>& data) {
  uint8_t chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    // An endless input (a device file, a pipe that never closes) would take
    // all memory.
    if (data.size() + count > kMaxFileBytes) {
      errno = EFBIG;
      return false;
    }
    data.insert(data.end(), chunk, chunk + count);
  }
  return !std::ferror(in);
}

// An empty span may hold no pointer, which fwrite must not be given.
bool write_all(std::FILE* out, std::span<const uint8_t> data) {
  bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  return written && std::fflush(out) == 0;
}

}  // namespace

Result<std::vector<uint8_t>> read_file(const std::string& filename) {
  errno = 0;
  std::vector<uint8_t> data;
  if (names_standard_stream(filename)) {
    if (!read_all(stdin, data)) return system_error(filename, errno);
    return data;
  }
  FilePtr file(std::fopen(filename.c_str(), "rb"));
  if (!file || !read_all(file.get(), data)) return system_error(filename, errno);
  return data;
}

Failure write_file(const std::string& filename, std::span<const uint8_t> data) {
  errno = 0;
  if (names_standard_stream(filename)) {
    if (!write_all(stdout, data)) return system_error(filename, errno);
    return std::nullopt;
  }
  FilePtr file(std::fopen(filename.c_str(), "wb"));
  if (!file) return system_error(filename, errno);
  if (!write_all(file.get(), data)) return system_error(filename, errno);
  // Closing may still fail, for example on a network file system.
  if (std::fclose(file.release()) != 0) return system_error(filename, errno);
  return std::nullopt;
}

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix) {
  if (suffix.size() > name.size()) return false;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::ranges::equal(name.substr(name.size() - suffix.size()), suffix, {}, lower, lower);
}

}  // namespace vl
