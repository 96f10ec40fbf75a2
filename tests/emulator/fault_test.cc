// Device faults: a stall and a time-out on every request the tool sends, a
// component that leaves in the middle of an upload, and identification
// replies of every odd shape. The tool must report what went wrong, end
// with the status the protocol gives, and wait no longer than its
// time-outs and pauses allow (each held request costs five seconds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

using namespace std::string_literals;

constexpr Mode kFirmware = Mode::kFirmware;
constexpr Mode kBootloader = Mode::kBootloader;

const std::string kIdentification = "fault test firmware";
const std::string kStalled = "error: could not send usb control message: Pipe error\n";
const std::string kTimedOut = "error: could not send usb control message: Operation timed out\n";
const std::vector<uint8_t> kFirmwareBytes(100, 0x5A);  // three blocks: 0, 64 and the closing 128

// The two ways a request fails, and what the transport says about each.
struct FailedRequest {
  const char* name;
  Fault fault;
  std::string message;
};
const FailedRequest kFailedRequests[] = {
    {"stall", Fault::kStall, kStalled},
    {"time-out", Fault::kTimeout, kTimedOut},
};

std::string progress(size_t size) {
  std::string text;
  for (size_t offset = 0; offset < size + 64; offset += 64) {
    text += "\rUpdating application: " + std::to_string(std::min(offset, size)) + " of " + std::to_string(size) +
            " bytes transferred...";
  }
  return text;
}

class DeviceFault : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/fault-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Device& attach(Mode mode) {
    Device& device = emulator_.add_device(mode);
    device.set_identification(kIdentification + '\0');
    return device;
  }

  std::string file(const std::string& name, const std::string& content) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string firmware_file() const {
    return file("fw.bin", std::string(kFirmwareBytes.begin(), kFirmwareBytes.end()));
  }

  static std::vector<uint8_t> flash_with_firmware() {
    std::vector<uint8_t> flash(kFlashSize, 0xFF);
    std::copy(kFirmwareBytes.begin(), kFirmwareBytes.end(), flash.begin());
    return flash;
  }

  static std::vector<Request> to(const Device& device, Mode component, uint8_t request) {
    std::vector<Request> found;
    for (const Request& r : device.requests()) {
      if (r.to == component && r.request == request) found.push_back(r);
    }
    return found;
  }

  std::string dir_;
  Emulator emulator_;
};

// ---------------------------------------------------------------------------
// Requests to the firmware

