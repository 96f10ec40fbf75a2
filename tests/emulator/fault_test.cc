// Device faults: every request the tool sends, refused with a stall or never
// answered, a component that leaves in the middle of an upload or does not
// come back, flash that does not keep what was written, identification
// replies of every odd shape, and two runs at once. The tool must report
// what went wrong, end with the status the protocol gives, and give up no
// later than its time-outs and waits allow (each unanswered request costs
// the USB time-out, a tenth of its five seconds under CTest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

using namespace std::string_literals;

using enum Mode;

const std::string kIdentification = "fault test firmware";
const std::string kStalled = "error: could not send usb control message: Pipe error\n";
const std::string kTimedOut = "error: could not send usb control message: Operation timed out\n";
// The same failures in a run that goes on.
const std::string kStalledAside = "warning: could not send usb control message: Pipe error\n";
const std::string kTimedOutAside = "warning: could not send usb control message: Operation timed out\n";
const std::string kConfiguration = "screen\nwrite 0 0 \"HI\"\n";  // an image of 17 bytes
const std::vector<uint8_t> kFirmwareBytes(100, 0x5A);           // one page: four blocks
const std::string kInBootloader = "Device already in bootloader mode\nWriting to the bootloader at 1-1\n";
const std::string kWritten = "Updating application: 100 of 100 bytes transferred...OK\n";
const std::string kUploaded = upload_lines("application", 100);

std::vector<uint8_t> flash_with_firmware() {
  std::vector<uint8_t> flash(kFlashSize, 0xFF);
  std::copy(kFirmwareBytes.begin(), kFirmwareBytes.end(), flash.begin());
  return flash;
}

// One request that fails one way, and what the tool makes of it.
struct FailedRequest {
  const char* name;
  Mode starts_as;
  const char* command;  // run with the test's file where it takes one
  Mode to;
  uint8_t request;
  Fault fault;
  int times;
  int status;
  std::string err;          // after the lines about reading the input
  int sent;                 // how many such requests reached the device
  bool flashed = false;     // the firmware is in flash
  std::string configuration = kConfiguration;  // what configure stores
};

void PrintTo(const FailedRequest& row, std::ostream* out) { *out << row.name; }

