#include "preview/change_tracker.h"

namespace vl {

bool ChangeTracker::look(const FileStamp& stamp) {
  if (!started_) return true;
  if (stamp == shown_) {
    pending_.reset();
    return false;
  }
  if (pending_ == stamp) return true;
  pending_ = stamp;
  return false;
}

bool ChangeTracker::read_settled(const FileStamp& before, const FileStamp& after) {
  if (before != after) {
    pending_ = after;
    return false;
  }
  started_ = true;
  shown_ = after;
  pending_.reset();
  return true;
}

}  // namespace vl
