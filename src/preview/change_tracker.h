// When a watched file is shown again: once what it holds has held still for
// kSettleTime, so that a save still being written, even by a writer that
// pauses on the way, is never shown half-way. A save by rename gives a new
// file, a save in place a new time or size, and a save within one step of
// the file system's clock (FAT keeps two seconds, ext4 with small inodes
// one) may change neither: for that long after its stamp last changed the
// file is read at every look and its content compared.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "preview/file_stamp.h"

namespace vl {

inline constexpr std::chrono::milliseconds kSettleTime{300};
inline constexpr std::chrono::seconds kStampStep{2};

class ChangeTracker {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether to read the file now, given its stamp at this look.
  bool look(const FileStamp& stamp, Clock::time_point now);
  // After a read, given the stamp the look saw and a hash of what was read
  // (or of why it could not be read): whether to show it. The first read
  // is shown at once.
  bool read(const FileStamp& stamp, size_t content, Clock::time_point now);
  // Whether a change waits to be seen holding still.
  bool settling() const { return pending_.has_value(); }

 private:
  struct Seen {
    FileStamp stamp;
    size_t content = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  std::optional<Seen> shown_;
  std::optional<Seen> pending_;
  Clock::time_point pending_since_;
  std::optional<FileStamp> last_stamp_;
  Clock::time_point stamp_changed_;
};

}  // namespace vl
