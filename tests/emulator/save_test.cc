// save: what the device holds, read back through the emulated bootloader as
// each of its builds allows, into files that the installing commands take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

const std::string kConfiguration = "timeout 20\nscreen\nwrite 0 0 \"HI\"\n";
const Build kPagedAndBytes{true, true};
const Build kBytesOnly{false, true};
const Build kNoEeprom{false, false};

class Save : public testing::Test {
 protected:
  void SetUp() override {
    const std::string conf = workspace.write("studio.conf", kConfiguration);
    image = BytesOf(workspace.read(run_converted(conf, "studio.bin")));
    text = workspace.read(run_converted(workspace.path("studio.bin"), "studio.txt"));
  }

  std::string run_converted(const std::string& input, const std::string& output) {
    RunResult result = emulator.run({"convert", input, workspace.path(output)});
    EXPECT_EQ(result.status, 0) << result.err;
    return output;
  }

  // A device that holds firmware, a font and the configuration.
  Device& attach(Emulator& on, Mode mode, Build build) {
    Device& device = on.add_device(mode);
    device.set_build(build);
    device.load_flash(0, firmware);
    device.load_flash(0x4000, font);
    device.load_eeprom(image);
    return device;
  }

  Emulator emulator;
  test::Workspace workspace;
  std::vector<uint8_t> image;
  std::string text;
  const std::vector<uint8_t> firmware = Bytes(14872, 1);
  const std::vector<uint8_t> font = Bytes(768, 2);
};

TEST_F(Save, EveryKindFromEveryBuild) {
  std::vector<uint8_t> flash(0x4300, 0xFF);
  std::copy(firmware.begin(), firmware.end(), flash.begin());
  std::copy(font.begin(), font.end(), flash.begin() + 0x4000);
  struct Case {
    const char* name;
    Build build;
    std::vector<std::string> args;  // after "save"
    std::vector<uint8_t> saved;     // none when the run fails
    std::string error;
    std::vector<uint8_t> eeprom = {};  // in place of the fixture's image
  };
  const std::string no_eeprom =
      "error: the bootloader cannot read its EEPROM (it was built without EEPROM access), so the stored "
      "configuration cannot be read\n";
  // A clear keeps a text number that the model drops, and bytes follow the
  // image: saved as stored, not as the model would write it.
  const std::vector<uint8_t> clear = {0x56, 0x4C, 0x64, 0x01, 0x02, 0x58, 0x59, 0x00, 0x01,
                                      0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00};
  std::vector<uint8_t> clear_and_more = clear;
  clear_and_more.insert(clear_and_more.end(), {1, 2, 3});
  // 255 texts, which run past the end of the EEPROM: saved whole.
  std::vector<uint8_t> damaged(kEepromSize, 0x41);
  damaged[0] = 0x56;
  damaged[1] = 0x4C;
  damaged[3] = 0xFF;
  const Case cases[] = {
      {"image as stored, paged", kPagedAndBytes, {"config", "out.bin"}, clear, "", clear_and_more},
      {"image as stored, byte by byte", kBytesOnly, {"config", "out.bin"}, clear, "", clear_and_more},
      {"damaged image", kPagedAndBytes, {"config", "out.bin"}, damaged, "", damaged},
      {"damaged image as text", kPagedAndBytes, {"out.conf"}, {},
       "error: the stored configuration is damaged: configuration image: byte 4096: the image ends where the length "
       "of a text was expected\n",
       damaged},
      {"image, paged", kPagedAndBytes, {"config", "out.bin"}, image, ""},
      {"text, paged", kPagedAndBytes, {"out.conf"}, BytesOf(text), ""},
      {"image, byte by byte", kBytesOnly, {"config", "out.bin"}, image, ""},
      {"text, byte by byte", kBytesOnly, {"out"}, BytesOf(text), ""},
      {"no EEPROM access", kNoEeprom, {"out.bin"}, {}, no_eeprom},
      {"firmware, paged", kPagedAndBytes, {"firmware", "fw.bin"}, flash, ""},
      {"firmware, no EEPROM access", kNoEeprom, {"firmware", "fw.bin"}, flash, ""},
      {"font, byte by byte", kBytesOnly, {"font", "f.fnt"}, font, ""},
      {"font, no EEPROM access", kNoEeprom, {"font", "f.fnt"}, font, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    Device& device = attach(own, kFirmware, c.build);
    if (!c.eeprom.empty()) device.load_eeprom(c.eeprom);
    std::vector<std::string> args = {"save"};
    for (size_t i = 0; i + 1 < c.args.size(); ++i) args.push_back(c.args[i]);
    const std::string file = workspace.path(c.args.back());
    std::remove(file.c_str());
    args.push_back(file);
    const RunResult result = own.run(args);
    EXPECT_EQ(result.status, c.saved.empty() ? 1 : 0) << result.err;
    if (c.saved.empty()) {
      EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
      EXPECT_FALSE(workspace.exists(c.args.back()));
    } else {
      EXPECT_TRUE(BytesOf(workspace.read(c.args.back())) == c.saved);
    }
    // Reading leaves everything as it was, and the firmware runs again.
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), device.flash().begin()));
    EXPECT_EQ(device.mode(), kFirmware);
    for (const Request& request : device.requests()) EXPECT_NE(request.request, kWriteFlash) << describe(request);
  }
}

