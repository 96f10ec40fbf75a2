// Mistakes on the command line of the device commands, with an emulated
// device attached: each stops with its message and status before anything
// reaches the device, and leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator.h"
#include "workspace.h"

namespace vl::cli {
namespace {

using emulator::Device;
using emulator::Emulator;
using emulator::Mode;
using test::Workspace;

// A configuration image of one screen that writes "HI".
const std::string kImage("VL\x64\x01\x02HI\x00\x01\x01\x01\x01\x00\x00\x02\x00\x00", 17);

// The image with one byte damaged: no reader takes it, and it is still no
// firmware.
const std::string kDamagedImage("VL\x64\x01\x02HI\x00\x01\x01\x01\x01\x00\x00\x02\x00\x07", 17);

// Glyph rows, the blank ones among them.
const std::string kFont = [] {
  std::string font;
  for (int glyph = 0; glyph < 96; ++glyph) font += std::string("\x00\x3C\x42\x42\x7E\x42\x42\x00", 8);
  return font;
}();

// Eleven screens that each use all thirty rows: more SRAM than the device has.
std::string huge_configuration() {
  std::string text;
  for (int screen = 0; screen < 11; ++screen) {
    text += "screen\n";
    for (int row = 0; row < 30; ++row) text += " clear " + std::to_string(row) + " 0 1\n";
  }
  return text;
}

struct Mistake {
  std::string name;
  std::vector<std::string> args;  // "@" stands for the workspace
  std::string err;                // likewise
};

void PrintTo(const Mistake& mistake, std::ostream* os) { *os << mistake.name; }

std::string in_workspace(std::string text, const Workspace& workspace) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    text.replace(at, 1, workspace.dir());
  }
  return text;
}

const std::string kReport =
    "SRAM:\t21707 of 16384 bytes used (-5323 bytes free)\n"
    "EEPROM:\t 1689 of  4096 bytes used ( 2407 bytes free)\n";

class DeviceMistake : public testing::TestWithParam<Mistake> {};

