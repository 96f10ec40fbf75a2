/*
 * Tests the upload checks against tables of file name, bytes and the expected message, with ""
 * meaning no failure. Sample files cover a configuration image whole and damaged, configuration
 * text, Intel HEX, firmware bytes, font-shaped bytes and a whole character set. The address and
 * page warnings are tested at the edges of the font's pages.
 */
#include "config/upload_check.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/image.h"

namespace vl {
namespace {

// A file, and what the check says of it ("" for nothing).
struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expected;
};

// Any check with the shared signature can be passed in; a mismatch reports the case's name and
// byte count.
void expect_refusals(Failure (*check)(const std::string&, std::span<const uint8_t>), std::span<const Case> cases) {
  for (const Case& c : cases) {
    Failure failure = check(c.name, c.bytes);
    EXPECT_EQ(failure ? failure->message : "", c.expected) << c.name << ", " << c.bytes.size();
  }
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A configuration image with one byte damaged, as no reader takes it.
std::vector<uint8_t> damaged_image() {
  // Writes the empty configuration's image.
  std::vector<uint8_t> image = write_image(Config{});
  // Flips bits in the final byte of the image.
  image.back() ^= 0x55;
  // Seven bytes of 0xFF are added after the image.
  image.resize(image.size() + 7, 0xFF);
  return image;
}

// Glyph rows, blank ones among them.
std::vector<uint8_t> font_like(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Every fourth byte is zero, and no byte is a line end, so neither the text test nor the HEX
  // test accepts these bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = i % 4 == 0 ? 0x00 : 0x3C;
  return bytes;
}

// Holds a comment, a CRLF line end and a tab, all text bytes, so is_text accepts it.
const std::string kConfiguration = "# studio\nscreen\n  write 0 0 \"HI\"\r\n\tclear 1\n";
// Two HEX records, each on its own line.
const std::string kHex = ":0400000001020304F2\n:00000001FF\n";
// What firmware begins with: a jump over the interrupt vectors.
const std::vector<uint8_t> kFirmware = {0x0C, 0x94, 0x34, 0x00, 0x0C, 0x94, 0x51, 0x00};

TEST(NotFirmware, ImagesTextAndFontsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  // A name ending in .hex skips every later test, so configuration text named fw.hex passes. Bytes
  // of 0x0C are below 0x20 and are no text bytes, so the 767- and 769-byte cases are neither text
  // nor a font.
  const Case cases[] = {
      {"studio.bin", image, "studio.bin is a configuration image; use 'vistalume configure studio.bin'"},
      {"fw.hex", image, "fw.hex is a configuration image; use 'vistalume configure fw.hex'"},
      {"bad.bin", damaged_image(), "bad.bin is a configuration image; use 'vistalume configure bad.bin'"},
      {"vl.bin", bytes_of("VL"), "vl.bin is a configuration image; use 'vistalume configure vl.bin'"},
      {"studio.bin", bytes_of(kConfiguration),
       "studio.bin is text, not firmware; a configuration is stored with 'vistalume configure studio.bin'"},
      {"fw.bin", bytes_of(kHex), "fw.bin is Intel HEX firmware; rename it to end in .hex"},
      {"font.bin", font_like(768), "font.bin holds the 768 bytes of a font; use 'vistalume font-update font.bin'"},
      {"FONT.BIN", std::vector<uint8_t>(768, 0), "FONT.BIN holds the 768 bytes of a font; use 'vistalume font-update FONT.BIN'"},
      // Not plainly something else: left to the firmware's own checks.
      {"fw.bin", kFirmware, ""},
      {"fw.bin", std::vector<uint8_t>(767, 0x0C), ""},
      {"fw.bin", std::vector<uint8_t>(769, 0x0C), ""},
      {"fw.hex", bytes_of(kHex), ""},
      {"fw.hex", bytes_of(kConfiguration), ""},  // the HEX reader names the line
      {"fw.bin", {'V', 0x00}, ""},
      {"fw.bin", {}, ""},
  };
  expect_refusals(not_firmware, cases);
}

TEST(NotAFont, ImagesHexTextAndWholeCharacterSetsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  // A colon first but 0x18 bytes after it are not all text bytes, so is_hex_records refuses the
  // file before it reads any digits.
  std::vector<uint8_t> glyphs(768, 0x18);
  glyphs[0] = ':';
  // Both sides of the size limit are covered: 2304 bytes are refused as a character set, and 2303
  // or 767 bytes pass.
  const Case cases[] = {
      {"studio.bin", image, "studio.bin is a configuration image; use 'vistalume configure studio.bin'"},
      {"bad.bin", damaged_image(), "bad.bin is a configuration image; use 'vistalume configure bad.bin'"},
      {"fw.txt", bytes_of(kHex), "fw.txt is Intel HEX firmware; use 'vistalume update fw.txt'"},
      {"fw.hex", bytes_of(":00000001FF\n"), "fw.hex is Intel HEX firmware; use 'vistalume update fw.hex'"},
      {"fw.hex", bytes_of(":0400000001020304F2"), "fw.hex is Intel HEX firmware; use 'vistalume update fw.hex'"},
      {"studio.conf", bytes_of(kConfiguration),
       "studio.conf is text, not a font; a configuration is stored with 'vistalume configure studio.conf'"},
      {"one-line", bytes_of("screen\n"),
       "one-line is text, not a font; a configuration is stored with 'vistalume configure one-line'"},
      {"chargen", std::vector<uint8_t>(4096, 0x18),
       "chargen holds 4096 bytes; a font holds 768, and 'vistalume font-convert chargen FONT' makes one of a C64 "
       "character set"},
      {"fw.bin", std::vector<uint8_t>(2304, 0),
       "fw.bin holds 2304 bytes; a font holds 768, and 'vistalume font-convert fw.bin FONT' makes one of a C64 "
       "character set"},
      // A font, or a font with a little more, whatever its bytes.
      {"font.bin", glyphs, ""},
      {"font.bin", std::vector<uint8_t>(768, ':'), ""},  // no lines, no records
      {"font.bin", std::vector<uint8_t>(768, 0), ""},
      {"font.bin", font_like(2303), ""},
      {"font.bin", font_like(767), ""},  // too short: the font's own rule says so
      {"font.bin", {}, ""},
  };
  expect_refusals(not_a_font, cases);
}

TEST(FontPages, FirmwareThatReplacesTheFontIsTold) {
  // The font's pages appear as font_pages formats them.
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
  // The cases test each edge of the half-open range: one byte short of the font, its first byte,
  // its last byte and the byte just after it.
  for (const auto& c : cases) {
    const std::optional<Warning> warning = replaces_font(c.address, c.size);
    EXPECT_EQ(warning ? warning->message : "", c.told ? replaces : "") << c.address << ", " << c.size;
  }
}

TEST(FontPages, FirmwareBeyondTheFontIsTold) {
  // A page that is all 0xFF counts as erased; changing only its last byte to 0x00 is enough for
  // the warning.
  std::vector<uint8_t> page(256, 0xFF);
  EXPECT_FALSE(overwrites_firmware(page));
  page.back() = 0x00;
  const std::optional<Warning> warning = overwrites_firmware(page);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->message,
            "the device's firmware is larger than 16 KiB: it reaches past the font's pages (0x4000 to 0x42FF), and "
            "the font may overwrite a part of it");
}

}  // namespace
}  // namespace vl
