// save: what the device holds, read back through the emulated bootloader as
// each of its builds allows, into files that the installing commands take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator.h"
#include "test_support.h"

namespace vl::emulator {
namespace {

using enum Mode;

// The configuration every test starts from; SetUp turns it into the image the devices hold and
// into the text that saving as text must reproduce.
const std::string kConfiguration = "timeout 20\nscreen\nwrite 0 0 \"HI\"\n";
// The cases pair kPagedAndBytes with the paged reads and kBytesOnly with the byte-by-byte ones,
// and expect both builds to save the same files.
const Build kPagedAndBytes{true, true};
const Build kBytesOnly{false, true};
// With kNoEeprom the cases expect saving a configuration to fail with the no-EEPROM error, while
// firmware and font are still saved.
const Build kNoEeprom{false, false};

// Each test gets a fresh emulator and workspace, with the converted image and text ready before
// the body runs.
class Save : public testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the configuration is converted to its image first, and that image is
    // converted back to text, so text is what convert writes for what the device holds rather than
    // the hand-written kConfiguration.
    const std::string conf = workspace.write("studio.conf", kConfiguration);
    image = bytes_of(workspace.read(run_converted(conf, "studio.bin")));
    text = workspace.read(run_converted(workspace.path("studio.bin"), "studio.txt"));
  }

  // Runs convert on the fixture's emulator and returns the output's name, not its path, which is
  // what workspace.read takes; a failed conversion is recorded but does not stop SetUp.
  std::string run_converted(const std::string& input, const std::string& output) {
    RunResult result = emulator.run({"convert", input, workspace.path(output)});
    EXPECT_EQ(result.status, 0) << result.err;
    return output;
  }

