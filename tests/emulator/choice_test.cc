// Which device the tool talks to when more than one is attached: the one
// --device names by place or serial number, never a guess, and the same
// one again after it comes back from a restart or its bootloader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

const Request kIdentifyRequest = in_request(Mode::kFirmware, kIdentify, 64);

class DeviceChoice : public testing::Test {
 protected:
  Device& attach(Mode mode, std::optional<std::string> serial, const std::string& identification) {
    Device& device = emulator.add_device(mode, {.serial = std::move(serial)});
    device.set_identification(identification);
    return device;
  }
  Emulator emulator;
  test::Workspace workspace;
};

TEST_F(DeviceChoice, ListShowsEveryDeviceWithItsPlaceModeIdAndSerial) {
  attach(Mode::kFirmware, "A1B2", "one");
  attach(Mode::kBootloader, std::nullopt, "two");
  attach(Mode::kFirmware, std::nullopt, "three");
  RunResult result = emulator.run({"list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // libusb lists the devices in the opposite order of their arrival.
  EXPECT_EQ(result.out,
            "1-3 firmware 1D50:6100\n"
            "1-2 bootloader 16C0:05DC\n"
            "1-1 firmware 1D50:6100 A1B2\n");
}

TEST_F(DeviceChoice, ListWithNothingAttachedSaysSo) {
  RunResult result = emulator.run({"list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "no device attached\n" + no_device_hint());
}

// Whatever the command, more than one device that could be meant is a
// refusal before anything is sent.
TEST_F(DeviceChoice, RefusesWhenMoreThanOneDeviceCouldBeMeant) {
  Device& first = attach(Mode::kFirmware, "A1B2", "one");
  Device& second = attach(Mode::kBootloader, std::nullopt, "two");
  const std::string refusal =
      "error: 2 devices could be meant; choose one with --device PLACE or --device SERIAL:\n"
      "  1-2 bootloader 16C0:05DC\n"
      "  1-1 firmware 1D50:6100 A1B2\n";
  const std::vector<std::vector<std::string>> commands = {
      {"identify"},
      {"boot"},
      {"reset"},
      {"font-update", workspace.write("font.fnt", std::string(768, 'x'))}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    RunResult result = emulator.run(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refusal);
  }
  EXPECT_TRUE(first.requests().empty());
  EXPECT_TRUE(second.requests().empty());
  EXPECT_EQ(first.mode(), Mode::kFirmware);
  EXPECT_EQ(second.mode(), Mode::kBootloader);
}

TEST_F(DeviceChoice, DeviceOptionChoosesByPlaceOrSerial) {
  Device& first = attach(Mode::kFirmware, "A1B2", "one");
  Device& second = attach(Mode::kFirmware, "C3D4", "two");
  struct Case {
    std::string spec;
    const Device* chosen;
    std::string out;
  };
  const Case cases[] = {
      {"A1B2", &first, "one\n"},
      {"usb:C3D4", &second, "two\n"},
      {first.place(), &first, "one\n"},
      {"--device=" + second.place(), &second, "two\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    size_t first_before = first.requests().size();
    size_t second_before = second.requests().size();
    RunResult result =
        c.spec.starts_with("--") ? emulator.run({c.spec, "identify"}) : emulator.run({"-d", c.spec, "identify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(first.requests().size() - first_before, c.chosen == &first ? 1u : 0u);
    EXPECT_EQ(second.requests().size() - second_before, c.chosen == &second ? 1u : 0u);
  }
}

TEST_F(DeviceChoice, DeviceOptionThatMatchesNothingNamesWhatItLookedFor) {
  attach(Mode::kFirmware, "A1B2", "one");
  attach(Mode::kFirmware, "C3D4", "two");
  for (std::string spec : {"a1b2", "A1", "1-9"}) {
    SCOPED_TRACE(spec);
    RunResult result = emulator.run({"--device", spec, "identify"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: failed to open Vistalume device \"" + spec +
                              "\" (1D50:6100)\nerror: failed to open Bootloader device \"" + spec +
                              "\" (16C0:05DC)\n" + no_device_hint());
  }
}

// The bootloader has no serial number and comes back with a new address:
// the tool follows the device by its place, past another bootloader that
// sits elsewhere on the bus.
TEST_F(DeviceChoice, UpdateFollowsTheChosenDeviceThroughItsBootloader) {
  Device& other = attach(Mode::kBootloader, std::nullopt, "other");
  Device& chosen = attach(Mode::kFirmware, "A1B2", "chosen");
  RunResult result = emulator.run({"--device", "A1B2", "update", workspace.write("fw.bin", std::string(100, 'x'))});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "chosen\n");
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ(other.flash(), std::vector<uint8_t>(kFlashSize, 0xFF));
  EXPECT_NE(chosen.flash(), std::vector<uint8_t>(kFlashSize, 0xFF));
  EXPECT_EQ(chosen.mode(), Mode::kFirmware);
  EXPECT_EQ(other.mode(), Mode::kBootloader);
}

TEST_F(DeviceChoice, ResetAndBootFollowTheChosenDevice) {
  Device& other = attach(Mode::kFirmware, "C3D4", "other");
  Device& chosen = attach(Mode::kFirmware, "A1B2", "chosen");
  RunResult booted = emulator.run({"-d", chosen.place(), "boot"});
  EXPECT_EQ(booted.status, 0) << booted.err;
  EXPECT_EQ(booted.err, "Entering bootloader.\n" + kLoaderLine);
  EXPECT_EQ(chosen.mode(), Mode::kBootloader);
  RunResult reset = emulator.run({"-d", chosen.place(), "reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, "chosen\n");
  EXPECT_EQ(chosen.mode(), Mode::kFirmware);
  EXPECT_TRUE(other.requests().empty());
}

}  // namespace
}  // namespace vl::emulator