const FailedRequest kFailedRequests[] = {
    // The firmware's requests.
    // A request that times out is told as it ends: the user waited for it.
    {"BootTriesAgainAfterATimeOut", kFirmware, "boot", kFirmware, kEnterBootloader, Fault::kTimeout, 1, 0,
     "warning: the device did not answer the request to enter its bootloader within 0.5 s (attempt 1 of 5)\n"
     "Entering bootloader.\n" +
         kLoaderLine,
     2},
    // A firmware that is still there and was never seen to leave did not
    // restart, however present it is.
    {"ResetThatTheFirmwareRefusesFailsWhenItStays", kFirmware, "reset", kFirmware, kRestart, Fault::kStall, kAlways,
     1, "Resetting device..\n" + kStalledAside + "error: the device did not restart within 0.2 s\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n", 1},
    {"ResetThatTheFirmwareIgnoresFailsWhenItStays", kFirmware, "reset", kFirmware, kRestart, Fault::kTimeout, kAlways,
     1, "Resetting device..\n" + kTimedOutAside + "error: the device did not restart within 0.2 s\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n", 1},
    {"ResetFindsAFirmwareThatRestartsBeforeItAnswers", kFirmware, "reset", kFirmware, kRestart, Fault::kRestartDone, 1,
     0, "Resetting device.\n", 1},
    {"ResetSucceedsWhenTheClosingIdentificationFails", kFirmware, "reset", kFirmware, kIdentify, Fault::kStall, kAlways,
     0, "Resetting device.\n" + kStalledAside, 1},
    {"IdentifyReportsAStall", kFirmware, "identify", kFirmware, kIdentify, Fault::kStall, kAlways, 1, kStalled, 1},
    {"IdentifyReportsATimeOut", kFirmware, "identify", kFirmware, kIdentify, Fault::kTimeout, kAlways, 1, kTimedOut, 1},
    {"ConfigureStoresTheImageAfterATimeOut", kFirmware, "configure", kFirmware, kStoreConfiguration, Fault::kTimeout, 1,
     0,
     "Flashing configuration: 17 bytes...no answer within 0.5 s (attempt 1 of 5)\n"
     "Flashing configuration: 17 bytes...ok\nResetting device.\n",
     2},
    // Each attempt is told as it ends, and the error gives the whole time.
    {"ConfigureSaysTheDeviceDidNotAnswer", kFirmware, "configure", kFirmware, kStoreConfiguration, Fault::kTimeout,
     kAlways, 1,
     "Flashing configuration: 17 bytes...no answer within 0.5 s (attempt 1 of 5)\n"
     "Flashing configuration: 17 bytes...no answer within 0.5 s (attempt 2 of 5)\n"
     "Flashing configuration: 17 bytes...no answer within 0.5 s (attempt 3 of 5)\n"
     "Flashing configuration: 17 bytes...no answer within 0.5 s (attempt 4 of 5)\n"
     "Flashing configuration: 17 bytes...failed!\n"
     "error: the device did not answer any of 5 attempts within 0.5 s (2.5 s in all)\n",
     5},
    // The identification at the end fails after the store: stored it is.
    {"ConfigureSaysTheImageIsStoredWhenTheClosingIdentificationFails", kFirmware, "configure", kFirmware, kIdentify,
     Fault::kStall, kAlways, 0,
     "Flashing configuration: 17 bytes...ok\nResetting device.\nwarning: the configuration is stored, but the "
     "firmware did not say what it is: could not send usb control message: Pipe error\n",
     1},
    {"ConfigureSaysTheImageWasStoredWhenTheDeviceDoesNotComeBack", kFirmware, "configure", kFirmware,
     kStoreConfiguration, Fault::kVanish, kAlways, 1,
     "Flashing configuration: 17 bytes...ok\nResetting device..\n"
     "error: the device did not come back within 0.2 s; the configuration was stored\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n",
     1},
    // A firmware that restarts before it answers: the configuration is read
    // back through the bootloader, and never sent again.
    {"ConfigureReadsBackWhatARestartWithoutAnswerStored", kFirmware, "configure", kFirmware, kStoreConfiguration,
     Fault::kRestartDone, 1, 0,
     "Flashing configuration: 17 bytes...no answer\nResetting device.\nEntering bootloader.\n" + kLoaderLine +
         "Resetting device.\nnote: the device restarted before it answered; reading it back shows that the "
         "configuration was stored\n",
     1},
    // Bytes are compared, not what the model makes of them: a clear's text
    // number, which the model drops, is stored as sent.
    {"ConfigureComparesTheBytesThatARestartWithoutAnswerStored", kFirmware, "configure", kFirmware,
     kStoreConfiguration, Fault::kRestartDone, 1, 0,
     "Flashing configuration: 17 bytes...no answer\nResetting device.\nEntering bootloader.\n" + kLoaderLine +
         "Resetting device.\nnote: the device restarted before it answered; reading it back shows that the "
         "configuration was stored\n",
     1, false, "screen\nclear 1 0 \"XY\"\n"},
    {"ConfigureReadsBackThatARestartWithoutAnswerLostTheImage", kFirmware, "configure", kFirmware,
     kStoreConfiguration, Fault::kRestartLost, 1, 1,
     "Flashing configuration: 17 bytes...no answer\nResetting device.\nEntering bootloader.\n" + kLoaderLine +
         "Resetting device.\nerror: the device restarted without storing the configuration\n",
     1},
    // Nothing is sent to a device that stays in its bootloader, and it is
    // not said to be missing.
    {"ConfigureStopsAtABootloaderThatDoesNotLeave", kBootloader, "configure", kBootloader, kDisconnect,
     Fault::kTimeout, kAlways, 1,
     "Resetting device..\nerror: the device did not come back within 0.2 s\n"
     "error: the configuration was not sent; the device stays in its bootloader; 'vistalume reset' starts its firmware\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n",
     1},
    // The bootloader's requests.
    {"UploadGoesOnWhenTheOpeningRequestStalls", kBootloader, "update", kBootloader, kConnect, Fault::kStall, kAlways, 0,
     kInBootloader + kStalledAside + kUploaded + "Resetting device.\n", 1, true},
    {"UploadGoesOnWhenTheOpeningRequestTimesOut", kBootloader, "update", kBootloader, kConnect, Fault::kTimeout,
     kAlways, 0, kInBootloader + kTimedOutAside + kUploaded + "Resetting device.\n", 1, true},
    {"UploadSendsABlockAgainAfterATimeOut", kBootloader, "update", kBootloader, kWriteFlash, Fault::kTimeout, 1, 0,
     kInBootloader + kUploaded + "Resetting device.\n", 3, true},
    {"UploadStopsAtABlockThatStallsTwice", kBootloader, "update", kBootloader, kWriteFlash, Fault::kStall, kAlways, 1,
     kInBootloader + "Updating application: 0 of 100 bytes transferred...FAILED!\n"
                     "error: could not write the block at 0x0000: could not send usb control message: Pipe error\n"
                     "error: the application was not started; the device stays in its bootloader; 'vistalume reset' starts its firmware\n"
                            "hint: run the same update again: the flash may hold a part of it\n",
     2},
    // Before, 43 minutes for 32 KiB: now two time-outs whatever the size.
    {"UploadStopsWhenTheBootloaderStopsAnswering", kBootloader, "update", kBootloader, kWriteFlash, Fault::kTimeout,
     kAlways, 1,
     kInBootloader +
         "Updating application: 0 of 100 bytes transferred...FAILED!\n"
         "error: could not write the block at 0x0000: could not send usb control message: Operation timed out\n"
         "error: the application was not started; the device stays in its bootloader; 'vistalume reset' starts its firmware\n"
                            "hint: run the same update again: the flash may hold a part of it\n",
     2},
    // What the page holds beside the image must be read before it is erased.
    {"UploadThatCannotReadThePageBesideItWritesNothing", kBootloader, "update", kBootloader, kReadFlash,
     Fault::kStall, kAlways, 1,
     kInBootloader +
         "error: could not read the flash at 0x0064: could not send usb control message: Pipe error\n"
         "error: nothing was written; the device stays in its bootloader; 'vistalume reset' starts its firmware\n",
     1},
    {"UploadFailsWhenTheApplicationDoesNotStart", kBootloader, "update", kBootloader, kDisconnect, Fault::kStall,
     kAlways, 1,
     kInBootloader + kUploaded +
         "Resetting device..\nerror: the device did not come back within 0.2 s; the application was written\n"
     "hint: 'vistalume list' shows where it is; replug it if it is not listed\n",
     1, true},
};

