#include "platform/device_lock_file.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "device/device_lock.h"

namespace vl {
namespace {

using std::chrono::milliseconds;

std::string test_place(const char* name) {
  return std::string("test-file-") + name + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

bool listed(const std::string& place) {
  const std::vector<HeldPlace> held = DeviceLock::held();
  return std::ranges::any_of(held, [&](const HeldPlace& each) {
    return each.place == place && each.holder == std::to_string(getpid());
  });
}

// The file alone keeps the device, as it does for a run whose sockets live
// in another network namespace; and a run's lock shows in the list of held
// places, with its process, until it lets go.
TEST(DeviceLockFile, TheFileAloneKeepsTheDeviceAndListsItsPlace) {
  const std::string place = test_place("alone");
  {
    Result<std::optional<LockFile>> file = LockFile::try_take(place);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(*file);
    EXPECT_TRUE(listed(place));
    Result<DeviceLock> refused = DeviceLock::take(place, milliseconds(0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the device at " + place + " is in use by another run of vistalume (process " +
                                           std::to_string(getpid()) + ")");
  }
  EXPECT_FALSE(listed(place));
  {
    Result<DeviceLock> lock = DeviceLock::take(place, milliseconds(0));
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_TRUE(listed(place));
    Result<std::optional<LockFile>> file = LockFile::try_take(place);
    ASSERT_TRUE(file);
    EXPECT_FALSE(*file);
  }
  EXPECT_FALSE(listed(place));
}

}  // namespace
}  // namespace vl
