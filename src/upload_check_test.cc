#include "upload_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "image.h"

namespace vl {
namespace {

std::string message(const Failure& failure) { return failure ? failure->message : ""; }

std::string refusal(const std::string& name, const std::vector<uint8_t>& bytes) {
  return message(not_firmware(name, bytes));
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(NotFirmware, ConfigurationImagesAndFontsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  std::vector<uint8_t> broken_image = image;
  broken_image.resize(3);
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string expected;
  } cases[] = {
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
  for (const auto& c : cases) EXPECT_EQ(refusal(c.name, c.bytes), c.expected) << c.name << ", " << c.bytes.size();
}

TEST(NotAFont, FirmwareImagesAndWholeCharacterSetsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  const std::string hex = ":0400000001020304F2\n:00000001FF\n";
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string expected;
  } cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(message(not_a_font(c.name, c.bytes)), c.expected) << c.name << ", " << c.bytes.size();
  }
}

}  // namespace
}  // namespace vl
