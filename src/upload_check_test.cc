/*
 * Tables of file names and contents run through the upload checks, and each row states the exact
 * refusal message or that none is expected. One helper checks each table row by row, so a failing
 * row is named by its file name and size rather than by its position. Rows on the edge of each
 * rule sit beside those that are refused: one byte over or under a size, or a suffix that does not
 * match.
 */
#include "upload_check.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "image.h"

namespace vl {
namespace {

// A file, and what the check says of it ("" for nothing).
struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expected;
};

// A missing failure reads as "", which no refusal message equals, so both an unexpected pass and a
// wrong message fail the comparison.
void expect_refusals(Failure (*check)(const std::string&, std::span<const uint8_t>), std::span<const Case> cases) {
  for (const Case& c : cases) {
    Failure failure = check(c.name, c.bytes);
    EXPECT_EQ(failure ? failure->message : "", c.expected) << c.name << ", " << c.bytes.size();
  }
}

// Copies the characters as bytes, without a terminator.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(NotFirmware, ConfigurationImagesAndFontsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  // Cut to 3 bytes, the image is expected to pass, because not_firmware refuses only an image that
  // both is_image and read_image accept.
  std::vector<uint8_t> broken_image = image;
  broken_image.resize(3);
  const Case cases[] = {
      {"studio.bin", image, "studio.bin is a configuration image; use 'vistalume configure studio.bin'"},
      {"fw.hex", image, "fw.hex is a configuration image; use 'vistalume configure fw.hex'"},
      {"font.bin", std::vector<uint8_t>(768, 0x3C), "font.bin holds the 768 bytes of a font; use 'vistalume font-update font.bin'"},
      {"FONT.BIN", std::vector<uint8_t>(768, 0), "FONT.BIN holds the 768 bytes of a font; use 'vistalume font-update FONT.BIN'"},
      // Not plainly something else: left to the firmware's own checks.
      {"fw.bin", std::vector<uint8_t>(767, 0x0C), ""},
      {"fw.bin", std::vector<uint8_t>(769, 0x0C), ""},
      {"fw.hex", std::vector<uint8_t>(768, ':'), ""},
      {"fw.bin", broken_image, ""},
      {"fw.bin", {}, ""},
  };
  expect_refusals(not_firmware, cases);
}

TEST(NotAFont, FirmwareImagesAndWholeCharacterSetsAreRefused) {
  // The default configuration, written as an image, is what every image row uses.
  const std::vector<uint8_t> image = write_image(Config{});
  // One data record and then the end-of-file record. The end record alone is used further down to
  // show that a file without data is not taken for firmware.
  const std::string hex = ":0400000001020304F2\n:00000001FF\n";
  const Case cases[] = {
      {"studio.bin", image, "studio.bin is a configuration image; use 'vistalume configure studio.bin'"},
      {"fw.txt", bytes_of(hex), "fw.txt is Intel HEX firmware; use 'vistalume update fw.txt'"},
      {"chargen", std::vector<uint8_t>(4096, 0x18),
       "chargen holds 4096 bytes; a font holds 768, and 'vistalume font-convert chargen FONT' makes one of a C64 "
       "character set"},
      {"fw.bin", std::vector<uint8_t>(2304, 0),
       "fw.bin holds 2304 bytes; a font holds 768, and 'vistalume font-convert fw.bin FONT' makes one of a C64 "
       "character set"},
      // A font, or a font with a little more, whatever its bytes.
      {"font.bin", std::vector<uint8_t>(768, ':'), ""},
      {"font.bin", std::vector<uint8_t>(2303, 0x3C), ""},
      {"font.bin", std::vector<uint8_t>(767, 0x3C), ""},  // too short: the font's own rule says so
      {"font.hex", bytes_of(":00000001FF\n"), ""},        // no firmware in it
  };
  expect_refusals(not_a_font, cases);
}

}  // namespace
}  // namespace vl
