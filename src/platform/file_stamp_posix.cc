/*
 * Stamps a file by stat, following links: device, inode, modification and change times in
 * nanoseconds, and size; a file stat cannot reach gives an empty stamp.
 */
#include <sys/stat.h>

#include "preview/file_stamp.h"

namespace vl {

namespace {

// For example, 2 s and 500 ns give 2000000500.
int64_t nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

}  // namespace

FileStamp file_stamp(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return {};
#ifdef __APPLE__
  const timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
  const timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
  return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), nanoseconds(modified),
          nanoseconds(changed), static_cast<uint64_t>(status.st_size)};
}

}  // namespace vl
