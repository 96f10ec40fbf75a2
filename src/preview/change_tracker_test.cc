/*
 * Tests ChangeTracker by replaying timed looks from the clock's epoch and recording which looks
 * ended in a shown read; each case gives its looks as milliseconds, stamp and content hash, and
 * the indices expected to be shown.
 */
#include "preview/change_tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vl {
namespace {

using std::chrono::milliseconds;

FileStamp stamp(uint64_t index, int64_t modified, uint64_t size = 10) {
  // Volume 1 and size 10 by default, modified and changed both set to the one time, so two stamps
  // differ only by index, time or size.
  return {true, 1, index, modified, modified, size};
}

// A look: when, the stamp seen, and what a read at that moment gives.
struct Look {
  int ms;
  FileStamp stamp;
  size_t content;
};

// The looks that showed what they read.
std::vector<int> shown(const std::vector<Look>& looks) {
  ChangeTracker tracker;
  // A default time_point is the clock's epoch, so each look's ms is its offset from it.
  const ChangeTracker::Clock::time_point start;
  std::vector<int> shown;
  for (size_t k = 0; k < looks.size(); ++k) {
    const auto now = start + milliseconds(looks[k].ms);
    // The && runs read only when look asks for a read.
    if (tracker.look(looks[k].stamp, now) && tracker.read(looks[k].stamp, looks[k].content, now)) {
      shown.push_back(static_cast<int>(k));
    }
  }
  return shown;
}

TEST(ChangeTracker, ShowsEachSaveOnceItHoldsStill) {
  const FileStamp a = stamp(7, 100), b = stamp(7, 200), c = stamp(7, 300), renamed = stamp(8, 200), gone{};
  const int settle = static_cast<int>(kSettleTime.count());
  // The stamp step in milliseconds, 2000 for two seconds, so the cases follow the constant.
  const int step = static_cast<int>(milliseconds(kStampStep).count());
  // Trace of the pausing writer: b is read at 5000 and waits; at 5100 it has held still 100 ms; c
  // at 5200 starts the wait again, so look 4 at 5499 is too soon and look 5 at 5500 is the first
  // shown. In the trusted-stamp case the look at 2000 finds the stamp unchanged for a full step
  // and equal to the shown one, so content 2 is never read.
  const struct {
    const char* name;
    std::vector<Look> looks;
    std::vector<int> shown;
  } cases[] = {
      {"the first look at once", {{0, a, 1}, {200, a, 1}, {400, a, 1}}, {0}},
      {"a save in place once it held still",
       {{0, a, 1}, {5000, b, 2}, {5000 + settle - 1, b, 2}, {5000 + settle, b, 2}, {5000 + 2 * settle, b, 2}},
       {0, 3}},
      {"a writer that pauses: the half file never shows",
       {{0, a, 1}, {5000, b, 2}, {5100, b, 2}, {5200, c, 3}, {5200 + settle - 1, c, 3}, {5200 + settle, c, 3}},
       {0, 5}},
      {"a save by rename: a new file, same time", {{0, a, 1}, {5000, renamed, 1}, {5000 + settle, renamed, 1}}, {0, 2}},
      // The stamp unchanged: within a step of the file system's clock the
      // content tells.
      {"new content under the same stamp", {{0, a, 1}, {step - 1, a, 2}, {step - 1 + settle, a, 2}}, {0, 2}},
      {"a stamp past its step is trusted", {{0, a, 1}, {step, a, 2}, {step + settle, a, 2}}, {0}},
      {"a stamp that changed is looked into again",
       {{0, a, 1}, {5000, b, 2}, {5000 + settle, b, 2}, {5000 + step - 1, b, 3}, {5000 + step - 1 + settle, b, 3}},
       {0, 2, 4}},
      {"a file gone a moment, then back as it was", {{0, a, 1}, {5000, gone, 9}, {5100, a, 1}, {5500, a, 1}}, {0}},
      {"a file that stays gone shows its error", {{0, a, 1}, {5000, gone, 9}, {5000 + settle, gone, 9}}, {0, 2}},
      {"a missing file, then a good one", {{0, gone, 9}, {5000, a, 1}, {5000 + settle, a, 1}}, {0, 2}},
  };
  for (const auto& row : cases) EXPECT_EQ(shown(row.looks), row.shown) << row.name;
}

TEST(ChangeTracker, SettlingWhileAChangeWaits) {
  ChangeTracker tracker;
  const ChangeTracker::Clock::time_point start;
  const FileStamp a = stamp(7, 100), b = stamp(7, 200);
  // The first read is shown at once, so nothing settles after it.
  ASSERT_TRUE(tracker.look(a, start) && tracker.read(a, 1, start));
  EXPECT_FALSE(tracker.settling());
  const auto later = start + milliseconds(5000);
  EXPECT_TRUE(tracker.look(b, later));
  // A new stamp's content waits instead of showing, and settling reports it until the same content
  // is read kSettleTime later.
  EXPECT_FALSE(tracker.read(b, 2, later));
  EXPECT_TRUE(tracker.settling());
  EXPECT_TRUE(tracker.look(b, later + kSettleTime) && tracker.read(b, 2, later + kSettleTime));
  EXPECT_FALSE(tracker.settling());
}

}  // namespace
}  // namespace vl
