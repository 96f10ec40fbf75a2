// When a watched file is read again: once a change has held still for one
// look, and only when it held still while it was read, so that a save
// still being written is never shown half-way. A save by rename gives a new
// file, a save in place a new time or size: both change the stamp.
#pragma once

#include <optional>

#include "preview/file_stamp.h"

namespace vl {

class ChangeTracker {
 public:
  // Whether to read the file now, given its stamp at this look. The first
  // look reads at once.
  bool look(const FileStamp& stamp);
  // After a read: whether the file held still meanwhile, so that what was
  // read is to be shown; otherwise it is read again once it settles.
  bool read_settled(const FileStamp& before, const FileStamp& after);
  // Whether a change waits to be seen holding still.
  bool settling() const { return pending_.has_value(); }

 private:
  bool started_ = false;
  FileStamp shown_;
  std::optional<FileStamp> pending_;
};

}  // namespace vl