class DeviceFault : public testing::TestWithParam<FailedRequest> {
 protected:
  Emulator emulator;
  test::Workspace workspace;
};

TEST_P(DeviceFault, EndsAsTheFailureDemands) {
  const FailedRequest& row = GetParam();
  Device& device = emulator.add_device(row.starts_as);
  device.set_identification(kIdentification + '\0');
  device.inject(row.to, row.request, row.fault, row.times);
  std::vector<std::string> args = {row.command};
  std::string report;  // what configure prints before it talks to the device
  if (args[0] == "configure") {
    args.push_back(workspace.write("one.conf", row.configuration));
    RunResult converted = emulator.run({"convert", args[1], workspace.path("one.bin")});
    report = "Reading " + args[1] + "...\n" + converted.err;
  } else if (args[0] == "update") {
    args.push_back(workspace.write("fw.bin", kFirmwareBytes));
  }
  RunResult result = emulator.run(args);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.err, report + row.err);
  int sent = 0;
  for (const Request& request : device.requests()) sent += request.to == row.to && request.request == row.request;
  EXPECT_EQ(sent, row.sent);
  if (row.flashed) {
    EXPECT_TRUE(device.flash() == flash_with_firmware());
  }
  if (row.status == 0 && row.command != "boot"s) {
    EXPECT_EQ(device.mode(), kFirmware);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, DeviceFault, testing::ValuesIn(kFailedRequests),
                         [](const testing::TestParamInfo<FailedRequest>& param) { return std::string(param.param.name); });