// Request 1: boot tries again at once after a time-out, silently.
TEST_F(DeviceFault, BootGoesOnAfterATimedOutRequest) {
  Device& device = attach(kFirmware);
  device.inject(kFirmware, 1, Fault::kTimeout, 1);
  Result result = emulator_.run({"boot"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine);
  EXPECT_EQ(to(device, kFirmware, 1).size(), 2u);
  EXPECT_EQ(device.mode(), kBootloader);
}

// Request 2: its result is not examined, but a failure is told before the
// wait, which finds the firmware still there.
TEST_F(DeviceFault, ResetTellsAFailedRequestAndFindsTheFirmware) {
  for (const FailedRequest& c : kFailedRequests) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    Device& device = emulator.add_device(kFirmware);
    device.set_identification(kIdentification + '\0');
    device.inject(kFirmware, 2, c.fault);
    Result result = emulator.run({"reset"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.message + "Resetting device.\n");
    EXPECT_EQ(result.out, kIdentification + "\n");
  }
}

// Request 3 after a wait: the identification does not count any more.
TEST_F(DeviceFault, ResetSucceedsWhenTheClosingIdentificationFails) {
  Device& device = attach(kFirmware);
  device.inject(kFirmware, 3, Fault::kStall);
  Result result = emulator_.run({"reset"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Resetting device.\n");
  EXPECT_EQ(result.out, "");
}

// Request 4: a time-out costs one of the five attempts.
TEST_F(DeviceFault, ConfigureStoresTheImageAfterATimedOutAttempt) {
  Device& device = attach(kFirmware);
  device.inject(kFirmware, 4, Fault::kTimeout, 1);
  Result result = emulator_.run({"configure", file("one.conf", "screen\nwrite 0 0 \"HI\"\n")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Flashing configuration: 17 bytes...ok\nResetting device.\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(to(device, kFirmware, 4).size(), 2u);
  EXPECT_EQ(device.configuration().size(), 17u);
}

// Request 3 itself: whatever the firmware replies, nothing past the bytes
// received is printed, and an empty reply is an error of its own.
TEST_F(DeviceFault, IdentificationRepliesOfEveryShape) {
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
    Emulator emulator;
    emulator.add_device(kFirmware).set_identification(c.reply);
    Result result = emulator.run({"identify"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// ---------------------------------------------------------------------------
// Requests to the bootloader

// Request 1 opens the exchange; its result is not examined.
TEST_F(DeviceFault, UploadGoesOnWhenTheOpeningRequestFails) {
  for (const FailedRequest& c : kFailedRequests) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    Device& device = emulator.add_device(kBootloader);
    device.inject(kBootloader, 1, c.fault);
    Result result = emulator.run({"update", firmware_file()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Device already in bootloader mode\n" + c.message + progress(100) +
                              "OK\nResetting device.\n");
    EXPECT_TRUE(device.flash() == flash_with_firmware());
  }
}

// Request 6: a block that is not written fails the upload, and the
// incomplete application is not started.
TEST_F(DeviceFault, LostBlocksFailTheUploadAndKeepTheBootloader) {
  struct Case {
    const char* name;
    Fault fault;
    int times;
    std::string messages;  // the transport's, one per lost block
    int lost;
  };
  const Case cases[] = {
      {"every block stalls", Fault::kStall, kAlways, kStalled, 3},
      {"the first block times out", Fault::kTimeout, 1, kTimedOut, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    Device& device = emulator.add_device(kBootloader);
    device.inject(kBootloader, 6, c.fault, c.times);
    Result result = emulator.run({"update", firmware_file()});
    EXPECT_EQ(result.status, 1);
    // Each block's message comes before its progress line.
    std::string expected = "Device already in bootloader mode\n";
    std::string lines = progress(100);
    for (int block = 0; block < 3; ++block) {
      size_t next = lines.find('\r', 1);
      if (block < c.lost) expected += c.messages;
      expected += lines.substr(0, next);
      lines = next == std::string::npos ? "" : lines.substr(next);
    }
    EXPECT_EQ(result.err, expected + "FAILED!\nerror: " + std::to_string(c.lost) +
                              " of 3 blocks were not written; the device stays in its bootloader\n");
    EXPECT_TRUE(to(device, kBootloader, 2).empty()) << "the application was started";
    EXPECT_EQ(device.mode(), kBootloader);
  }
}

// Request 2 starts the application; when it does not come, the wait ends
// after ten dots.
TEST_F(DeviceFault, UploadFailsWhenTheApplicationDoesNotStart) {
  for (const FailedRequest& c : kFailedRequests) {
    SCOPED_TRACE(c.name);
    Emulator emulator;
    Device& device = emulator.add_device(kBootloader);
    device.inject(kBootloader, 2, c.fault);
    Result result = emulator.run({"update", firmware_file()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Device already in bootloader mode\n" + progress(100) + "OK\nResetting device" + kTenDots);
    EXPECT_TRUE(device.flash() == flash_with_firmware());
  }
}

// The bootloader leaves after the first block: the other blocks find no
// device, and the device is not waited for.
TEST_F(DeviceFault, BootloaderThatLeavesInTheMiddleOfAnUpload) {
  Device& device = attach(kFirmware);
  device.inject(kBootloader, 6, Fault::kVanish, 1);
  Result result = emulator_.run({"update", firmware_file()});
  EXPECT_EQ(result.status, 1);
  // boot waited for the bootloader, so the transport stays quiet.
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine + progress(100) +
                            "FAILED!\nerror: 2 of 3 blocks were not written; the device stays in its bootloader\n");
  EXPECT_EQ(to(device, kBootloader, 6).size(), 1u);
  EXPECT_EQ(device.mode(), Mode::kAbsent);
}

// A file without firmware is refused with the device attached, and nothing
// reaches it.
TEST_F(DeviceFault, EmptyFirmwareSendsNothing) {
  Device& device = attach(kFirmware);
  for (const std::string& name : {"empty.bin"s, "empty.hex"s}) {
    std::string path = file(name, name.ends_with(".hex") ? ":00000001FF\n" : "");
    Result result = emulator_.run({"update", path});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_TRUE(result.err.ends_with("error: " + path + ": no firmware in the file\n")) << result.err;
  }
  EXPECT_TRUE(device.requests().empty());
  EXPECT_EQ(device.mode(), kFirmware);
}

}  // namespace
}  // namespace vl::emulator
