#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vl {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A short transfer need not set errno; it is still a failure to report.
bool report(const std::string& filename, int error) {
  std::fprintf(stderr, "%s: %s\n", filename.c_str(), std::strerror(error != 0 ? error : EIO));
  return false;
}

bool names_standard_stream(const std::string& filename) { return filename.starts_with('-'); }

// Reads to the end rather than trusting a size taken beforehand, so that
// pipes and files that change while they are read come out whole.
bool read_all(std::FILE* in, std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    // An endless input (a device file, a pipe that never closes) would take
    // all memory.
    if (bytes.size() + count > kMaxFileBytes) {
      errno = EFBIG;
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  if (std::ferror(in)) return false;
  data = std::move(bytes);
  return true;
}

// An empty span may hold no pointer, which fwrite must not be given.
bool write_all(std::FILE* out, std::span<const uint8_t> data) {
  bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  return written && std::fflush(out) == 0;
}

}  // namespace

bool read_file(const std::string& filename, std::vector<uint8_t>& data) {
  errno = 0;
  if (names_standard_stream(filename)) {
    if (!read_all(stdin, data)) return report(filename, errno);
    return true;
  }
  FilePtr file(std::fopen(filename.c_str(), "rb"));
  if (!file || !read_all(file.get(), data)) return report(filename, errno);
  return true;
}

bool write_file(const std::string& filename, std::span<const uint8_t> data) {
  errno = 0;
  if (names_standard_stream(filename)) {
    if (!write_all(stdout, data)) return report(filename, errno);
    return true;
  }
  FilePtr file(std::fopen(filename.c_str(), "wb"));
  if (!file) return report(filename, errno);
  if (!write_all(file.get(), data)) return report(filename, errno);
  // Closing may still fail, for example on a network file system.
  if (std::fclose(file.release()) != 0) return report(filename, errno);
  return true;
}

bool ends_with(std::string_view str, std::string_view end) {
  if (end.size() > str.size()) return false;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::ranges::equal(str.substr(str.size() - end.size()), end, {}, lower, lower);
}

}  // namespace vl
