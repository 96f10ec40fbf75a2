// Nothing that only the device held is lost: update, font-update and the
// first configure keep it in a file first, and stop when they cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulator.h"

namespace vl::emulator {
namespace {

using enum Mode;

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

// The size of intel_hex() for whole records: 44 characters a line of 16 bytes,
// and the end record.
size_t HexSize(size_t bytes) { return bytes / 16 * 44 + 12; }

// A kept file, given back to the command that installs it, leaves the
// flash byte for byte as it was before the run that kept it: every page
// the run wrote, 0xFF included, and nothing else.
TEST_F(Keep, TheKeptFileRestoresTheFlashExactly) {
  struct Case {
    const char* name;
    bool in_bootloader;
    const char* command;
    std::string file;          // what the command installs
    std::string kept_ending;   // of the kept file's name
    size_t kept_size;          // the pages written, as a file
    std::string said;          // after the kept file's path, on the note's line
  };
  // A firmware of 3,000 bytes whose last 100 are erased, and a font.
  std::vector<uint8_t> short_firmware = Bytes(3000, 1);
  std::fill(short_firmware.end() - 100, short_firmware.end(), 0xFF);
  const Case cases[] = {
      {"a longer firmware over one that ends in erased bytes", false, "update",
       workspace.write("long.bin", Bytes(14872, 9)), "-firmware.hex", HexSize(0x3B00), "\n"},
      {"HEX inside pages away from 0", false, "update",
       workspace.write("mid.hex", intel_hex(Bytes(0x220, 5), 0x0A30)), "-firmware.hex", HexSize(0x300), "\n"},
      {"a firmware over the font's pages", false, "update", workspace.write("big.bin", Bytes(0x4180, 3)),
       "-firmware.hex", HexSize(0x4200),
       "; it holds the font's pages 0x4000-0x41FF too: restoring it puts the font back as it was\n"},
      {"the font", false, "font-update", workspace.write("new.fnt", Bytes(768, 5)), "-font.bin", 768, "\n"},
      // Three pages, as many as a font has.
      {"found in the bootloader", true, "update", workspace.write("small.bin", Bytes(700, 4)), "-firmware.hex",
       HexSize(0x300),
       "; the device was found in its bootloader, so it may hold an unfinished upload\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    own.tool_options = {"--wait", "0.2"};
    Device& device = own.add_device(c.in_bootloader ? kBootloader : kFirmware, Identity{"A1B2"});
    device.load_flash(0, short_firmware);
    device.load_flash(0x4000, font);
    device.load_flash(0x10000, Bytes(0x100, 6));
    const std::vector<uint8_t> before = device.flash();

    const RunResult result = own.run({c.command, c.file});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(std::filesystem::exists(own.state_directory())) << result.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(own.state_directory()))
      names.push_back(entry.path().string());
    ASSERT_EQ(names.size(), 1u);
    const std::string kept = names[0];
    EXPECT_TRUE(kept.ends_with(c.kept_ending)) << kept;
    EXPECT_EQ(std::filesystem::file_size(kept), c.kept_size);
    EXPECT_EQ(std::filesystem::status(kept).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string kind = c.command == std::string("font-update") ? "font" : "firmware";
    EXPECT_TRUE(Contains(result.err, "note: kept the device's " + kind + " as " + kept + c.said))
        << result.err;
    EXPECT_FALSE(device.flash() == before);

    const RunResult restored = own.run({"--no-backup", c.command, kept});
    EXPECT_EQ(restored.status, 0) << restored.err;
    const std::vector<uint8_t> flash = device.flash();
    const auto [differs, _] = std::ranges::mismatch(flash, before);
    EXPECT_TRUE(differs == flash.end()) << "first difference at 0x" << std::hex << (differs - flash.begin());
  }
}

// Where the pages to be written hold nothing, nothing is kept, and that is
// said, after what the read before the upload is for.
TEST_F(Keep, NothingIsKeptWhereTheDeviceHoldsNothing) {
  struct Case {
    const char* command;
    std::string file;
    std::string said;
  };
  const Case cases[] = {
      {"update", workspace.write("fw.bin", Bytes(300, 9)),
       "note: keeping the firmware the device holds before writing over it\n"
       "Reading application: 512 of 512 bytes...OK\nnote: the device held no firmware to keep\n"},
      {"font-update", workspace.write("f.fnt", Bytes(768, 9)),
       "note: keeping the font the device holds before writing over it\n"
       "Reading font: 768 of 768 bytes...OK\nnote: the device held no font to keep\n"},
  };
  for (const Case& c : cases) {
    Emulator own;
    own.tool_options = {"--wait", "0.2"};
    Device& device = own.add_device(kFirmware, Identity{"A1B2"});
    const RunResult result = own.run({c.command, c.file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
    EXPECT_EQ(device.mode(), kFirmware);
    EXPECT_FALSE(std::filesystem::exists(own.state_directory()));
  }
}

// Of each kind for each device, the first file kept and the nine most
// recent stay; each one removed is named.
TEST_F(Keep, TheFirstAndTheNineMostRecentStay) {
  Device& device = attach("A1B2");
  std::vector<std::string> said;
  for (uint8_t run = 0; run < 12; ++run) {
    const RunResult result = emulator.run({"update", workspace.write("fw.bin", Bytes(256, run))});
    ASSERT_EQ(result.status, 0) << result.err;
    said.push_back(result.err);
  }
  // What the device held when the tool met it, and what the last nine runs
  // replaced.
  std::vector<std::string> expected = {intel_hex({firmware.begin(), firmware.begin() + 256}, 0)};
  for (uint8_t run = 2; run <= 10; ++run) expected.push_back(intel_hex(Bytes(256, run), 0));
  std::vector<std::string> contents;
  for (size_t k = 0; k < kept().size(); ++k) contents.push_back(test::read_whole(kept_path(k)));
  std::ranges::sort(expected);
  std::ranges::sort(contents);
  EXPECT_TRUE(contents == expected) << testing::PrintToString(kept());
  for (size_t run = 0; run < 12; ++run) {
    EXPECT_EQ(Contains(said[run], "note: removed "), run >= 10) << said[run];
  }
  EXPECT_TRUE(Contains(said[10], ": of the firmware kept for this device, the first and the 9 most recent stay\n"))
      << said[10];
  EXPECT_EQ(device.mode(), kFirmware);
}

// A name already taken, by a file or by a link to anywhere, is neither
// written through nor replaced: the kept file takes a number.
TEST_F(Keep, KeptFilesNeverGoThroughALinkNorReplaceAFile) {
  attach("A1B2");
  std::filesystem::create_directories(emulator.state_directory());
  const std::string victim = workspace.path("victim");
  const std::time_t now = std::time(nullptr);
  for (std::time_t when = now; when < now + 4; ++when) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%S", std::gmtime(&when));
    std::filesystem::create_symlink(victim, emulator.state_directory() + "/A1B2-" + stamp + "-font.bin");
  }
  const RunResult result = emulator.run({"font-update", workspace.write("new.fnt", Bytes(768, 5))});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
  std::vector<std::string> files;
  for (const std::string& name : kept()) {
    if (!std::filesystem::is_symlink(emulator.state_directory() + "/" + name)) files.push_back(name);
  }
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with("-font-2.bin")) << files[0];
  EXPECT_EQ(test::read_whole(emulator.state_directory() + "/" + files[0]), std::string(font.begin(), font.end()));
}

// Two devices of the same serial number, updated one right after the
// other: each keeps its own, the second under a number where both fall in
// one second. Runs at the same moment are the unit tests' part, since the
// emulation serves two runs at once poorly.
TEST_F(Keep, TwoDevicesOfOneSerialNumberKeepOneFileEach) {
  Device& first = attach("SAME");
  Device& second = attach("SAME");
  const std::string image = workspace.write("fw.bin", Bytes(100, 9));
  for (const Device* device : {&first, &second}) {
    const RunResult result = emulator.run({"--device", device->place(), "update", image});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(device->mode(), kFirmware);
  }
  ASSERT_EQ(kept().size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(test::read_whole(kept_path(k)), intel_hex({firmware.begin(), firmware.begin() + 256}, 0));
  }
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

// Nothing is written when what the device holds cannot be kept, and the
// device is left as it was found.
TEST_F(Keep, AFailureToKeepStopsTheRun) {
  const std::string no_eeprom =
      "error: the bootloader cannot read its EEPROM (it was built without EEPROM access), so the stored "
      "configuration cannot be read\n";
  const std::string no_flash =
      "error: could not read the flash at 0x0000: could not send usb control message: Pipe error\n";
  const std::string linked = " is a symbolic link (to " + workspace.path("gone") +
                             ", which does not exist); kept files go only to a directory of the tool's own: remove "
                             "the link, or set XDG_STATE_HOME\n";
  const std::string hint = "hint: --no-backup goes on without keeping it\n";
  struct Case {
    const char* name;
    Mode starts_as;
    std::vector<std::string> args;
    bool flash_unreadable;
    std::string err_ending;
  };
  const Case cases[] = {
      {"EEPROM unreadable", kFirmware, {"configure", workspace.write("a.conf", "screen\n")}, false, no_eeprom + hint},
      {"EEPROM unreadable, found in the bootloader", kBootloader, {"configure", workspace.path("a.conf")}, false,
       no_eeprom + hint},
      {"flash unreadable", kFirmware, {"update", workspace.write("new.bin", Bytes(100, 9))}, true,
       no_flash + "error: nothing was written; the device runs its firmware\n" + hint},
      {"flash unreadable, found in the bootloader", kBootloader, {"update", workspace.path("new.bin")}, true,
       no_flash + "error: nothing was written; the device stays in its bootloader; 'vistalume reset' starts its firmware\n" + hint},
      {"state directory a dangling link", kFirmware, {"update", workspace.path("new.bin")}, false,
       linked + "error: nothing was written; the device runs its firmware\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    own.tool_options = {"--wait", "0.2"};
    if (c.name == std::string("state directory a dangling link")) {
      std::filesystem::create_directories(std::filesystem::path(own.state_directory()).parent_path());
      std::filesystem::create_symlink(workspace.path("gone"), own.state_directory());
    }
    Device& device = own.add_device(c.starts_as, Identity{"A1B2"});
    device.set_build(Build{false, false});
    if (c.flash_unreadable) device.inject(kBootloader, kReadFlash, Fault::kStall);
    device.load_flash(0, firmware);
    const std::vector<uint8_t> flash = device.flash();
    const RunResult result = own.run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with(c.err_ending)) << result.err;
    EXPECT_TRUE(device.flash() == flash);
    EXPECT_TRUE(device.configuration().empty());
    EXPECT_EQ(device.mode(), c.starts_as);
    EXPECT_FALSE(std::filesystem::exists(workspace.path("gone")));
  }
}

// The configuration is kept as the EEPROM holds it, whatever the model
// would make of it: bytes the model reads differently stay as they are,
// and a damaged image is kept whole, with a warning, without stopping
// configure.
TEST_F(Keep, TheConfigurationIsKeptAsStored) {
  // Bytes follow the image.
  const std::vector<uint8_t>& clear = kClearImage;
  std::vector<uint8_t> clear_and_more = clear;
  clear_and_more.insert(clear_and_more.end(), {1, 2, 3});
  const std::vector<uint8_t> damaged = DamagedImage();
  struct Case {
    const char* name;
    std::vector<uint8_t> eeprom;
    std::vector<uint8_t> kept;
    std::string warning;
  };
  const Case cases[] = {
      {"as stored, not as the model writes it", clear_and_more, clear, ""},
      {"damaged", damaged, damaged,
       "warning: the stored configuration is damaged: configuration image: byte 4096: the image ends where the length "
       "of a text was expected; it is kept as the device holds it, all 4096 bytes of its EEPROM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator own;
    own.tool_options = {"--wait", "0.2"};
    Device& device = own.add_device(kFirmware, Identity{"A1B2"});
    device.load_eeprom(c.eeprom);
    const RunResult result = own.run({"configure", workspace.write("a.conf", "screen\n")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Contains(result.err, "warning: "), !c.warning.empty()) << result.err;
    EXPECT_TRUE(Contains(result.err, c.warning)) << result.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(own.state_directory()))
      names.push_back(entry.path().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(test::read_whole(names[0]), std::string(c.kept.begin(), c.kept.end()));
    EXPECT_FALSE(device.configuration().empty());
  }
}

}  // namespace
}  // namespace vl::emulator