TEST_P(DeviceMistake, NothingReachesTheDevice) {
  Workspace workspace;
  workspace.write("studio.bin", kImage);
  workspace.write("font.bin", kFont);
  workspace.write("studio.conf", "# The studio's screens\nscreen\n write 0 0 \"HI\"\n");
  workspace.write("bad.bin", kDamagedImage);
  workspace.write("empty.hex", ":00000001FF\n");
  workspace.write("fw.hex", ":0400000001020304F2\n:00000001FF\n");
  workspace.write("chargen.bin", std::string(4096, '\x18'));
  workspace.write("huge.conf", huge_configuration());
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string(760, '\0');  // as long as a font
  workspace.write("pic.bin", png);
  workspace.write("pic.hex", png);
  workspace.write("pic.gif", "GIF89a" + std::string(762, '\x18'));
  workspace.write("text.bin", "screen\n write 0 0 \"HI\"\n");
  workspace.write("hex.bin", ":0400000001020304F2\n:00000001FF\n");
  workspace.write("fw.elf", "\x7F" "ELF" + std::string(60, '\x01'));
  workspace.write("wide.conf", "screen\n write 0 60 \"A\"\n");
  std::filesystem::create_directory(workspace.path("backup"));
  const Workspace::Snapshot before = workspace.snapshot();

  Emulator emulator;
  Device& device = emulator.add_device(Mode::kFirmware);
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(in_workspace(arg, workspace));
  emulator::RunResult result = emulator.run(args);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, in_workspace(GetParam().err, workspace));
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(device.requests().empty()) << "the device received " << device.requests().size() << " requests";
  EXPECT_EQ(device.mode(), Mode::kFirmware);
  EXPECT_EQ(workspace.snapshot(), before) << "the run created, changed or removed a file";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, DeviceMistake,
    testing::Values(
        // A mistyped file name never falls back to boot or reset.
        Mistake{"mistyped_backup", {"bakcup.conf"}, "bakcup.conf: No such file or directory\n"},
        Mistake{"mistyped_ready", {"rady.conf"}, "rady.conf: No such file or directory\n"},
        Mistake{"directory", {"@/backup"}, "@/backup: Is a directory\n"},
        // An empty device name, as from an unset shell variable, is no "any device".
        Mistake{"empty_device", {"-d", "", "reset"},
                "error: --device '': a place on the bus or a serial number is needed\nTry 'vistalume --help'.\n"},
        // update refuses what is plainly no firmware.
        Mistake{"update_with_an_image", {"update", "@/studio.bin"},
                "error: @/studio.bin is a configuration image, not firmware; use 'vistalume configure @/studio.bin'\n"},
        Mistake{"update_with_a_font", {"update", "@/font.bin"},
                "error: @/font.bin is a font (768 bytes), not firmware; use 'vistalume font-update @/font.bin'\n"},
        Mistake{"update_with_a_damaged_image", {"update", "@/bad.bin"},
                "error: @/bad.bin is a configuration image, not firmware; use 'vistalume configure @/bad.bin'\n"},
        Mistake{"update_with_a_configuration", {"update", "@/studio.conf"},
                "error: @/studio.conf is text, not firmware; a configuration is stored with 'vistalume configure "
                "@/studio.conf'\n"},
        Mistake{"update_with_an_empty_hex", {"update", "@/empty.hex"},
                "Trying to parse Intel HEX format...OK\nerror: @/empty.hex: no firmware in the file\n"},
        // font-update refuses what is plainly no font for the device.
        Mistake{"font_update_with_an_image", {"font-update", "@/studio.bin"},
                "error: @/studio.bin is a configuration image, not a font; use 'vistalume configure @/studio.bin'\n"},
        Mistake{"font_update_with_a_damaged_image", {"font-update", "@/bad.bin"},
                "error: @/bad.bin is a configuration image, not a font; use 'vistalume configure @/bad.bin'\n"},
        Mistake{"font_update_with_a_configuration", {"font-update", "@/studio.conf"},
                "error: @/studio.conf is text, not a font; a configuration is stored with 'vistalume configure "
                "@/studio.conf'\n"},
        Mistake{"font_update_with_firmware", {"font-update", "@/fw.hex"},
                "error: @/fw.hex is Intel HEX firmware, not a font; use 'vistalume update @/fw.hex'\n"},
        Mistake{"font_update_with_a_charset", {"font-update", "@/chargen.bin"},
                "error: @/chargen.bin is a C64 character set (4096 bytes), not a font; 'vistalume font-convert "
                "@/chargen.bin FONT' makes a font of it\n"},
        // Files by what they are, against the device commands: each names
        // what it got and the command that takes it.
        Mistake{"update_with_a_png_named_bin", {"update", "@/pic.bin"},
                "error: @/pic.bin is a PNG picture, not firmware; no vistalume command takes it\n"},
        Mistake{"update_with_a_png_named_hex", {"update", "@/pic.hex"},
                "error: @/pic.hex is a PNG picture, not firmware; no vistalume command takes it\n"},
        Mistake{"update_with_text_named_bin", {"update", "@/text.bin"},
                "error: @/text.bin is text, not firmware; a configuration is stored with 'vistalume configure "
                "@/text.bin'\n"},
        Mistake{"update_with_hex_named_bin", {"update", "@/hex.bin"},
                "error: @/hex.bin is Intel HEX firmware, not raw binary; rename it to end in .hex\n"},
        Mistake{"update_with_elf", {"update", "@/fw.elf"},
                "error: @/fw.elf is an ELF program, not firmware; 'avr-objcopy -O ihex @/fw.elf firmware.hex' makes "
                "Intel HEX of it, which 'vistalume update firmware.hex' installs\n"},
        Mistake{"configure_with_a_png", {"@/pic.bin"},
                "Reading @/pic.bin...\nerror: @/pic.bin is a PNG picture, not a configuration; no vistalume command "
                "takes it\n"},
        Mistake{"configure_with_a_font", {"configure", "@/font.bin"},
                "Reading @/font.bin...\nerror: @/font.bin is a font (768 bytes), not a configuration; use 'vistalume "
                "font-update @/font.bin'\n"},
        Mistake{"configure_with_elf", {"@/fw.elf"},
                "Reading @/fw.elf...\nerror: @/fw.elf is an ELF program, not a configuration; 'avr-objcopy -O ihex "
                "@/fw.elf firmware.hex' makes Intel HEX of it, which 'vistalume update firmware.hex' installs\n"},
        Mistake{"font_update_with_a_gif", {"font-update", "@/pic.gif"},
                "error: @/pic.gif is a GIF picture, not a font; no vistalume command takes it\n"},
        // configure sends nothing the device cannot use.
        Mistake{"configure_beyond_sram", {"configure", "@/huge.conf"},
                "Reading @/huge.conf...\n" + kReport +
                    "error: the configuration needs 21707 bytes of SRAM; the device has 16384\n"},
        Mistake{"configure_strict", {"--strict", "configure", "@/wide.conf"},
                "Reading @/wide.conf...\n"
                "SRAM:\t  962 of 16384 bytes used (15422 bytes free)\n"
                "EEPROM:\t   16 of  4096 bytes used ( 4080 bytes free)\n"
                "@/wide.conf:2:2: error: write starts at column 60; a row ends at column 51\n"}),
    [](const auto& instance) { return instance.param.name; });

// What identify prints on standard output does not arrive: the run fails.
TEST(StandardOutput, IdentifyOntoAFullDiskFails) {
  Emulator emulator;
  emulator.add_device(Mode::kFirmware);
  emulator::RunResult result = emulator.run_program("/bin/sh", {"-c", "exec \"$0\" identify > /dev/full", VL_TOOL});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "standard output: No space left on device\n");
}

// /dev/stdout is the stream the shell gave, written where it stands: what
// the log held and the lines around the run stay, and nothing is kept as a
// copy.
TEST(StandardOutput, DevStdoutAddsToWhatTheShellAppendsTo) {
  Workspace workspace;
  const std::string configuration = workspace.write("studio.conf", "screen\n write 0 0 \"HI\"\n");
  const std::string log = workspace.write("log.txt", "earlier\n");
  Emulator emulator;
  emulator::RunResult result = emulator.run_program(
      "/bin/sh", {"-c", "{ echo h; \"$0\" convert \"$1\" /dev/stdout; echo f; } >> \"$2\"", VL_TOOL, configuration, log});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(workspace.read("log.txt"), "earlier\nh\n" + kImage + "f\n");
  EXPECT_FALSE(workspace.exists("log.txt~"));
  EXPECT_FALSE(std::filesystem::exists("/dev/stdout~"));
}

}  // namespace
}  // namespace vl::cli