  // A device that holds firmware, a font and the configuration.
  Device& attach(Emulator& on, Mode mode, Build build) {
    // The firmware goes at 0 and the font at 0x4000; the firmware's 14872 bytes end at 0x3A17,
    // below the font, so neither overwrites the other.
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
  // What save firmware is expected to write: 0x4300 bytes (17152), that is the firmware, then 0xFF
  // up to 0x4000, then the font ending at 0x42FF. After every case, the same span is compared
  // against the device's flash.
  std::vector<uint8_t> flash(0x4300, 0xFF);
  std::copy(firmware.begin(), firmware.end(), flash.begin());
  std::copy(font.begin(), font.end(), flash.begin() + 0x4000);
  struct Case {
    const char* name;
    Build build;
    std::vector<std::string> args;  // after "save"
    std::vector<uint8_t> saved;     // none when the run fails
    std::string error;
    // When empty, the device keeps the fixture's converted image.
    std::vector<uint8_t> eeprom = {};  // in place of the fixture's image
  };
  const std::string no_eeprom =
      "error: the bootloader cannot read its EEPROM (it was built without EEPROM access), so the stored "
      "configuration cannot be read\n";
  // Bytes follow the image: saved as stored, not as the model would write
  // it; a damaged image is saved whole.
  const std::vector<uint8_t>& clear = kClearImage;
  // kClearImage with three stray bytes behind it; saving the configuration as its image is
  // expected to give kClearImage alone, without the three bytes.
  std::vector<uint8_t> clear_and_more = clear;
  clear_and_more.insert(clear_and_more.end(), {1, 2, 3});
  // A damaged image is saved whole as an image, but saving it as text fails and leaves no file.
  const std::vector<uint8_t> damaged = DamagedImage();
  const Case cases[] = {
      {"image as stored, paged", kPagedAndBytes, {"config", "out.bin"}, clear, "", clear_and_more},
      {"image as stored, byte by byte", kBytesOnly, {"config", "out.bin"}, clear, "", clear_and_more},
      {"damaged image", kPagedAndBytes, {"config", "out.bin"}, damaged, "", damaged},
      {"damaged image as text", kPagedAndBytes, {"out.conf"}, {},
       "error: the stored configuration is damaged: configuration image: byte 4096: the image ends where the length "
       "of a text was expected\n",
       damaged},
      {"image, paged", kPagedAndBytes, {"config", "out.bin"}, image, ""},
      {"text, paged", kPagedAndBytes, {"out.conf"}, bytes_of(text), ""},
      {"image, byte by byte", kBytesOnly, {"config", "out.bin"}, image, ""},
      {"text, byte by byte", kBytesOnly, {"out"}, bytes_of(text), ""},
      {"no EEPROM access", kNoEeprom, {"out.bin"}, {}, no_eeprom},
      {"firmware, paged", kPagedAndBytes, {"firmware", "fw.bin"}, flash, ""},
      {"firmware, no EEPROM access", kNoEeprom, {"firmware", "fw.bin"}, flash, ""},
      {"font, byte by byte", kBytesOnly, {"font", "f.fnt"}, font, ""},
      {"font, no EEPROM access", kNoEeprom, {"font", "f.fnt"}, font, ""},
  };
  // Each case gets its own emulator, so one case's requests and device state cannot reach the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    Device& device = attach(own, kFirmware, c.build);
    if (!c.eeprom.empty()) device.load_eeprom(c.eeprom);
    // Every word but the last is passed as given, and the last becomes a workspace path:
    // {"config", "out.bin"} runs save config <workspace>/out.bin, while {"out.conf"} leaves the
    // kind to save.
    std::vector<std::string> args = {"save"};
    for (size_t i = 0; i + 1 < c.args.size(); ++i) args.push_back(c.args[i]);
    const std::string file = workspace.path(c.args.back());
    // The file is removed first because several cases share a name, and the failing ones check
    // that nothing was written.
    std::remove(file.c_str());
    args.push_back(file);
    const RunResult result = own.run(args);
    // A case with no expected bytes is a failure and must exit with 1; every other case must exit
    // with 0.
    EXPECT_EQ(result.status, c.saved.empty() ? 1 : 0) << result.err;
    if (c.saved.empty()) {
      EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
      EXPECT_FALSE(workspace.exists(c.args.back()));
    } else {
      EXPECT_TRUE(bytes_of(workspace.read(c.args.back())) == c.saved);
    }
    // Reading leaves everything as it was, and the firmware runs again.
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), device.flash().begin()));
    EXPECT_EQ(device.mode(), kFirmware);
    for (const Request& request : device.requests()) EXPECT_NE(request.request, kWriteFlash) << describe(request);
  }
}

// With '-', the configuration goes to standard output as text and nothing else, while the
// bootloader's progress and the note go to standard error.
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

// A device added in its bootloader with no EEPROM loaded: save finds no configuration, fails with
// 1 and creates no file.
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

// Each form saves the firmware, font and configuration, erases flash and EEPROM to 0xFF, installs
// the saved files again and expects both memories as they were. The second form starts from what
// the first restored.
TEST_F(Save, SavedFilesInstallWhatWasSaved) {
  Device& device = attach(emulator, kFirmware, kPagedAndBytes);
  const std::vector<uint8_t> saved_flash = device.flash();
  const std::vector<uint8_t> saved_eeprom = device.eeprom();
  struct Form {
    const char* firmware;
    const char* font;
    std::vector<std::string> font_update;  // the command that installs the font
  };
  // A .hex name in any case is Intel HEX, the font's at its own address.
  for (const Form& form : {Form{"fw.bin", "f.fnt", {"font-update"}}, Form{"fw.hex", "f.HEX", {"update"}}}) {
    SCOPED_TRACE(form.firmware);
    const RunResult saved = emulator.run({"save", "firmware", workspace.path(form.firmware)});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The flash up to the font's end, which the firmware reading takes in.
    const std::string as = std::string(form.firmware).ends_with(".hex") ? " as Intel HEX" : "";
    EXPECT_NE(saved.err.find("note: saved 17152 bytes of firmware to " + workspace.path(form.firmware) + as + "\n"),
              std::string::npos)
        << saved.err;
    ASSERT_EQ(emulator.run({"save", "font", workspace.path(form.font)}).status, 0);
    ASSERT_EQ(emulator.run({"save", workspace.path("s.conf")}).status, 0);
    // Both memories are erased before installing, so equality afterwards shows that the saved
    // files alone brought every byte back.
    device.load_flash(0, std::vector<uint8_t>(kFlashSize, 0xFF));
    device.load_eeprom(std::vector<uint8_t>(kEepromSize, 0xFF));
    EXPECT_EQ(emulator.run({"update", workspace.path(form.firmware)}).status, 0);
    // font-update for the .fnt file, update for the HEX one, each with the font file's path
    // appended.
    std::vector<std::string> font_update = form.font_update;
    font_update.push_back(workspace.path(form.font));
    const RunResult installed = emulator.run(font_update);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(emulator.run({"configure", workspace.path("s.conf")}).status, 0);
    EXPECT_TRUE(device.flash() == saved_flash);
    EXPECT_TRUE(device.eeprom() == saved_eeprom);
  }
}

