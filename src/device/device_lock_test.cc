#include "device/device_lock.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

using std::chrono::milliseconds;

// A place no real device has, and no other test takes.
std::string test_place(const char* name) {
  return std::string("test-") + name + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Taken as another run would: from another thread, which a Windows mutex
// tells from the one that holds it.
std::optional<std::string> refusal_elsewhere(const std::string& place) {
  std::optional<std::string> message;
  std::thread([&] {
    Result<DeviceLock> lock = DeviceLock::take(place, milliseconds(250));
    if (!lock) message = lock.error().message;
  }).join();
  return message;
}

TEST(DeviceLock, OneHolderAtATimeUntilItLetsGo) {
  const std::string place = test_place("one");
  {
    Result<DeviceLock> first = DeviceLock::take(place, milliseconds(0));
    ASSERT_TRUE(first) << first.error().message;
    std::optional<std::string> refused = refusal_elsewhere(place);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("the device at " + place + " is in use by another run of vistalume"))
        << *refused;
    // Moved, it is still held.
    DeviceLock moved(std::move(*first));
    EXPECT_TRUE(refusal_elsewhere(place));
  }
  EXPECT_EQ(refusal_elsewhere(place), std::nullopt);
  // Each place has a lock of its own.
  Result<DeviceLock> held = DeviceLock::take(place, milliseconds(0));
  ASSERT_TRUE(held);
  EXPECT_EQ(refusal_elsewhere(test_place("other")), std::nullopt);
}

// A run that waits takes the lock as soon as the holder lets go.
TEST(DeviceLock, WaitingRunTakesItWhenFree) {
  const std::string place = test_place("wait");
  std::optional<Result<DeviceLock>> first(DeviceLock::take(place, milliseconds(0)));
  ASSERT_TRUE(*first);
  bool taken = false;
  std::thread waiting([&] { taken = bool(DeviceLock::take(place, std::chrono::seconds(30))); });
  std::this_thread::sleep_for(milliseconds(200));
  first.reset();  // on the thread that took it, as Windows wants
  waiting.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace vl
