// The device commands of the real binary against the emulated device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

using namespace std::string_literals;

using enum Mode;

// The firmware's reply is this text followed by a NUL, which attach appends, so identify prints
// exactly this text and a newline.
const std::string kIdentification = "Vistalume 1.1 (emulated)";
// Only the bootloader message carries the hint. When a command names both components, the hint
// appears once, at the end. Boot names only the firmware, so it adds the hint itself.
const std::string kNoFirmware = "error: failed to open the Vistalume device (1D50:6100)\n";
const std::string kNoBootloader = "error: failed to open the Bootloader device (16C0:05DC)\n" + no_device_hint();
// An IN request for 64 bytes, the most identify asks for. The tests in this file compare the
// request log against it.
const Request kIdentifyRequest = in_request(kFirmware, kIdentify, 64);

class DeviceTest : public testing::Test {
 protected:
  // Every device gets the shared identification with its NUL. Tests that need other text overwrite
  // it after attaching.
  Device& attach(Mode mode) {
    Device& device = emulator.add_device(mode);
    device.set_identification(kIdentification + '\0');
    return device;
  }

  Emulator emulator;
  test::Workspace workspace;
};

// ---------------------------------------------------------------------------
// identify

TEST_F(DeviceTest, IdentifyPrintsTheFirmwaresTextUpToItsNul) {
  Device& device = attach(kFirmware);
  // The s suffix keeps the embedded NUL in the string. Without it the text would end at the NUL,
  // and the garbage after it would never reach the device to be ignored.
  device.set_identification("v1.1 2024-05-01\0garbage"s);
  RunResult result = emulator.run({"identify"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "v1.1 2024-05-01\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(device.requests(), std::vector<Request>{kIdentifyRequest});
}

TEST_F(DeviceTest, IdentifyPrintsOnlyTheBytesOfAReplyWithoutNul) {
  // Exactly 64 bytes fill the 64-byte identify request. The text after them is never transferred,
  // so with no NUL in the reply the tool prints just these 64 characters.
  std::string full(64, 'V');
  Device& device = attach(kFirmware);
  device.set_identification(full + "beyond the request");
  RunResult result = emulator.run({"identify"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, full + "\n");
}

TEST_F(DeviceTest, IdentifyFailsOnAnEmptyReply) {
  Device& device = attach(kFirmware);
  // An empty reply is a failure with status 1, not an empty line on standard output.
  device.set_identification("");
  RunResult result = emulator.run({"identify"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: the device sent no identification\n");
}

TEST_F(DeviceTest, IdentifyWithOnlyTheBootloaderSendsNothing) {
  // A device found only in its bootloader is not an error. Status is 0, no request is sent, and
  // the note points to reset.
  Device& device = attach(kBootloader);
  RunResult result = emulator.run({"identify"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kLoaderLine + "note: the device is in its bootloader; 'vistalume reset' starts its firmware\n");
  EXPECT_EQ(device.requests(), std::vector<Request>{});
}

TEST_F(DeviceTest, IdentifyWithNothingAttachedNamesBothComponents) {
  RunResult result = emulator.run({"identify"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kNoFirmware + kNoBootloader);
}

// ---------------------------------------------------------------------------
// boot

TEST_F(DeviceTest, BootTakesTheFirmwareIntoTheBootloader) {
  Device& device = attach(kFirmware);
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine);
  EXPECT_EQ(device.requests(), std::vector<Request>{out_request(kFirmware, kEnterBootloader)});
  EXPECT_EQ(device.mode(), kBootloader);
}

TEST_F(DeviceTest, BootInTheBootloaderAlreadySendsNothing) {
  Device& device = attach(kBootloader);
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Device already in bootloader mode\n");
  EXPECT_EQ(device.requests(), std::vector<Request>{});
}

// The whole wait: nine presence tests a pause apart, and a tenth dot; the
// message names the wait asked for, whatever the time scale.
TEST_F(DeviceTest, BootGivesUpOnAFirmwareThatNeverLeaves) {
  Device& device = attach(kFirmware);
  // With kStay the firmware accepts the request but never leaves for the bootloader.
  device.inject(kFirmware, kEnterBootloader, Fault::kStay);
  // With the emulator's usual options the same wait is reported as 0.2 s (see the next test). With
  // them cleared, the message names 9 s.
  emulator.tool_options.clear();
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Entering bootloader" + kTenDots +
                            "\nerror: the device did not enter its bootloader within 9 s; the device runs its firmware\n");
  EXPECT_EQ(device.requests(), std::vector<Request>{out_request(kFirmware, kEnterBootloader)});
}

TEST_F(DeviceTest, BootTriesFiveTimesSilentlyAndStillWaits) {
  Device& device = attach(kFirmware);
  // With no count, every try stalls. The tool sends the request five times, then still waits for
  // the bootloader, which never comes.
  device.inject(kFirmware, kEnterBootloader, Fault::kStall);
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Entering bootloader..\nerror: the device did not enter its bootloader within 0.2 s; the device runs its firmware\n");
  EXPECT_EQ(device.requests(), std::vector<Request>(5, out_request(kFirmware, kEnterBootloader)));
}

TEST_F(DeviceTest, BootStopsTryingAtTheFirstAnswer) {
  Device& device = attach(kFirmware);
  // The first two tries stall and the third is answered, so exactly three requests are logged and
  // the device ends up in its bootloader.
  device.inject(kFirmware, kEnterBootloader, Fault::kStall, 2);
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(device.requests(), std::vector<Request>(3, out_request(kFirmware, kEnterBootloader)));
  EXPECT_EQ(device.mode(), kBootloader);
}

// Boot looks only for the firmware: a device already in its bootloader would have needed nothing.
TEST_F(DeviceTest, BootWithNothingAttachedNamesTheFirmwareOnly) {
  RunResult result = emulator.run({"boot"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kNoFirmware + no_device_hint());
}

// ---------------------------------------------------------------------------
// reset

TEST_F(DeviceTest, ResetRestartsTheFirmware) {
  Device& device = attach(kFirmware);
  RunResult result = emulator.run({"reset"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kIdentification + "\n");
  EXPECT_EQ(result.err, "Resetting device.\n");
  // From the firmware, a reset is one restart request, then an identify once the device is back.
  EXPECT_EQ(device.requests(), (std::vector<Request>{out_request(kFirmware, kRestart), kIdentifyRequest}));
}

TEST_F(DeviceTest, ResetLeavesTheBootloader) {
  Device& device = attach(kBootloader);
  RunResult result = emulator.run({"reset"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kIdentification + "\n");
  EXPECT_EQ(result.err, "Resetting device.\n");
  // From the bootloader, connect followed by disconnect starts the firmware. The identify that
  // follows goes to the firmware.
  EXPECT_EQ(device.requests(), (std::vector<Request>{out_request(kBootloader, kConnect),
                                                     out_request(kBootloader, kDisconnect), kIdentifyRequest}));
  EXPECT_EQ(device.mode(), kFirmware);
}

TEST_F(DeviceTest, ResetGivesUpOnAFirmwareThatNeverComesBack) {
  Device& device = attach(kFirmware);
  // With kVanish the device drops off after the restart and never returns, so its mode ends as
  // kAbsent.
  device.inject(kFirmware, kRestart, Fault::kVanish);
  emulator.tool_options.clear();
  RunResult result = emulator.run({"reset"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Resetting device" + kTenDots + "\nerror: the device did not come back within 9 s\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n");
  EXPECT_EQ(device.mode(), Mode::kAbsent);
}

TEST_F(DeviceTest, ResetWithNothingAttachedNamesBothComponents) {
  RunResult result = emulator.run({"reset"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kNoFirmware + kNoBootloader);
}

// ---------------------------------------------------------------------------
// configure

class ConfigureTest : public DeviceTest {
 protected:
  // The expected image is what the real convert command writes for the same text, so these tests
  // never hard-code image bytes. The ASSERTs stop a test whose conversion failed before it
  // compares anything.
  void SetUp() override {
    text_file = std::string(VL_EXAMPLES_DIR) + "/ready.conf";
    image_file = workspace.path("ready.bin");
    // What the device must receive is what convert writes for the same text.
    RunResult converted = emulator.run({"convert", text_file, image_file});
    ASSERT_EQ(converted.status, 0) << converted.err;
    // Convert's standard error is the memory report, which configure must print again, unchanged,
    // before flashing.
    report = converted.err;
    image = workspace.read("ready.bin");
    ASSERT_FALSE(image.empty());
  }

  // workspace.read returns the image as a string. Requests and the device's configuration hold
  // bytes, so comparisons use this copy.
  std::vector<uint8_t> image_bytes() const { return std::vector<uint8_t>(image.begin(), image.end()); }
  // The byte count in the progress line comes from the converted image's size.
  std::string flashing() const { return "Flashing configuration: " + std::to_string(image.size()) + " bytes..."; }

  std::string text_file;
  std::string image_file;
  std::string report;  // the memory report, as convert prints it
  std::string image;
};

TEST_F(ConfigureTest, StoresATextConfigurationAsItsImage) {
  Device& device = attach(kFirmware);
  RunResult result = emulator.run({"configure", text_file});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kIdentification + "\n");
  EXPECT_EQ(result.err, "Reading " + text_file + "...\n" + report + flashing() + "ok\nResetting device.\n");
  EXPECT_EQ(device.requests(),
            (std::vector<Request>{out_request(kFirmware, kStoreConfiguration, 0, image_bytes()), kIdentifyRequest}));
  EXPECT_EQ(device.configuration(), image_bytes());
}

TEST_F(ConfigureTest, StoresAnImageUnchanged) {
  Device& device = attach(kFirmware);
  // A bare path with no command word is taken as configure, and a file that is already an image is
  // stored unchanged.
  RunResult result = emulator.run({image_file});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Reading " + image_file + "...\n" + report + flashing() + "ok\nResetting device.\n");
  EXPECT_EQ(device.configuration(), image_bytes());
}

TEST_F(ConfigureTest, ReadsStandardInput) {
  Device& device = attach(kFirmware);
  // The path "-" reads the text from standard input. The tool reports both the stdin read and the
  // name "-".
  RunResult result = emulator.run({"-"}, test::read_whole(text_file));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Reading from stdin...\nReading -...\n" + report + flashing() + "ok\nResetting device.\n");
  EXPECT_EQ(device.configuration(), image_bytes());
}

// The firmware is named once, when the run is done with it: a script that
// reads standard output gets one line.
TEST_F(ConfigureTest, BringsTheDeviceOutOfItsBootloaderFirst) {
  Device& device = attach(kBootloader);
  RunResult result = emulator.run({"configure", text_file});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kIdentification + "\n");
  // "Resetting device." appears twice, once for leaving the bootloader and once after storing.
  // Standard output still holds a single identification line.
  EXPECT_EQ(result.err, "Reading " + text_file + "...\n" + report + "Resetting device.\n" + flashing() +
                            "ok\nResetting device.\n");
  EXPECT_EQ(device.requests(),
            (std::vector<Request>{out_request(kBootloader, kConnect), out_request(kBootloader, kDisconnect),
                                  out_request(kFirmware, kStoreConfiguration, 0, image_bytes()),
                                  kIdentifyRequest}));
  EXPECT_EQ(device.configuration(), image_bytes());
}

TEST_F(ConfigureTest, NamesTheDevicesItLookedForWithNothingAttached) {
  RunResult result = emulator.run({"configure", text_file});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The text is converted and the flashing line is printed before the device is looked for, so
  // failure shows after "Flashing" and names both components.
  EXPECT_EQ(result.err, "Reading " + text_file + "...\n" + report + flashing() + "failed!\n" + kNoFirmware +
                            kNoBootloader);
}

TEST_F(ConfigureTest, TriesFiveTimesWhenTheDeviceRefuses) {
  Device& device = attach(kFirmware);
  // Every store stalls. After five tries the tool gives up with the USB error, and the EEPROM
  // stays empty.
  device.inject(kFirmware, kStoreConfiguration, Fault::kStall);
  RunResult result = emulator.run({"configure", text_file});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Reading " + text_file + "...\n" + report + flashing() +
                            "failed!\nerror: the device refused the configuration "
                            "(could not send usb control message: Pipe error)\n");
  EXPECT_EQ(device.requests(), std::vector<Request>(5, out_request(kFirmware, kStoreConfiguration, 0, image_bytes())));
  EXPECT_EQ(device.configuration(), std::vector<uint8_t>{});
}

TEST_F(ConfigureTest, StopsTryingOnceTheImageIsStored) {
  Device& device = attach(kFirmware);
  // The first four tries stall and the fifth succeeds. The log shows five stores, then the
  // identify after the reset.
  device.inject(kFirmware, kStoreConfiguration, Fault::kStall, 4);
  RunResult result = emulator.run({"configure", text_file});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Reading " + text_file + "...\n" + report + flashing() + "ok\nResetting device.\n");
  std::vector<Request> expected(5, out_request(kFirmware, kStoreConfiguration, 0, image_bytes()));
  expected.push_back(kIdentifyRequest);
  EXPECT_EQ(device.requests(), expected);
  EXPECT_EQ(device.configuration(), image_bytes());
}

TEST_F(ConfigureTest, SendsNothingForABrokenConfiguration) {
  Device& device = attach(kFirmware);
  // The keyword sits after two spaces on the second line, so the error points at 2:3.
  RunResult result = emulator.run({"configure", workspace.write("broken.conf", "screen\n  frobnicate\n")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("broken.conf:2:3: error: 'frobnicate': unknown keyword"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Flashing"), std::string::npos);
  EXPECT_EQ(device.requests(), std::vector<Request>{});
}

TEST_F(ConfigureTest, ReportsAMissingFile) {
  RunResult result = emulator.run({"configure", workspace.path("missing.conf")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, workspace.path("missing.conf") + ": No such file or directory\n");
}

// The device's EEPROM holds 4096 bytes: a larger image is refused before
// anything reaches the device.
TEST_F(ConfigureTest, RefusesAnImageLargerThanTheEeprom) {
  // 25 rows of 180 characters give 4500 characters of text alone, above the 4096 bytes the EEPROM
  // holds.
  std::string text = "screen\n";
  for (int row = 0; row < 25; ++row)
    text += "write " + std::to_string(row) + " 0 \"" + std::string(180, static_cast<char>('A' + row)) + "\"\n";
  Device& device = attach(kFirmware);
  RunResult result = emulator.run({"configure", workspace.write("large.conf", text)});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("does not fit"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Flashing"), std::string::npos);
  EXPECT_EQ(device.requests(), std::vector<Request>{});
}

}  // namespace
}  // namespace vl::emulator
