/*
 * Reads and writes the tool's files. Names of standard streams and /dev/fd/N go to descriptors the
 * process already holds instead of being opened anew. Reads go through read_all in chunks up to a
 * cap; full reads allow one byte past kMaxFileBytes, so refuse_too_large can spot an oversized
 * file. Failures become bare "NAME: reason" errors from errno, which the entry points clear first.
 * It also builds the hidden name a replaced file is written under, and the errors that go with it.
 */
#include "base/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "base/files_system.h"
#include "base/platform.h"
#include "base/text.h"

namespace vl {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The descriptor that a name of a standard stream stands for. Opening
// /dev/stdout anew would truncate a file that the shell appends to, and
// fails for a pipe where /proc is missing.
std::optional<int> standard_stream(const std::string& filename) {
  // "-" and /dev/stdout both mean descriptor 1.
  if (is_dash(filename) || filename == "/dev/stdout") return kStandardOutput;
  if (filename == "/dev/stderr") return kStandardError;
  constexpr std::string_view kNumbered = "/dev/fd/";
  if (!filename.starts_with(kNumbered)) return std::nullopt;
  int descriptor = -1;
  const char* first = filename.data() + kNumbered.size();
  const char* last = filename.data() + filename.size();
  auto [end, error] = std::from_chars(first, last, descriptor);
  // This refuses "/dev/fd/" with no number, trailing text as in "/dev/fd/3x", and numbers too
  // large for an int; such names are then treated as ordinary paths.
  if (first == last || end != last || error != std::errc()) return std::nullopt;
  return descriptor;
}

// Messages call the two streams by what they are.
std::string stream_name(int descriptor, const std::string& filename) {
  if (descriptor == kStandardOutput) return "standard output";
  if (descriptor == kStandardError) return "standard error";
  return filename;
}

// Reads to the end, or to `most` bytes, rather than trusting a size taken
// beforehand, so that pipes and files that change while they are read come
// out whole.
bool read_all(std::FILE* in, std::vector<uint8_t>& data, size_t most) {
  uint8_t chunk[65536];
  while (data.size() < most) {
    // Each read asks for no more than what is left below most, so data never grows past it.
    size_t count = std::fread(chunk, 1, std::min(sizeof chunk, most - data.size()), in);
    // A count of 0 means end of file or an error; ferror below tells which.
    if (count == 0) break;
    data.insert(data.end(), chunk, chunk + count);
  }
  return !std::ferror(in);
}

Result<std::vector<uint8_t>> read_up_to(const std::string& filename, size_t most) {
  // Cleared so system_error sees only what this read sets; when nothing sets it, system_error
  // reports EIO.
  errno = 0;
  std::vector<uint8_t> data;
  if (is_dash(filename)) {
    use_binary_mode(stdin);
    if (!read_all(stdin, data, most)) return system_error(filename, errno);
    return data;
  }
  FilePtr file(open_file(filename, "rb"));
  if (!file || !read_all(file.get(), data, most)) return system_error(filename, errno);
  return data;
}

// Read with one byte more than allowed, to tell a file that is too large.
Result<std::vector<uint8_t>> refuse_too_large(Result<std::vector<uint8_t>> data, const std::string& filename) {
  // With a cap of kMaxFileBytes + 1, any size above kMaxFileBytes means the file went on past the
  // limit.
  if (data && data->size() > kMaxFileBytes) return system_error(filename, EFBIG);
  return data;
}

std::string hex_digits(uint64_t value) {
  std::string digits(16, '0');
  // Fills from the last digit backwards, giving 16 lowercase hex digits with leading zeros.
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4) *digit = "0123456789abcdef"[value & 15];
  return digits;
}

}  // namespace

Result<std::vector<uint8_t>> read_file(const std::string& filename) {
  return refuse_too_large(read_up_to(filename, kMaxFileBytes + 1), filename);
}

