/*
 * Tests that file_kind tells a file by its bytes alone, and that the per-command checks built on
 * it either refuse other kinds with a message naming the command that takes them or return no
 * message. The configuration, firmware, font and charset tests each keep a table of Case rows
 * pairing a name and bytes with the expected message. expect_refusals runs one check over such a
 * table, and configuration_refusal and firmware_refusal reduce the Result-returning checks to the
 * same Failure shape. The last two tests check which firmware ranges replaces_font warns about,
 * and how overwrites_firmware reads the page after the font.
 */
#include "config/file_kind.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/image.h"
#include "test_support.h"

namespace vl {
namespace {

// A file, and what the check says of it ("" for nothing).
struct Case {
  // Used in the messages, and by firmware_form to choose the form by its ending; "-" stands for
  // standard input.
  std::string name;
  std::vector<uint8_t> bytes;
  // The whole message expected, or "" where the check must let the file through.
  std::string expected;
};

// Runs check on each case and compares the message it gives with the expected one. An empty
// Failure is compared as "", so a row with "" asserts that the file is let through.
void expect_refusals(Failure (*check)(const std::string&, std::span<const uint8_t>), std::span<const Case> cases) {
  for (const Case& c : cases) {
    Failure failure = check(c.name, c.bytes);
    // The name and size are printed on a mismatch, since several rows share a name.
    EXPECT_EQ(failure ? failure->message : "", c.expected) << c.name << ", " << c.bytes.size();
  }
}

// A configuration image with one byte damaged, as no reader takes it.
std::vector<uint8_t> damaged_image() {
  std::vector<uint8_t> image = write_image(Config{});
  // Only the last byte changes, so the beginning that file_kind reads stays whole, and
  // IsToldByContent still expects kConfigurationImage.
  image.back() ^= 0x55;
  // Also makes the length differ from any whole image, so an exact image size cannot be what
  // recognises it.
  image.resize(image.size() + 7, 0xFF);
  return image;
}

// Glyph rows, blank ones among them.
std::vector<uint8_t> font_like(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Every fourth byte is 0x00 and the rest 0x3C. Such binary content is then told by size alone:
  // 768 bytes is kFont, 2048, 4096 and 4098 are kCharset, and 2304 is kFirmware.
  for (size_t i = 0; i < size; ++i) bytes[i] = i % 4 == 0 ? 0x00 : 0x3C;
  return bytes;
}

// Mixes "\n" and "\r\n" line ends, a line starting with '#' and indented lines, so text detection
// is tried on each of them.
const std::string kConfiguration = "# studio\nscreen\n  write 0 0 \"HI\"\r\n\tclear 1\n";
// Two lines that each begin with ':' as Intel HEX records do, each ended by a newline.
const std::string kHex = ":0400000001020304F2\n:00000001FF\n";
// What firmware begins with: a jump over the interrupt vectors.
const std::vector<uint8_t> kFirmware = {0x0C, 0x94, 0x34, 0x00, 0x0C, 0x94, 0x51, 0x00};

// Zero-filled to size with start copied over its front, so only the signature tells cases apart;
// start must fit within size. A larger size puts a signature on a file of font or charset length.
std::vector<uint8_t> starting(std::string_view start, size_t size = 64) {
  std::vector<uint8_t> bytes(size, 0x00);
  std::ranges::copy(start, bytes.begin());
  return bytes;
}

TEST(FileKind, IsToldByContent) {
  const struct {
    std::vector<uint8_t> bytes;
    FileKind kind;
  } cases[] = {
      {{}, FileKind::kEmpty},
      {write_image(Config{}), FileKind::kConfigurationImage},
      {damaged_image(), FileKind::kConfigurationImage},
      {starting("\x89PNG\r\n\x1A\n"), FileKind::kPng},
      {starting("\x89PNG\r\n", 768), FileKind::kFont},  // a signature cut short is none
      {starting("\xFF\xD8\xFF\xE0"), FileKind::kJpeg},
      {starting("GIF89a"), FileKind::kGif},
      {starting("GIF87a"), FileKind::kGif},
      {starting("PK\x03\x04"), FileKind::kZip},
      {bytes_of("%PDF-1.7\n%\xE2\xE3\n"), FileKind::kPdf},
      {starting("\x7F" "ELF\x01\x01", 4096), FileKind::kElf},  // before its size
      {bytes_of(kHex), FileKind::kIntelHex},
      {bytes_of(kConfiguration), FileKind::kText},
      {bytes_of(std::string(767, 'a') + "\n"), FileKind::kText},  // lines before sizes
      {font_like(768), FileKind::kFont},
      {std::vector<uint8_t>(768, ':'), FileKind::kFont},  // no lines, no records
      {font_like(2048), FileKind::kCharset},
      {font_like(4096), FileKind::kCharset},
      {font_like(4098), FileKind::kCharset},
      {font_like(2304), FileKind::kFirmware},
      {kFirmware, FileKind::kFirmware},
      {bytes_of("screen"), FileKind::kUnknown},  // one line, no end
  };
  // Order of the checks, traced from the table: the 768-byte cut PNG signature is kFont, so a
  // signature must be whole; the 4096-byte ELF is kElf, so signatures come before sizes; 767 'a'
  // plus a newline (768 bytes) is kText, so lines come before sizes; 768 ':' bytes with no newline
  // are kFont; "screen" without a newline is kUnknown.
  for (const auto& c : cases) EXPECT_EQ(file_kind(c.bytes), c.kind) << ::testing::PrintToString(c.bytes);
}

// Empty on success and holding the error otherwise, so configuration_kind fits expect_refusals.
Failure configuration_refusal(const std::string& name, std::span<const uint8_t> bytes) {
  Result<FileKind> kind = configuration_kind(name, bytes);
  return kind ? Failure() : Failure(kind.error());
}

// The same reduction for firmware_form, whose accepted form is checked separately below.
Failure firmware_refusal(const std::string& name, std::span<const uint8_t> bytes) {
  Result<FirmwareForm> form = firmware_form(name, bytes);
  return form ? Failure() : Failure(form.error());
}

TEST(ConfigurationKind, OtherKindsNameTheCommandThatTakesThem) {
  const Case cases[] = {
      {"studio.conf", bytes_of(kConfiguration), ""},
      {"studio.bin", write_image(Config{}), ""},
      {"empty.conf", {}, ""},
      {"one.conf", bytes_of("screen"), ""},
      {"fw.hex", bytes_of(kHex), "fw.hex is Intel HEX firmware, not a configuration; use 'vistalume update fw.hex'"},
      {"-", bytes_of(kHex), "standard input is Intel HEX firmware, not a configuration; use 'vistalume update FILE'"},
      {"fw.bin", kFirmware,
       "fw.bin is binary data (8 bytes), not a configuration; firmware is installed with 'vistalume update fw.bin'"},
      {"pic.png", starting("\x89PNG\r\n\x1A\n"),
       "pic.png is a PNG picture, not a configuration; no vistalume command takes it"},
      {"a.zip", starting("PK\x03\x04"), "a.zip is a ZIP archive, not a configuration; unpack it and name the file inside"},
      {"fw.elf", starting("\x7F" "ELF"),
       "fw.elf is an ELF program, not a configuration; 'avr-objcopy -O ihex fw.elf firmware.hex' makes Intel HEX of "
       "it, which 'vistalume update firmware.hex' installs"},
      {"font.bin", font_like(768),
       "font.bin is a font (768 bytes), not a configuration; use 'vistalume font-update font.bin'"},
      {"chargen", font_like(4096),
       "chargen is a C64 character set (4096 bytes), not a configuration; 'vistalume font-convert chargen FONT' "
       "makes a font of it"},
  };
  // An empty file and "screen" without a newline are let through, left to the configuration
  // reader. For "-" the message says "standard input" and puts FILE in the suggested command.
  expect_refusals(configuration_refusal, cases);
}

TEST(FirmwareForm, OnlyWhatCouldBeFirmwareIsTaken) {
  const Case cases[] = {
      {"studio.bin", write_image(Config{}),
       "studio.bin is a configuration image, not firmware; use 'vistalume configure studio.bin'"},
      {"fw.hex", damaged_image(), "fw.hex is a configuration image, not firmware; use 'vistalume configure fw.hex'"},
      {"pic.bin", starting("\x89PNG\r\n\x1A\n"), "pic.bin is a PNG picture, not firmware; no vistalume command takes it"},
      {"pic.hex", starting("GIF89a"), "pic.hex is a GIF picture, not firmware; no vistalume command takes it"},
      {"studio.bin", bytes_of(kConfiguration),
       "studio.bin is text, not firmware; a configuration is stored with 'vistalume configure studio.bin'"},
      {"fw.bin", bytes_of(kHex), "fw.bin is Intel HEX firmware, not raw binary; rename it to end in .hex"},
      {"FONT.BIN", font_like(768), "FONT.BIN is a font (768 bytes), not firmware; use 'vistalume font-update FONT.BIN'"},
      {"fw.txt", kFirmware, "please supply firmware as a .bin or .hex file"},
      // What could be firmware: left to the firmware's own checks.
      {"fw.bin", kFirmware, ""},
      {"fw.bin", font_like(4096), ""},
      {"fw.bin", std::vector<uint8_t>(767, 0x0C), ""},
      {"fw.bin", std::vector<uint8_t>(65537, 'Z'), ""},
      {"fw.bin", {}, ""},
      {"fw.hex", bytes_of(kHex), ""},
      {"fw.HEX", bytes_of(kConfiguration), ""},  // the HEX reader names the line
  };
  // The ending chooses the form and is matched without regard to case ("FONT.BIN", "fw.HEX"). Any
  // other ending is refused even for firmware bytes. Text named .hex is let through to the HEX
  // reader, while HEX named .bin is refused. Empty files and files of charset size named .bin
  // pass.
  expect_refusals(firmware_refusal, cases);
  // On acceptance the form follows the ending: .hex gives kIntelHex.
  EXPECT_EQ(*firmware_form("fw.hex", bytes_of(kHex)), FirmwareForm::kIntelHex);
  EXPECT_EQ(*firmware_form("fw.bin", kFirmware), FirmwareForm::kBinary);
}

TEST(NotAFont, ImagesHexTextAndCharacterSetsAreRefused) {
  // A font of 0x18 rows whose first byte is ':' must still be taken: one ':' with no line after it
  // is not HEX.
  std::vector<uint8_t> glyphs(768, 0x18);
  glyphs[0] = ':';
  const Case cases[] = {
      {"bad.bin", damaged_image(), "bad.bin is a configuration image, not a font; use 'vistalume configure bad.bin'"},
      {"fw.hex", bytes_of(":00000001FF\n"), "fw.hex is Intel HEX firmware, not a font; use 'vistalume update fw.hex'"},
      {"studio.conf", bytes_of(kConfiguration),
       "studio.conf is text, not a font; a configuration is stored with 'vistalume configure studio.conf'"},
      {"chargen", font_like(4096),
       "chargen is a C64 character set (4096 bytes), not a font; 'vistalume font-convert chargen FONT' makes a font "
       "of it"},
      {"fw.bin", font_like(2304),
       "fw.bin is binary data (2304 bytes), not a font; firmware is installed with 'vistalume update fw.bin'"},
      // A font, or a font with a little more, whatever its bytes.
      {"font.bin", glyphs, ""},
      {"font.bin", std::vector<uint8_t>(768, 0), ""},
      {"font.bin", font_like(2303), ""},
      {"font.bin", font_like(767), ""},  // too short: the font's own rule says so
      {"font.bin", {}, ""},
  };
  // The boundary traced: font_like(2303) is let through as a font with a little more, and
  // font_like(2304) is refused as binary data. font_like(767) and empty files pass here and are
  // refused by font_from_file's own length rule.
  expect_refusals(not_a_font, cases);
}

TEST(NotACharset, FontsAndOtherKindsAreRefused) {
  const Case cases[] = {
      {"font.bin", font_like(768),
       "font.bin is a font (768 bytes), not a C64 character set; it is a font already; use 'vistalume font-update "
       "font.bin'"},
      {"pic.png", starting("\x89PNG\r\n\x1A\n"),
       "pic.png is a PNG picture, not a C64 character set; no vistalume command takes it"},
      {"chargen", font_like(4096), ""},
      {"chargen.prg", font_like(4098), ""},
      {"big.bin", font_like(2304), ""},
      {"short.bin", font_like(100), ""},  // the conversion says how short
  };
  // Only recognised other kinds are refused; 2304 bytes, 100 bytes and the 4098-byte .prg length
  // all pass, and shortness is left to font_from_charset.
  expect_refusals(not_a_charset, cases);
}

TEST(FontPages, FirmwareThatReplacesTheFontIsTold) {
  const std::string replaces = "the firmware covers the font's pages (0x4000 to 0x42FF): it replaces the font";
  const struct {
    uint32_t address;
    size_t size;
    bool told;
  } cases[] = {
      {0, 0x4000, false},      // up to the font
      {0, 0x4001, true},       // its first byte
      {0, 0x10000, true},      // across it
      {0x42FF, 1, true},       // its last byte
      {0x4300, 0x100, false},  // right after it
      {0x4100, 0x10, true},    // inside it
  };
  // The warned range is the overlap of [address, address + size) with 0x4000 to 0x42FF. {0,
  // 0x4000} ends at 0x3FFF and gives none, {0, 0x4001} reaches 0x4000, and {0x4300, 0x100} starts
  // just past the end.
  for (const auto& c : cases) {
    const std::optional<Warning> warning = replaces_font(c.address, c.size);
    EXPECT_EQ(warning ? warning->message : "", c.told ? replaces : "") << c.address << ", " << c.size;
  }
}

TEST(FontPages, FirmwareBeyondTheFontIsTold) {
  std::vector<uint8_t> page(256, 0xFF);
  // A page all 0xFF counts as holding nothing beyond the font.
  EXPECT_FALSE(overwrites_firmware(page));
  // A single byte other than 0xFF, here the last one, is enough for the warning.
  page.back() = 0x00;
  const std::optional<Warning> warning = overwrites_firmware(page);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->message,
            "the device's firmware is larger than 16 KiB: it reaches past the font's pages (0x4000 to 0x42FF), and "
            "the font may overwrite a part of it");
}

}  // namespace
}  // namespace vl
