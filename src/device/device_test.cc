/*
 * Checks describe and is_meant on Attached values built without a bus, covering missing serial
 * numbers, hub places and partial or differently cased serial numbers.
 */
#include "device/device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vl {
namespace {

// The ids come from the mode's component, so describe's USB ID follows the mode given.
Attached device(const std::string& place, DeviceMode mode, std::optional<std::string> serial) {
  Attached attached;
  attached.usb.place = place;
  attached.usb.ids = component(mode).ids;
  attached.usb.serial = std::move(serial);
  attached.mode = mode;
  return attached;
}

TEST(DeviceTest, DescribesPlaceModeIdsAndSerial) {
  EXPECT_EQ(describe(device("1-4.2", DeviceMode::kFirmware, "A1B2")), "1-4.2 firmware 1D50:6100 A1B2");
  EXPECT_EQ(describe(device("3-1", DeviceMode::kBootloader, std::nullopt)), "3-1 bootloader 16C0:05DC");
}

TEST(DeviceTest, DeviceIsMeantByPlaceOrSerial) {
  struct Case {
    const char* spec;
    std::optional<std::string> serial;
    bool meant;
  };
  // Every case uses the place "1-4.2". "usb:" and "" fail because neither is that place and there
  // is no serial number to compare.
  const Case cases[] = {
      {"1-4.2", "A1B2", true},
      {"A1B2", "A1B2", true},
      {"usb:A1B2", "A1B2", true},
      {"a1b2", "A1B2", false},   // serial numbers are compared exactly
      {"A1", "A1B2", false},     // and whole
      {"1-4", "A1B2", false},    // a hub's place is not the device's
      {"1-4.2.1", "A1B2", false},
      {"usb:", std::nullopt, false},  // a bootloader has no serial number
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Names the failing spec in any assertion message.
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(is_meant(device("1-4.2", DeviceMode::kFirmware, c.serial), c.spec), c.meant);
  }
}

}  // namespace
}  // namespace vl
