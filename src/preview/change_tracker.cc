/*
 * look decides from the stamp alone whether a read is needed, and read whether what was read has
 * held still long enough to show; look records when the stamp last changed, so each read must
 * follow a look at the same stamp.
 */
#include "preview/change_tracker.h"

namespace vl {

bool ChangeTracker::look(const FileStamp& stamp, Clock::time_point now) {
  if (stamp != last_stamp_) {
    last_stamp_ = stamp;
    stamp_changed_ = now;
  }
  return !shown_ || pending_ || stamp != shown_->stamp || now - stamp_changed_ < kStampStep;
}

bool ChangeTracker::read(const FileStamp& stamp, size_t content, Clock::time_point now) {
  const Seen seen{stamp, content};
  if (shown_ && seen == *shown_) {
    pending_.reset();
    return false;
  }
  if (shown_ && seen != pending_) {
    pending_ = seen;
    pending_since_ = now;
    return false;
  }
  if (shown_ && now - pending_since_ < kSettleTime) return false;
  shown_ = seen;
  pending_.reset();
  return true;
}

}  // namespace vl
