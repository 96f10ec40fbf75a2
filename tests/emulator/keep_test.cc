// Nothing that only the device held is lost: update, font-update and the
// first configure keep it in a file first, and stop when they cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

using enum Mode;

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

class Keep : public testing::Test {
 protected:
  Keep() { emulator.tool_options = {"--wait", "0.2"}; }

  Device& attach(std::optional<std::string> serial) {
    Device& device = emulator.add_device(kFirmware, Identity{std::move(serial)});
    device.load_flash(0, firmware);
    device.load_flash(0x4000, font);
    return device;
  }

  // The kept files, by name.
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(emulator.state_directory(), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string kept_path(size_t k) const { return emulator.state_directory() + "/" + kept().at(k); }

  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  Emulator emulator;
  test::Workspace workspace;
  const std::vector<uint8_t> firmware = Bytes(0x3000, 1);
  const std::vector<uint8_t> font = Bytes(768, 2);
};

TEST_F(Keep, UpdateKeepsTheFirmwareThatRestoresTheDevice) {
  Device& device = attach("A1B2");
  const std::vector<uint8_t> before = device.flash();
  const RunResult result = emulator.run({"update", workspace.write("new.bin", Bytes(0x2000, 9))});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_TRUE(kept()[0].starts_with("A1B2-")) << kept()[0];
  EXPECT_TRUE(kept()[0].ends_with("-firmware.bin")) << kept()[0];
  EXPECT_TRUE(Contains(result.err, "Reading application: 65536 of 65536 bytes...OK\n"
                                   "note: kept the device's firmware as " + kept_path(0) + "\n"))
      << result.err;
  EXPECT_FALSE(device.flash() == before);

  const RunResult restored = emulator.run({"--no-backup", "update", kept_path(0)});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(device.flash() == before);
}

TEST_F(Keep, FontUpdateKeepsTheFont) {
  Device& device = attach("A1B2");
  const RunResult result = emulator.run({"font-update", workspace.write("new.fnt", Bytes(768, 5))});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_TRUE(kept()[0].ends_with("-font.bin"));
  EXPECT_EQ(test::read_whole(kept_path(0)), std::string(font.begin(), font.end()));
  EXPECT_EQ(device.mode(), kFirmware);
}

// One trip through the bootloader the first time; later runs go straight
// to the firmware.
TEST_F(Keep, ConfigureKeepsTheStoredConfigurationTheFirstTime) {
  Device& device = attach("A1B2");
  const std::string conf = workspace.write("a.conf", "screen\nwrite 0 0 \"HI\"\n");
  ASSERT_EQ(emulator.run({"--no-backup", "configure", conf}).status, 0);
  const std::vector<uint8_t> first = device.configuration();

  const RunResult result = emulator.run({"configure", workspace.write("b.conf", "screen\nwrite 1 1 \"HO\"\n")});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_TRUE(kept()[0].ends_with("-config.bin"));
  EXPECT_EQ(test::read_whole(kept_path(0)), std::string(first.begin(), first.end()));
  EXPECT_NE(device.configuration(), first);

  const size_t requests = device.requests().size();
  const RunResult again = emulator.run({"configure", conf});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(kept().size(), 1u);
  for (size_t k = requests; k < device.requests().size(); ++k) EXPECT_EQ(device.requests()[k].to, kFirmware);
}

TEST_F(Keep, ConfigureKeepsEveryTimeForADeviceWithoutSerialNumber) {
  attach(std::nullopt);
  const std::string conf = workspace.write("a.conf", "screen\nwrite 0 0 \"HI\"\n");
  ASSERT_EQ(emulator.run({"--no-backup", "configure", conf}).status, 0);
  ASSERT_EQ(emulator.run({"configure", conf}).status, 0);
  ASSERT_EQ(emulator.run({"configure", conf}).status, 0);
  ASSERT_EQ(kept().size(), 2u);
  EXPECT_TRUE(kept()[0].starts_with("1-1-"));
}

TEST_F(Keep, NoBackupKeepsNothing) {
  Device& device = attach("A1B2");
  EXPECT_EQ(emulator.run({"--no-backup", "update", workspace.write("new.bin", Bytes(100, 9))}).status, 0);
  EXPECT_EQ(emulator.run({"--no-backup", "configure", workspace.write("a.conf", "screen\n")}).status, 0);
  EXPECT_TRUE(kept().empty());
  for (const Request& request : device.requests()) EXPECT_NE(request.request, kReadEeprom);
}

// Nothing is written when what the device holds cannot be kept.
TEST_F(Keep, AFailureToKeepStopsTheRun) {
  Device& device = attach("A1B2");
  device.set_build(Build{false, false});
  const std::vector<uint8_t> flash = device.flash();
  const RunResult configured = emulator.run({"configure", workspace.write("a.conf", "screen\n")});
  EXPECT_EQ(configured.status, 1);
  EXPECT_TRUE(Contains(configured.err, "error: the bootloader cannot read its EEPROM (it was built without EEPROM "
                                       "access), so the stored configuration cannot be read\n"
                                       "hint: --no-backup goes on without keeping it\n"))
      << configured.err;
  EXPECT_TRUE(device.configuration().empty());
  EXPECT_EQ(device.mode(), kFirmware);

  device.inject(kBootloader, kReadFlash, Fault::kStall);
  const RunResult updated = emulator.run({"update", workspace.write("new.bin", Bytes(100, 9))});
  EXPECT_EQ(updated.status, 1);
  EXPECT_TRUE(updated.err.ends_with("error: nothing was written; the device stays in its bootloader\n"
                                    "hint: --no-backup goes on without keeping it\n"))
      << updated.err;
  EXPECT_TRUE(device.flash() == flash);
  EXPECT_TRUE(kept().empty());
}

}  // namespace
}  // namespace vl::emulator
