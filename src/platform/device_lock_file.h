// The device lock's file, which every POSIX build takes: one file per place,
// "vistalume-PLACE.lock", locked with flock by the run that holds the place.
// Every run that sees the same directory meets there, whatever network
// namespace it runs in; the files stay for the next run, and a file whose
// lock nobody holds is free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor_posix.h"
#include "base/diagnostic.h"

namespace vl {

// Where the lock files lie: /run/lock where every user may create files
// there and none may remove another's (world-writable and sticky, as Debian
// keeps it), /tmp otherwise. The choice depends on the directories alone,
// not on who runs, so that every run on the machine makes the same one.
// Tests name another directory with VISTALUME_TEST_LOCK_DIR, so that they
// never meet a real run.
std::string lock_directory();

class LockFile {
 public:
  // The place's lock, nothing when another run holds it, or why it cannot
  // be had.
  static Result<std::optional<LockFile>> try_take(const std::string& place);
  // The process id that the run holding it wrote there, or "".
  static std::string holder(const std::string& place);
  // The places whose lock a run holds now.
  static std::vector<std::string> held_places();

 private:
  explicit LockFile(Descriptor file) : file_(std::move(file)) {}
  Descriptor file_;
};

}  // namespace vl