TEST_F(Save, ConfigurationToStandardOutputIsTextAlone) {
  attach(emulator, kFirmware, kPagedAndBytes);
  const RunResult result = emulator.run({"save", "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, text);
  EXPECT_EQ(result.err, "Entering bootloader.\n" + kLoaderLine +
                            "note: saved " + std::to_string(text.size()) +
                            " bytes of configuration to standard output\nResetting device.\n"
                            "Emulated Vistalume firmware\n");
}

TEST_F(Save, NothingStoredIsToldAndNothingWritten) {
  Device& device = emulator.add_device(kBootloader);
  const RunResult result = emulator.run({"save", workspace.path("none.conf")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Device already in bootloader mode\nReading from the bootloader at 1-1\n"
                        "error: no configuration is stored on the device\n");
  EXPECT_FALSE(workspace.exists("none.conf"));
  // Found in its bootloader, the device is left there.
  EXPECT_EQ(device.mode(), kBootloader);
}

TEST_F(Save, SavedFilesInstallWhatWasSaved) {
  Device& device = attach(emulator, kFirmware, kPagedAndBytes);
  ASSERT_EQ(emulator.run({"save", "firmware", workspace.path("fw.bin")}).status, 0);
  ASSERT_EQ(emulator.run({"save", "font", workspace.path("f.fnt")}).status, 0);
  ASSERT_EQ(emulator.run({"save", workspace.path("s.conf")}).status, 0);
  const std::vector<uint8_t> saved_flash = device.flash();
  const std::vector<uint8_t> saved_eeprom = device.eeprom();
  device.load_flash(0, std::vector<uint8_t>(kFlashSize, 0xFF));
  device.load_eeprom(std::vector<uint8_t>(kEepromSize, 0xFF));
  EXPECT_EQ(emulator.run({"update", workspace.path("fw.bin")}).status, 0);
  EXPECT_EQ(emulator.run({"font-update", workspace.path("f.fnt")}).status, 0);
  EXPECT_EQ(emulator.run({"configure", workspace.path("s.conf")}).status, 0);
  EXPECT_TRUE(device.flash() == saved_flash);
  EXPECT_TRUE(device.eeprom() == saved_eeprom);
}

TEST_F(Save, WordsThatSaveDoesNotTake) {
  Device& device = attach(emulator, kFirmware, kPagedAndBytes);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"save"}, "error: save needs an output file\nTry 'vistalume --help'.\n"},
      {{"save", "eeprom", "x.bin"}, "error: 'eeprom' is nothing save knows; choose config, firmware or font\n"},
      {{"save", "font", "a", "b"}, "error: 'b' is one word too many for save\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = emulator.run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
  }
  EXPECT_TRUE(device.requests().empty());
}

}  // namespace
}  // namespace vl::emulator
