/*
 * Tests the descriptions that prepare_devices gives the firmware and the bootloader, and the
 * message that failed prints on standard error.
 */
#include "device.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(PrepareDevicesTest, DescribesFirmwareAndBootloaderOnAnyBus) {
  Link link = prepare_devices();
  EXPECT_FALSE(link.usb_quiet);
  EXPECT_EQ(link.vistalume.path, "usb");
  EXPECT_EQ(link.usbasp.path, "usb");
  EXPECT_EQ(link.vistalume.role, "Vistalume");
  EXPECT_EQ(link.usbasp.role, "Bootloader");
  EXPECT_EQ(link.vistalume.vid, 0x1D50);
  EXPECT_EQ(link.vistalume.pid, 0x6100);
  EXPECT_EQ(link.usbasp.vid, 0x16C0);
  EXPECT_EQ(link.usbasp.pid, 0x05DC);
  EXPECT_FALSE(link.vistalume.serial);
  EXPECT_FALSE(link.usbasp.serial);
}

TEST(FailedTest, NamesRolePathAndIdsInFourUpperCaseDigits) {
  DeviceInfo device;
  device.path = "usb:A1";
  device.role = "Bootloader";
  device.vid = 0xab;
  device.pid = 0x5dc;
  // failed writes to standard error, which is captured so that the whole line can be compared.
  testing::internal::CaptureStderr();
  failed(device);
  // 0xab and 0x5dc come out zero-padded as 00AB and 05DC.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: failed to open Bootloader device \"usb:A1\" (00AB:05DC)\n");
}

}  // namespace
}  // namespace vl
