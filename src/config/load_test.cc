/*
 * Tests load_configuration and text_to_edit on texts, images, standard input and a firmware file.
 * located flattens findings into their printed form, so whole lists compare at once.
 */
#include "config/load.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/image.h"
#include "config/printer.h"
#include "test_support.h"

namespace vl {
namespace {

std::vector<std::string> located(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> texts;
  for (const Diagnostic& diagnostic : diagnostics) texts.push_back(diagnostic.located());
  return texts;
}

// The image's figures are the same whichever form was read: the EEPROM
// figure is the image's size also when the output will be text.
TEST(Load, TextAndItsImageGiveOneConfigurationAndOneImage) {
  std::string text = worked_example();
  Result<LoadedConfig> from_text = load_configuration("studio.conf", bytes_of(text));
  ASSERT_TRUE(from_text) << from_text.error().located();
  EXPECT_FALSE(from_text->from_image);
  EXPECT_EQ(from_text->image, write_image(from_text->config));
  EXPECT_EQ(from_text->memory.eeprom, from_text->image.size());
  EXPECT_EQ(from_text->memory.sram, footprint(from_text->config));

  // The image is fed back in; because the image is rebuilt from the Config that was read, equal
  // bytes show that reading and writing an image round-trips.
  Result<LoadedConfig> from_image = load_configuration("studio.conf", from_text->image);
  ASSERT_TRUE(from_image) << from_image.error().located();
  EXPECT_TRUE(from_image->from_image);
  EXPECT_EQ(from_image->image, from_text->image);
  EXPECT_EQ(from_image->memory.eeprom, from_text->memory.eeprom);
  EXPECT_EQ(from_image->memory.sram, from_text->memory.sram);
}

TEST(Load, WarningsOfReaderAndLayoutComeInLineOrder) {
  Result<LoadedConfig> loaded = load_configuration("studio.conf", bytes_of("screen\n write 0 60 \"HI\"\n write 1 300 \"OK\"\n"));
  ASSERT_TRUE(loaded) << loaded.error().located();
  EXPECT_EQ(located(loaded->warnings),
            (std::vector<std::string>{"line 2: write starts at column 60; a row ends at column 51",
                                      "line 3: '300' is cut to 8 bits and becomes 44"}));
  EXPECT_TRUE(loaded->capacity.empty());
}

TEST(Load, WhatTheDeviceCannotHoldIsTold) {
  std::string text;
  // Eleven screens that each clear every row push the SRAM figure past 16384. The expected text is
  // built from the computed figure, not from a fixed number.
  for (int screen = 0; screen < 11; ++screen) {
    text += "screen\n";
    for (int row = 0; row < kNumRows; ++row) text += " clear " + std::to_string(row) + " 0 1\n";
  }
  Result<LoadedConfig> loaded = load_configuration("studio.conf", bytes_of(text));
  ASSERT_TRUE(loaded) << loaded.error().located();
  EXPECT_GT(loaded->memory.sram, 16384u);
  EXPECT_EQ(located(loaded->capacity), std::vector<std::string>{"the configuration needs " +
                                                                 std::to_string(loaded->memory.sram) +
                                                                 " bytes of SRAM; the device has 16384"});
}

// A text's findings name the file, standard input as "<stdin>", and their
// line and column, as editors read them; an image's its byte.
TEST(Load, FindingsNameTheirPlace) {
  const std::string bogus_text = "screen\n bogus\n write 0 60 \"HI\"\n";
  const std::vector<uint8_t> bogus = bytes_of(bogus_text);
  for (const auto& [name, expected] : {std::pair<std::string, std::string>{"studio.conf", "studio.conf:2:2: "},
                                       {"-", "<stdin>:2:2: "},
                                       {"", ""}}) {
    Result<LoadedConfig> text = load_configuration(name, bogus);
    ASSERT_FALSE(text);
    EXPECT_EQ(error_lines(text.error()),
              expected + (name.empty() ? "error: line 2: " : "error: ") +
                  "'bogus': unknown keyword\n");
  }
  Result<LoadedConfig> warned = load_configuration("a.conf", bytes_of("screen\n write 0 60 \"HI\"\n"));
  ASSERT_TRUE(warned);
  EXPECT_EQ(warning_line(warned->warnings.at(0)), "a.conf:2:2: warning: write starts at column 60; a row ends at column 51\n");
  // These two bytes are taken as an image but are too short to read. The error carries a byte
  // rather than a line, so it gets no file prefix.
  Result<LoadedConfig> image = load_configuration("a.bin", std::vector<uint8_t>{0x56, 0x4C});
  ASSERT_FALSE(image);
  EXPECT_TRUE(image.error().byte);
  EXPECT_TRUE(error_lines(image.error()).starts_with("error: configuration image: byte ")) << error_lines(image.error());
}

// What an editor opens: a text as it stands, mistakes and all; an image as
// the text convert prints; firmware and a broken image refused.
TEST(Load, TextToEdit) {
  // A misspelt keyword that loading would refuse still comes back byte for byte.
  const std::string broken = "screen\n  wirte 0 0 \"A\"\n";
  Result<std::string> text = text_to_edit("a.conf", bytes_of(broken));
  ASSERT_TRUE(text) << text.error().located();
  EXPECT_EQ(*text, broken);

  Result<LoadedConfig> loaded = load_configuration("studio.conf", bytes_of(worked_example()));
  ASSERT_TRUE(loaded);
  Result<std::string> printed = text_to_edit("a.bin", loaded->image);
  ASSERT_TRUE(printed) << printed.error().located();
  EXPECT_EQ(*printed, print_config(loaded->config));

  // Intel HEX firmware is refused with a message naming the command that takes it.
  Result<std::string> firmware = text_to_edit("fw.hex", bytes_of(":100000000C9434000C9451000C9451000C945100B0\n"));
  ASSERT_FALSE(firmware);
  EXPECT_EQ(firmware.error().message, "fw.hex is Intel HEX firmware, not a configuration; use 'vistalume update fw.hex'");
  std::vector<uint8_t> cut = loaded->image;
  // Dropping the image's last byte makes read_image fail, so the edit is refused.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(text_to_edit("cut.bin", cut));
}

}  // namespace
}  // namespace vl
