// Which device the tool talks to when more than one is attached: the one
// --device names by place or serial number, never a guess, and the same
// one again after it comes back from a restart or its bootloader; and never
// another while the one meant is off the bus in another run's hands.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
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

// A second run starts while a first has its device at 1-1 off the bus
// (restarting, or on its way to the bootloader): the device may be the one
// meant, so the second waits for it, naming the run that holds it, and then
// chooses or refuses as it would with the device attached. The device comes
// back only when the second run says it waits, or after the second run has
// ended; nothing depends on how long anything takes.
struct OffTheBus {
  const char* name;
  std::vector<std::optional<std::string>> serials;  // a device for each, at 1-1, 1-2, ...
  std::string first;  // the first run's command, on the device at 1-1
  std::string second;
  bool comes_back;  // while the second run waits; when not, the second run waits 0.2 s
  bool waits;       // the second run waits for the device at 1-1
  int status;       // the second run's
  std::string out;
  std::string err;  // after the line that says what it waits for and its dots; PID: the first run's process
};

void PrintTo(const OffTheBus& row, std::ostream* out) { *out << row.name; }

const std::string kIdentification = "Emulated Vistalume firmware\n";
const std::string kTwoMeant = "error: 2 devices could be meant; choose one with --device PLACE or --device SERIAL:\n";

const OffTheBus kOffTheBus[] = {
    // Started a moment later, the run would see both devices and refuse:
    // it must not take 1-2 for the only device.
    {"WithoutDeviceOptionRefusesOnceTheOtherIsBack", {std::nullopt, std::nullopt},
     "--no-backup -d 1-1 configure CONF", "--no-backup configure CONF", true, true, 1, "",
     "Flashing configuration: 17 bytes...failed!\n" + kTwoMeant +
         "  1-2 firmware 1D50:6100\n  1-1 firmware 1D50:6100\n"},
    {"WithoutDeviceOptionCountsTheDeviceAwayAsMeant", {std::nullopt, std::nullopt},
     "--no-backup -d 1-1 configure CONF", "--no-backup configure CONF", false, true, 1, "",
     "Flashing configuration: 17 bytes...failed!\n" + kTwoMeant +
         "  1-2 firmware 1D50:6100\n  1-1 off the bus, in use by another run of vistalume (process PID)\n"},
    // A device named by its place is no other.
    {"ThePlaceOfAnotherDeviceDoesNotWait", {std::nullopt, std::nullopt}, "--no-backup -d 1-1 configure CONF",
     "-d 1-2 identify", false, false, 0, kIdentification, ""},
    // The only device, on its way to its bootloader: once back, the second
    // run waits for the first to let go, and then works with it.
    {"TheOnlyDeviceIsWaitedFor", {std::nullopt}, "--no-backup update FIRMWARE", "identify", true, true, 0,
     kIdentification, ""},
    // A serial number may be that of the device away, which shows none.
    {"ASerialNumberWaitsForTheDeviceAway", {"A1B2"}, "--no-backup configure CONF", "-d A1B2 identify", true, true, 0,
     kIdentification, ""},
    // Not back in time: the run that holds it is named, where the device
    // would otherwise have been missing.
    {"ADeviceThatStaysAwayNamesTheRunThatHoldsIt", {"A1B2"}, "--no-backup configure CONF", "-d 1-1 identify", false,
     true, 1, "", "error: the device at 1-1 is in use by another run of vistalume (process PID)\n"},
};

class DeviceAway : public testing::TestWithParam<OffTheBus> {
 protected:
  Emulator emulator;
  test::Workspace workspace;
};

// Every word as given, but CONF and FIRMWARE for files of the test's own.
std::string command_line(std::string command, const test::Workspace& workspace) {
  for (const auto& [word, path] : {std::pair<std::string, std::string>{"CONF", workspace.path("a.conf")},
                                   {"FIRMWARE", workspace.path("fw.bin")}}) {
    if (size_t at = command.find(word); at != std::string::npos) command.replace(at, word.size(), path);
  }
  return command;
}

TEST_P(DeviceAway, ASecondRunWaitsForTheDeviceThatAnotherRunHasOffTheBus) {
  const OffTheBus& row = GetParam();
  workspace.write("a.conf", "screen\nwrite 0 0 \"HI\"\n");
  workspace.write("fw.bin", std::string(100, 'x'));
  const std::string gate = workspace.path("back");
  std::vector<Device*> devices;
  for (const std::optional<std::string>& serial : row.serials) {
    devices.push_back(&emulator.add_device(Mode::kFirmware, {.serial = serial}));
  }
  devices.front()->stay_away_until([gate](std::chrono::milliseconds) { return std::filesystem::exists(gate); });
  // The second run starts once the emulated bus (which the shell sees too)
  // has nothing at 1-1; it has the real waits, so that its wait for the
  // first run's lock outlasts whatever the first still does.
  const std::string script =
      "tool=$0 gate=$1 err=$5; "
      "$tool --wait 600 $2 >/dev/null 2>&1 & first=$!; "
      "i=0; while [ -e /sys/devices/1-1 ] && [ $i -lt 1000 ]; do i=$((i+1)); sleep 0.01; done; "
      "if [ \"$4\" = back ]; then "
      "  VISTALUME_TEST_TIMESCALE= $tool --wait 600 $3 2>\"$err\" & second=$!; "
      "  i=0; until grep -q Waiting \"$err\" 2>/dev/null || [ $i -ge 1000 ]; do i=$((i+1)); sleep 0.01; done; "
      "  touch \"$gate\"; wait $second; status=$?; "
      "else "
      "  VISTALUME_TEST_TIMESCALE= $tool --wait 0.2 $3 2>\"$err\"; status=$?; touch \"$gate\"; "
      "fi; "
      "wait $first; echo $first $status $? >&2";
  RunResult result = emulator.run_program(
      "/bin/sh", {"-c", script, VL_TOOL, gate, command_line(row.first, workspace), command_line(row.second, workspace),
                  row.comes_back ? "back" : "away", workspace.path("second.err")});
  // The last line: what came before is the shell's.
  std::istringstream statuses(result.err.substr(result.err.find_last_of('\n', result.err.size() - 2) + 1));
  std::string first_process;
  int status = -1, first_status = -1;
  statuses >> first_process >> status >> first_status;
  EXPECT_EQ(first_status, 0) << result.err;
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(result.out, row.out);
  std::string err = test::read_whole(workspace.path("second.err"));
  const auto with_process = [&first_process](std::string text) {
    if (size_t at = text.find("PID"); at != std::string::npos) text.replace(at, 3, first_process);
    return text;
  };
  if (row.waits) {
    // What a configure prints before it looks for the device stays out.
    const std::string waiting =
        with_process("Waiting for the device at 1-1, in use by another run of vistalume (process PID)");
    const size_t at = err.find(waiting);
    ASSERT_NE(at, std::string::npos) << err;
    const size_t dots = err.find_first_not_of('.', at + waiting.size());
    ASSERT_NE(dots, std::string::npos) << err;
    ASSERT_EQ(err[dots], '\n') << err;
    err.erase(0, dots + 1);
  }
  EXPECT_EQ(err, with_process(row.err));
  // Nothing went to another device than the one the first run holds.
  for (size_t i = 1; i < devices.size(); ++i) EXPECT_EQ(devices[i]->configuration(), std::vector<uint8_t>());
  EXPECT_EQ(devices.front()->mode(), Mode::kFirmware);
}

INSTANTIATE_TEST_SUITE_P(Runs, DeviceAway, testing::ValuesIn(kOffTheBus),
                         [](const testing::TestParamInfo<OffTheBus>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vl::emulator