Result<std::vector<uint8_t>> read_regular_file(const std::string& filename) {
  errno = 0;
  bool not_regular = false;
  FilePtr file(open_regular_file(filename, not_regular));
  // Checked before the file pointer, so a file that is not regular gets this message rather than
  // one from errno.
  if (not_regular) {
    Error error(filename + ": not a regular file");
    error.bare = true;
    return error;
  }
  std::vector<uint8_t> data;
  if (!file || !read_all(file.get(), data, kMaxFileBytes + 1)) return system_error(filename, errno);
  return refuse_too_large(std::move(data), filename);
}

Result<std::vector<uint8_t>> read_file_start(const std::string& filename, size_t most) {
  return read_up_to(filename, most);
}

std::optional<std::vector<uint8_t>> regular_file_start(const std::string& filename, size_t most) {
  // Standard stream names are never read here, and every failure gives nothing rather than an
  // error.
  if (is_inherited_stream(filename)) return std::nullopt;
  bool not_regular = false;
  FilePtr file(open_regular_file(filename, not_regular));
  std::vector<uint8_t> data;
  if (!file || !read_all(file.get(), data, most)) return std::nullopt;
  return data;
}

int open_error(const std::string& filename) {
  // "-" always counts as openable. Otherwise the result is errno from a failed open, EISDIR for a
  // directory, and 0 for anything else.
  if (is_dash(filename)) return 0;
  errno = 0;
  FilePtr file(open_file(filename, "rb"));
  if (!file) return errno;
  struct stat status;
  // A directory can open for reading, so fstat tells it apart and it is reported as EISDIR.
  return fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode) ? EISDIR : 0;
}

bool is_dash(std::string_view filename) { return filename == "-"; }

bool is_inherited_stream(const std::string& filename) { return standard_stream(filename).has_value(); }

Failure write_file(const std::string& filename, std::span<const uint8_t> data) {
  std::optional<int> stream = standard_stream(filename);
  if (!stream) return write_named_file(filename, data);
  errno = 0;
  // What the tool printed there before comes first.
  if (*stream == kStandardOutput) std::fflush(stdout);
  // stream_name names descriptors 1 and 2 by what they are; any other descriptor keeps the name as
  // given.
  if (!write_descriptor(*stream, data)) return system_error(stream_name(*stream, filename), errno);
  return std::nullopt;
}

std::string base_name(const std::string& path) {
  // Both separators count, so "a\b/c" gives "c", and a name ending in a separator gives "".
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_suffix_ignoring_case(std::string_view name, std::string_view suffix) {
  if (suffix.size() > name.size()) return false;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  // Compares the end of the name with suffix, both lowered, so "FIRMWARE.BIN" has the suffix
  // ".bin".
  return std::ranges::equal(name.substr(name.size() - suffix.size()), suffix, {}, lower, lower);
}

std::string temporary_name(const std::string& target, std::string_view separators) {
  // The longest file name that Linux, macOS and Windows all take.
  constexpr size_t kLongestName = 255;
  constexpr std::string_view kSuffix = ".vistalume-new";
  size_t slash = target.find_last_of(separators);
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(base);
  // The dot, name and suffix must fit in 255 bytes. A longer name is replaced by 16 hex digits of
  // its fnv1a hash, so the temporary stays in the target's directory. For example, "out/fw.bin"
  // gives "out/.fw.bin.vistalume-new".
  if (1 + name.size() + kSuffix.size() > kLongestName) name = hex_digits(fnv1a(name));
  return target.substr(0, base) + "." + name + std::string(kSuffix);
}

Error temporary_in_use(const std::string& filename, const std::string& temporary) {
  // Marked bare, so it prints as "NAME: ..." with no prefix.
  Error error(filename + ": another run is writing this file (through " + temporary + ")");
  error.bare = true;
  return error;
}

Error directory_not_writable(const std::string& filename, const std::string& directory, int error_number) {
  Error error = system_error(filename, error_number);
  // Appended to system_error's "NAME: reason", so the line reads "NAME: reason in the directory
  // DIR, where ...".
  error.message += " in the directory " + directory +
                   ", where the new file is made before it replaces the old one; write the output to another "
                   "directory, or make this one writable";
  return error;
}

}  // namespace vl
