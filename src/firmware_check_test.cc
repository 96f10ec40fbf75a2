/*
 * Checks the messages not_firmware gives for configuration images and font-sized .bin files, and
 * that near misses pass with no message.
 */
#include "firmware_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "image.h"

namespace vl {
namespace {

// Gives the refusal's message, or an empty string when the file passes, so both outcomes compare
// as text.
std::string refusal(const std::string& name, const std::vector<uint8_t>& bytes) {
  Failure failure = not_firmware(name, bytes);
  return failure ? failure->message : "";
}

TEST(NotFirmware, ConfigurationImagesAndFontsAreRefused) {
  const std::vector<uint8_t> image = write_image(Config{});
  std::vector<uint8_t> broken_image = image;
  // The three bytes keep the magic but no longer read as an image, so the file is not refused.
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

}  // namespace
}  // namespace vl
