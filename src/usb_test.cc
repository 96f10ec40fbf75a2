#include "usb.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vl {
namespace {

struct Lookup {
  std::string path;
  std::optional<std::string> serial;
};

// Without it GoogleTest prints the raw bytes, padding included.
void PrintTo(const Lookup& lookup, std::ostream* os) { *os << '"' << lookup.path << '"'; }

class UsbLookupTest : public testing::TestWithParam<Lookup> {};

TEST_P(UsbLookupTest, TakesTheSerialNumberAfterTheFirstColon) {
  DeviceInfo info;
  info.path = GetParam().path;
  // Left over from an earlier search: the lookup always starts afresh.
  info.bus = 3;
  info.address = 7;
  info.serial = "stale";
  EXPECT_TRUE(usb_lookup(info));
  EXPECT_EQ(info.serial, GetParam().serial);
  EXPECT_EQ(info.bus, -1);
  EXPECT_EQ(info.address, -1);
}

INSTANTIATE_TEST_SUITE_P(Paths, UsbLookupTest,
                         testing::Values(Lookup{"usb", std::nullopt}, Lookup{"usb:A1B2", "A1B2"},
                                         Lookup{"usb:", ""}, Lookup{"x:y:z", "y:z"}, Lookup{":", ""},
                                         Lookup{"", std::nullopt}));

}  // namespace
}  // namespace vl