class Faults : public testing::Test {
 protected:
  Emulator emulator;
  test::Workspace workspace;
};

// Request 3 itself: whatever the firmware replies, nothing past the bytes
// received is printed, and an empty reply is an error of its own.
TEST_F(Faults, IdentificationRepliesOfEveryShape) {
  struct Case {
    const char* name;
    std::string reply;  // what the firmware sends, cut to the 64 bytes asked for
    int status;
    std::string out;
    std::string err;
  };
  std::string noise;
  for (int i = 0; i < 80; ++i) noise += static_cast<char>(0x80 + i);
  const Case cases[] = {
      {"short without NUL", "v1", 0, "v1\n", ""},
      {"NUL first", "\0after"s, 0, "\n", ""},
      {"63 bytes and NUL", std::string(63, 'x') + '\0', 0, std::string(63, 'x') + "\n", ""},
      {"64 bytes of noise without NUL", noise, 0, noise.substr(0, 64) + "\n", ""},
      {"nothing", "", 1, "", "error: the device sent no identification\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator one;
    one.add_device(kFirmware).set_identification(c.reply);
    RunResult result = one.run({"identify"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// The bootloader leaves after the first block: the next block finds the
// device gone, and the tool looks before it says where the device is.
TEST_F(Faults, BootloaderThatLeavesInTheMiddleOfAnUpload) {
  Device& device = emulator.add_device(kFirmware);
  device.set_identification(kIdentification + '\0');
  device.inject(kBootloader, kWriteFlash, Fault::kVanish, 1);
  RunResult result = emulator.run({"update", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine +
                            "Updating application: 100 of 100 bytes transferred...FAILED!\n"
                            "error: could not write the block at 0x0080: could not send usb control message: "
                            "No such device (it may have been disconnected)\n"
                            "error: the application was not started; the device is no longer attached at 1-1; replug it and run 'vistalume list'\n"
                            "hint: run the same update again: the flash may hold a part of it\n");
  EXPECT_EQ(device.mode(), Mode::kAbsent);
}

// Flash that cannot be read back once written: the upload is started with a
// warning.
TEST_F(Faults, UploadThatCannotBeReadBackIsStarted) {
  Device& device = emulator.add_device(kBootloader);
  // The two reads beside the image succeed.
  device.inject(kBootloader, kReadFlash, Fault::kStall, kAlways, 2);
  RunResult result = emulator.run({"update", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kInBootloader + kWritten +
                            "Verifying application: 0 of 100 bytes...\n"
                            "warning: the upload could not be verified: reading the flash at 0x0000 failed: "
                            "could not send usb control message: Pipe error\n"
                            "Resetting device.\n");
  EXPECT_TRUE(device.flash() == flash_with_firmware());
}

// A chip whose pages are larger than the tool's erases more than the tool
// writes: verification finds the page beside the image changed.
TEST_F(Faults, VerificationFindsThePageBesideTheImageChanged) {
  Device& device = emulator.add_device(kBootloader);
  device.set_page_size(512);
  device.load_flash(0, std::vector<uint8_t>(kFlashSize, 0x3C));
  RunResult result = emulator.run({"update", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kInBootloader + kWritten +
                            "Verifying application: 100 of 100 bytes...FAILED!\n"
                            "error: the upload changed flash beside it at 0x0100: it held 0x3C, now 0xFF\n"
                            "error: the application was not started; the device stays in its bootloader; 'vistalume reset' starts its firmware\n"
                            "hint: run the same update again: the flash may hold a part of it\n");
  EXPECT_EQ(device.mode(), kBootloader);
}

// A byte that the flash does not keep: the application is not started.
TEST_F(Faults, VerificationFindsAByteThatWasNotKept) {
  Device& device = emulator.add_device(kBootloader);
  device.keep_wrong(70);
  RunResult result = emulator.run({"update", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kInBootloader + kWritten +
                            "Verifying application: 100 of 100 bytes...FAILED!\n"
                            "error: verification failed at 0x0046: wrote 0x5A, read 0xA5\n"
                            "error: the application was not started; the device stays in its bootloader; 'vistalume reset' starts its firmware\n"
                            "hint: run the same update again: the flash may hold a part of it\n");
  for (const Request& request : device.requests()) EXPECT_NE(request.request, 2) << describe(request);
  EXPECT_EQ(device.mode(), kBootloader);

  // Told not to read back, the tool starts what it wrote.
  RunResult unverified = emulator.run({"--no-verify", "update", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(unverified.status, 0) << unverified.err;
  EXPECT_EQ(unverified.err, kInBootloader + kWritten + "Resetting device.\n");
  EXPECT_EQ(device.mode(), kFirmware);
}

// A file without firmware is refused with the device attached, and nothing
// reaches it.
TEST_F(Faults, EmptyFirmwareSendsNothing) {
  Device& device = emulator.add_device(kFirmware);
  for (const std::string& name : {"empty.bin"s, "empty.hex"s}) {
    std::string path = workspace.write(name, name.ends_with(".hex") ? ":00000001FF\n" : "");
    RunResult result = emulator.run({"update", path});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_TRUE(result.err.ends_with("error: " + path + ": no firmware in the file\n")) << result.err;
  }
  EXPECT_TRUE(device.requests().empty());
  EXPECT_EQ(device.mode(), kFirmware);
}

// Two runs against one device: the second waits for the first, then
// refuses without sending anything, naming the first run's process.
TEST_F(Faults, SecondRunAtOnceIsRefused) {
  Device& device = emulator.add_device(kBootloader);
  // The first run holds the device for three time-outs: the opening request
  // and two unanswered blocks. The second starts after one and gives up
  // after one more (the lock's patience, as long as a time-out).
  device.inject(kBootloader, kConnect, Fault::kTimeout, 1);
  device.inject(kBootloader, kWriteFlash, Fault::kTimeout);
  std::string firmware = workspace.write("fw.bin", kFirmwareBytes);
  std::vector<RunResult> results = emulator.run_together({{"update", firmware}, {"update", firmware}}, 500);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, 1);
  EXPECT_EQ(results[1].status, 1);
  EXPECT_TRUE(results[1].err.starts_with("error: the device at 1-1 is in use by another run of vistalume (process "))
      << results[1].err;
  int blocks = 0;
  for (const Request& request : device.requests()) blocks += request.request == 6;
  EXPECT_EQ(blocks, 2) << "the second run sent blocks";
}

// A run that waited for the lock looks at the device afresh: while it
// waited, the first run took the device into its bootloader and back. The
// first sits in the bootloader for an unanswered block; the second starts
// once the emulated bus shows the bootloader, with the real waits, so that
// its patience outlasts the first. The second runs in the first's
// environment, or in a network namespace of its own (a container, a
// sandbox, a service with PrivateNetwork=), where no socket of the first's
// reaches; a second that does not wait says "Device already in bootloader
// mode" and writes while the first is writing.
struct SecondRun {
  const char* name;
  std::string prefix;  // what the second run is started through
};

void PrintTo(const SecondRun& row, std::ostream* out) { *out << row.name; }

class LockedDevice : public testing::TestWithParam<SecondRun> {
 protected:
  Emulator emulator;
  test::Workspace workspace;
};

TEST_P(LockedDevice, ARunThatWaitedForTheLockSeesTheDeviceAsItIsNow) {
  const SecondRun& row = GetParam();
  if (!row.prefix.empty() && std::system((row.prefix + " true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "'" << row.prefix << "' cannot run here (it needs root or user namespaces)";
  }
  Device& device = emulator.add_device(kFirmware);
  device.inject(kBootloader, kWriteFlash, Fault::kTimeout, 1);
  const std::string script =
      "\"$0\" --wait 0.2 --no-backup update \"$1\" & "
      "i=0; until grep -qi 05dc /sys/devices/1-1/idProduct 2>/dev/null || [ $i -ge 1000 ]; do "
      "i=$((i+1)); sleep 0.01; done; "
      "VISTALUME_TEST_TIMESCALE= $3 \"$0\" --wait 0.2 --no-backup font-update \"$2\"; second=$?; "
      "wait $!; echo $? $second";
  RunResult result = emulator.run_program(
      "/bin/sh", {"-c", script, VL_TOOL, workspace.write("fw.bin", kFirmwareBytes),
                  workspace.write("font.fnt", std::vector<uint8_t>(768, 0x33)), row.prefix});
  EXPECT_TRUE(result.out.ends_with("0 0\n")) << result.out << result.err;
  EXPECT_EQ(result.err.find("Device already in bootloader mode"), std::string::npos) << result.err;
  EXPECT_EQ(device.mode(), kFirmware);
}

const SecondRun kSecondRuns[] = {
    {"InTheSameEnvironment", ""},
    {"InANetworkNamespaceOfItsOwn", "unshare -n"},
};

INSTANTIATE_TEST_SUITE_P(Runs, LockedDevice, testing::ValuesIn(kSecondRuns),
                         [](const testing::TestParamInfo<SecondRun>& param) { return std::string(param.param.name); });

// Runs in different environments (sudo and the user, two users, two shells)
// meet at the same lock: whichever writes last, the flash holds its image
// whole.
TEST_F(Faults, RunsInDifferentEnvironmentsShareTheLock) {
  Device& device = emulator.add_device(kBootloader);
  const std::vector<uint8_t> first(12000, 0x11);
  const std::vector<uint8_t> second(12000, 0x22);
  const std::string script =
      "XDG_RUNTIME_DIR=\"$1\" \"$0\" --no-verify update \"$2\" & "
      "XDG_RUNTIME_DIR=\"$3\" TMPDIR=\"$3\" \"$0\" --no-verify update \"$4\"; second=$?; "
      "wait $!; echo $? $second";
  std::filesystem::create_directory(workspace.path("one"));
  std::filesystem::create_directory(workspace.path("other"));
  RunResult result = emulator.run_program("/bin/sh", {"-c", script, VL_TOOL, workspace.path("one"),
                                                      workspace.write("first.bin", first), workspace.path("other"),
                                                      workspace.write("second.bin", second)});
  EXPECT_NE(result.out, "1 1\n") << result.err;
  const std::vector<uint8_t> flash = device.flash();
  const std::vector<uint8_t> written(flash.begin(), flash.begin() + first.size());
  EXPECT_TRUE(written == first || written == second) << "the images were mixed:\n" << result.err;
}

// Every "12.3 s" as "T s".
std::string without_seconds(std::string text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = 0; (at = text.find(" s", at)) != std::string::npos; at += 2) {
    size_t start = at;
    while (start > 0 && (digit(text[start - 1]) || text[start - 1] == '.')) --start;
    if (start < at) {
      text.replace(start, at - start, "T");
      at = start + 1;
    }
  }
  return text;
}

// On a terminal the progress line is drawn anew after every block; in a log
// (the other tests) each phase is one line.
TEST_F(Faults, ProgressOnATerminalIsRedrawnInPlace) {
  emulator.add_device(kBootloader);
  // Blocks of 64 bytes, so that a block ends within the image.
  RunResult result =
      emulator.run_on_terminal({"update", "--block-size", "64", workspace.write("fw.bin", kFirmwareBytes)});
  EXPECT_EQ(result.status, 0);
  // The seconds depend on the machine.
  const std::string err = without_seconds(result.err);
  EXPECT_EQ(err, kInBootloader +
                     "Updating application: |..............................|   0%  T s"
                     "\rUpdating application: |###################...........|  64%  T s"
                     "\rUpdating application: |##############################| 100%  T s OK\n"
                     "Verifying application: |..............................|   0%  T s"
                     "\rVerifying application: |##############################| 100%  T s OK\n"
                     "Resetting device.\n");
}

}  // namespace
}  // namespace vl::emulator