// Whatever kind save writes, a file it replaces is kept as convert keeps
// its output's: one that holds something else, as NAME~.
TEST_F(Save, ReplacedFilesAreKept) {
  attach(emulator, kFirmware, kPagedAndBytes);
  // An 8-byte PNG signature and 20 zero bytes: a file of another kind that save must keep before
  // replacing it.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0');
  struct Case {
    std::string kind;
    std::string file;
    std::string held;  // what the file held before
    bool kept;
  };
  // Every kind is tried over files of other kinds or other content; only same.conf, which already
  // holds the converted text, is replaced without a backup.
  const Case cases[] = {
      {"firmware", "keep.conf", "# my own\nscreen\n", true},
      {"font", "mine.conf", "# mine\n", true},
      {"firmware", "mine.png", png, true},
      {"firmware", "old.hex", ":0400000001020304F2\n:00000001FF\n", true},
      {"config", "hand.conf", "timeout 9\n", true},
      // Nothing is lost where the file already holds what is saved.
      {"config", "same.conf", text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each file is written before the run, so save always finds something to replace.
    workspace.write(c.file, c.held);
    const RunResult result = emulator.run({"save", c.kind, workspace.path(c.file)});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string note = "note: kept the previous " + workspace.path(c.file) + " as " +
                             workspace.path(c.file + "~") + "\n";
    // The note appears exactly when a backup is expected, and NAME~ then holds the old contents
    // byte for byte.
    EXPECT_EQ(result.err.find(note) != std::string::npos, c.kept) << result.err;
    EXPECT_EQ(workspace.exists(c.file + "~"), c.kept);
    if (c.kept) {
      EXPECT_EQ(workspace.read(c.file + "~"), c.held);
    }
  }
}

// Wrong words fail with 1 before any request reaches the device.
TEST_F(Save, WordsThatSaveDoesNotTake) {
  Device& device = attach(emulator, kFirmware, kPagedAndBytes);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string kNotHex =
      "error: a configuration is saved as text or as its image (.bin), not as Intel HEX, which is firmware\n";
  // A bare file name is taken as a configuration: 'save x.HEX' gets the same refusal as 'save
  // config x.hex', with the extension matched in any case.
  const Case cases[] = {
      {{"save"}, "error: save needs an output file\nTry 'vistalume --help'.\n"},
      {{"save", "eeprom", "x.bin"}, "error: 'eeprom' is nothing save knows; choose config, firmware or font\n"},
      {{"save", "font", "a", "b"}, "error: 'b' is one word too many for save\n"},
      {{"save", "config", "x.hex"}, kNotHex},
      {{"save", "x.HEX"}, kNotHex},
  };
  for (const Case& c : cases) {
    const RunResult result = emulator.run(c.args);
    EXPECT_EQ(result.status, 1);
    // Only the end is compared, since other text may come before the error.
    EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
  }
  EXPECT_TRUE(device.requests().empty());
}

}  // namespace
}  // namespace vl::emulator
