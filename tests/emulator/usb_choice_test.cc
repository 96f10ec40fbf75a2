// Which device the usb module opens when two match, as a device path asks
// for one: a small program of the module's own runs under the emulation.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

// The one request the probe's usb_receive call makes of the device it opened, built from the
// firmware mode, 3 and 64 to match that call's request 3 and its 64-byte reply buffer.
const Request kIdentify = in_request(Mode::kFirmware, 3, 64);

// One case: the serial numbers of the two devices (nullopt for a device that has none), the path
// handed to the probe, and which device must answer it.
struct Choice {
  const char* name;
  std::optional<std::string> first_serial;
  std::optional<std::string> second_serial;
  std::string path;
  int chosen;  // 1 or 2, 0 for none
};

// gtest prints a parameter through this overload, so a failing case shows its path rather than the
// struct's bytes.
void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.path; }

class UsbChoiceTest : public testing::TestWithParam<Choice> {};

// References into devices the emulator owns; they stay valid only as long as that emulator does.
struct Pair {
  Device& first;
  Device& second;
};

// Two firmware devices, named by their place in libusb's list.
Pair add_in_list_order(Emulator& emulator, Identity first, Identity second) {
  // The second identity is added before the first: the device added later is the one that comes
  // first in the list.
  Device& later = emulator.add_device(Mode::kFirmware, std::move(second));
  Device& earlier = emulator.add_device(Mode::kFirmware, std::move(first));
  // The probe prints the identification it receives, so the output shows which device answered.
  later.set_identification("device2");
  earlier.set_identification("device1");
  return {earlier, later};
}

// The probe's expected stdout. A match prints the reply's length, 7 for "device1", then the reply;
// with no match usb_receive gives -1 and the reply is printed with precision 0, which leaves "-1 "
// and its trailing space.
std::string probe_output(int chosen) {
  if (chosen == 0) return "absent\n-1 \n";
  return "present\n7 device" + std::to_string(chosen) + "\n";
}

TEST_P(UsbChoiceTest, OpensTheDeviceThePathAsksFor) {
  const Choice& choice = GetParam();
  Emulator emulator;
  // A device without a serial number is taken for any serial asked for, as the first one is for
  // "usb:C3D4", while serials are otherwise matched whole and case by case, on the text after the
  // first colon only ("x:y:z" asks for "y:z").
  auto [first, second] = add_in_list_order(emulator, {.serial = choice.first_serial}, {.serial = choice.second_serial});

  // The probe returns 0 even when nothing is found, so the status is 0 in every case.
  Result result = emulator.run_program(VL_PROBE, {choice.path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, probe_output(choice.chosen));
  EXPECT_EQ(result.err, choice.chosen ? "" : "error: could not open usb device \"" + choice.path + "\"\n");
  // The device opened receives exactly the one identify request, and the other receives none.
  EXPECT_EQ(first.requests(), choice.chosen == 1 ? std::vector<Request>{kIdentify} : std::vector<Request>{});
  EXPECT_EQ(second.requests(), choice.chosen == 2 ? std::vector<Request>{kIdentify} : std::vector<Request>{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UsbChoiceTest,
    testing::Values(Choice{"NoSerialTakesTheFirst", "A1B2", "C3D4", "usb", 1},
                    Choice{"SerialOfTheFirst", "A1B2", "C3D4", "usb:A1B2", 1},
                    Choice{"SerialOfTheSecond", "A1B2", "C3D4", "usb:C3D4", 2},
                    Choice{"PrefixIsNotExamined", "A1B2", "C3D4", "anything:C3D4", 2},
                    Choice{"SerialAfterTheFirstColon", "A1B2", "y:z", "x:y:z", 2},
                    Choice{"SerialIsCaseSensitive", "A1B2", "C3D4", "usb:c3d4", 0},
                    Choice{"SerialIsMatchedWhole", "A1B2", "C3D4", "usb:C3", 0},
                    Choice{"UnknownSerial", "A1B2", "C3D4", "usb:E5F6", 0},
                    Choice{"EmptySerialMatchesAnEmptyString", "A1B2", "", "usb:", 2},
                    Choice{"DeviceWithoutSerialIsTaken", std::nullopt, "C3D4", "usb:C3D4", 1},
                    Choice{"EmptySerialTakesADeviceWithoutOne", "A1B2", std::nullopt, "usb:", 2}),
    [](const testing::TestParamInfo<Choice>& param) { return std::string(param.param.name); });

// The first match ends the search when no serial number is asked for, even
// if it cannot be opened; a device skipped for its serial number does not.
TEST(UsbOpenFailure, FirstMatchThatCannotBeOpenedEndsTheSearch) {
  Emulator emulator;
  // Only the first identity has no serial number and cannot be opened; a plain "usb" path stops at
  // it.
  auto [first, second] = add_in_list_order(emulator, {.serial = std::nullopt, .openable = false}, {});
  Result result = emulator.run_program(VL_PROBE, {"usb"});
  EXPECT_EQ(result.out, probe_output(0));
  EXPECT_EQ(result.err,
            "error: could not open usb device 001/003: No such device (it may have been disconnected)\n"
            "error: could not open usb device \"usb\"\n");
  // The search never reaches the second device, so it is never asked anything.
  EXPECT_EQ(second.requests(), std::vector<Request>{});
}

TEST(UsbOpenFailure, DeviceThatCannotBeAskedForItsSerialIsSkipped) {
  Emulator emulator;
  // The first device cannot be opened, so its serial cannot be read: this costs only a warning,
  // and the search goes on to the second device.
  auto [first, second] =
      add_in_list_order(emulator, {.serial = "A1B2", .openable = false}, {.serial = "C3D4"});
  Result result = emulator.run_program(VL_PROBE, {"usb:C3D4"});
  EXPECT_EQ(result.out, probe_output(2));
  EXPECT_EQ(result.err,
            "warning: could not open usb device 001/003: No such device (it may have been disconnected)\n");
  EXPECT_EQ(second.requests(), std::vector<Request>{kIdentify});
}

}  // namespace
}  // namespace vl::emulator
