#include "preview/change_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

FileStamp stamp(uint64_t index, int64_t modified, uint64_t size = 10) {
  return {true, 1, index, modified, modified, size};
}

// Each look: the stamp seen, and, when the tracker asks for a read, the
// stamp after it. The result: the looks that showed what they read.
std::vector<int> shown(const std::vector<std::pair<FileStamp, FileStamp>>& looks) {
  ChangeTracker tracker;
  std::vector<int> shown;
  for (size_t k = 0; k < looks.size(); ++k) {
    if (tracker.look(looks[k].first) && tracker.read_settled(looks[k].first, looks[k].second)) {
      shown.push_back(static_cast<int>(k));
    }
  }
  return shown;
}

TEST(ChangeTracker, ShowsEachSaveOnceItHoldsStill) {
  const FileStamp a = stamp(7, 100), b = stamp(7, 200), renamed = stamp(8, 200), gone{};
  const struct {
    const char* name;
    std::vector<std::pair<FileStamp, FileStamp>> looks;
    std::vector<int> shown;
  } cases[] = {
      {"the first look at once", {{a, a}, {a, a}, {a, a}}, {0}},
      {"a save in place after one still look", {{a, a}, {b, b}, {b, b}, {b, b}}, {0, 2}},
      {"a save by rename: a new file, same time", {{a, a}, {renamed, renamed}, {renamed, renamed}}, {0, 2}},
      {"a save still growing waits", {{a, a}, {stamp(7, 150, 4), {}}, {stamp(7, 160, 8), {}}, {b, b}, {b, b}},
       {0, 4}},
      {"a change while reading reads again", {{a, a}, {b, b}, {b, renamed}, {renamed, renamed}}, {0, 3}},
      {"a file gone a moment, then back as it was", {{a, a}, {gone, gone}, {a, a}, {a, a}}, {0}},
      {"a file that stays gone shows its error", {{a, a}, {gone, gone}, {gone, gone}}, {0, 2}},
      {"a missing file, then a good one", {{gone, gone}, {a, a}, {a, a}}, {0, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.looks), c.shown) << c.name;
}

TEST(ChangeTracker, SettlingWhileAChangeWaits) {
  ChangeTracker tracker;
  const FileStamp a = stamp(7, 100), b = stamp(7, 200);
  ASSERT_TRUE(tracker.look(a) && tracker.read_settled(a, a));
  EXPECT_FALSE(tracker.settling());
  EXPECT_FALSE(tracker.look(b));
  EXPECT_TRUE(tracker.settling());
  EXPECT_TRUE(tracker.look(b) && tracker.read_settled(b, b));
  EXPECT_FALSE(tracker.settling());
}

}  // namespace
}  // namespace vl
