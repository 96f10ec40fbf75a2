/*
 * Checks the image format in both directions: the writer's exact bytes for small hand-built
 * models, read-back of the worked example, and that writing what was read reproduces the same
 * bytes. Lenient cases fix how the reader rebuilds inputs the writer never produces, and what
 * image_length counts for them. Refusal cases fix the exact message and byte offset of each fault.
 * An image cut at every length and the magic check close the file. hi_config and rich_config build
 * the models, and kHiImage with the inline byte lists gives the expected images.
 */
#include "config/image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// The image of timeout 100, the text "HI" and one manual screen that writes
// it at row 2, column 3.
const Bytes kHiImage = {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01,
                        0x01, 0x01, 0x01, 0x02, 0x03, 0x02, 0x00, 0x00};

// set_string supplies both the text index and the length byte: kHiImage carries 0x02 for "HI", and
// len is never set here.
ScreenCommand write_of(const Config& config, uint8_t string, uint8_t row, uint8_t col) {
  ScreenCommand command;
  command.action = kWrite;
  command.row = row;
  command.col = col;
  config.set_string(command, string);
  return command;
}

// A clear carries no text, so its stored len is what gets written, wrapped to its low byte.
ScreenCommand clear_of(uint8_t row, uint8_t col, uint16_t len) {
  ScreenCommand command;
  command.action = kClear;
  command.row = row;
  command.col = col;
  command.len = len;
  return command;
}

// Timeout and screen mode stay at their defaults, which kHiImage shows as timeout 100 and the
// manual mode.
Config hi_config() {
  Config config;
  config.add_string("HI");
  Screen screen;
  screen.commands.commands = {write_of(config, 0, 2, 3)};
  config.screens = {screen};
  return config;
}

// Every kind of record and reference, odd modes and actions included.
Config rich_config() {
  Config config;
  config.timeout = 7;
  config.add_string("A");
  // A quote and a backslash are stored byte for byte, since the image has no escaping.
  config.add_string("QUOTE\" AND \\");
  // An empty text is written as a lone zero length byte.
  config.add_string("");
  config.controls.resize(2);
  // Pin 23 is the highest below the reader's limit of 24, and screen 1 is named twice, so the
  // deferred count meets a repeated reference.
  config.controls[0] = {23, kNotify, {1, 0, 1}};
  // Mode 9 is no named mode, and a control may drive no screens; the reader keeps both as they
  // come.
  config.controls[1] = {0, 9, {}};

  Screen first;
  first.mode = kAlways;
  ScreenCommand textless;
  textless.action = kWrite;
  // Row 29 is the last row below 30. Without a text, the write keeps its stored len of 4.
  textless.row = 29;
  textless.len = 4;
  ScreenCommand odd_action = clear_of(3, 0, 5);
  // Action 7 is no named action; the reader keeps it and, as for any action other than a write,
  // ignores its text number.
  odd_action.action = 7;
  // The clear's len of 300 is written as 44 and read back as 44, so the round trip matches on
  // bytes although the models differ.
  first.commands.commands = {write_of(config, 0, 0, 0), clear_of(1, 2, 300), textless,
                             odd_action};
  Sample pinless = Sample();
  pinless.command_lists[0].commands = {write_of(config, 1, 5, 6)};
  Sample three = Sample({8, 15, 16});
  three.command_lists[0].commands = {write_of(config, 0, 10, 0)};
  // Three pins give eight lists. Lists 5 and 7 are filled, and the other six are written as zero
  // counts.
  three.command_lists[5].commands = {write_of(config, 2, 11, 1), clear_of(12, 0, 52)};
  three.command_lists[7].commands = {write_of(config, 0, 10, 9)};
  first.samples = {pinless, three};

  Screen second;
  second.mode = 0;
  // The second screen exists so that control 0's references to screen 1 are in range.
  config.screens = {first, second};
  return config;
}

TEST(ImageWrite, WorkedExampleIsSeventeenBytes) {
  EXPECT_EQ(write_image(hi_config()), kHiImage);
}

// Two magic bytes, the default timeout, then zero counts of texts, controls and screens: 2 + 1 + 3
// bytes.
TEST(ImageWrite, EmptyConfigurationIsSixBytes) {
  EXPECT_EQ(write_image(Config{}), (Bytes{0x56, 0x4C, 0x64, 0x00, 0x00, 0x00}));
}

TEST(ImageWrite, SampleRecordCarriesEveryListOfItsPins) {
  Config config;
  Screen screen;
  Sample sample = Sample({5});
  sample.command_lists[1].commands = {clear_of(4, 0, 10)};
  screen.samples = {sample};
  config.screens = {screen};
  // Header with no texts or controls, then one screen: its mode, an empty command list and a
  // sample count of 1.
  const Bytes header_and_screen = {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01};
  // Pin count 1 and pin 5, then the two lists one pin gives: list 0 empty, and list 1 with one
  // clear at row 4, len 10, ending in 0xFF for no text.
  const Bytes sample_record = {0x01, 0x05, 0x00, 0x01, 0x02, 0x04, 0x00, 0x0A, 0xFF};
  Bytes expected = header_and_screen;
  expected.insert(expected.end(), sample_record.begin(), sample_record.end());
  EXPECT_EQ(write_image(config), expected);

  // Three pins carry eight lists, the empty ones as a single zero each.
  config.screens[0].samples = {Sample({0, 1, 2})};
  expected = header_and_screen;
  expected.insert(expected.end(), {0x03, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(write_image(config), expected);
}

TEST(ImageWrite, ControlRecordAndSharedTexts) {
  Config config;
  config.add_string("X");
  config.controls = {{16, kNotify, {0, 0}}};
  Screen screen;
  screen.commands.commands = {write_of(config, 0, 1, 0), write_of(config, 0, 2, 0)};
  config.screens = {screen};
  // Both writes name text 0, so "X" is stored once in the pool. The control record is pin 16, its
  // mode, a count of 2 and two references to screen 0.
  EXPECT_EQ(write_image(config),
            (Bytes{0x56, 0x4C, 0x64, 0x01, 0x01, 0x58,  // header, pool
                   0x01, 0x10, 0x02, 0x02, 0x00, 0x00,  // one control
                   0x01, 0x01, 0x02,                    // one screen, two commands
                   0x01, 0x01, 0x00, 0x01, 0x00,        // both name text 0
                   0x01, 0x02, 0x00, 0x01, 0x00,        //
                   0x00}));
}

TEST(ImageRead, WorkedExampleGivesTheModelBack) {
  Result<Config> read = read_image(kHiImage);
  ASSERT_TRUE(read) << read.error().located();
  const Config& config = *read;
  EXPECT_EQ(config.timeout, 100);
  EXPECT_EQ(config.strings, (std::vector<std::string>{"HI"}));
  EXPECT_TRUE(config.controls.empty());
  ASSERT_EQ(config.screens.size(), 1u);
  const Screen& screen = config.screens[0];
  EXPECT_EQ(screen.mode, kManual);
  EXPECT_TRUE(screen.samples.empty());
  ASSERT_EQ(screen.commands.commands.size(), 1u);
  const ScreenCommand& command = screen.commands.commands[0];
  EXPECT_EQ(command.action, kWrite);
  EXPECT_EQ(command.row, 2);
  EXPECT_EQ(command.col, 3);
  EXPECT_EQ(command.len, 2);
  EXPECT_EQ(command.string, 0);
}

// Compares bytes rather than models, so details the image cannot hold, such as a len over 255,
// pass as long as the second write equals the first.
TEST(ImageRead, RoundTripGivesTheSameBytes) {
  const std::pair<const char*, Config> cases[] = {
      {"empty", Config{}},
      {"worked example", hi_config()},
      {"rich", rich_config()},
  };
  for (const auto& [name, original] : cases) {
    SCOPED_TRACE(name);
    Bytes image = write_image(original);
    Result<Config> read = read_image(image);
    ASSERT_TRUE(read) << read.error().located();
    const Config& config = *read;
    EXPECT_EQ(write_image(config), image);
  }
}

// How the reader takes bytes that the writer never produces, or produces
// from a model the reader cannot rebuild exactly; the device keeps them as
// they are, so their length is the image's, not the model's.
TEST(ImageRead, LenientCasesAndWhatTheyReadBackAs) {
  struct Case {
    const char* name;
    Bytes image;
    Bytes written_again;
    size_t length;  // what the image itself takes, as the EEPROM holds it
  };
  const Case cases[] = {
      {"a write's stored length gives way to its text's",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x09,
        0x00, 0x00},
       kHiImage, 17},
      {"a clear drops its text and keeps its stored length",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x02, 0x02, 0x03, 0x09,
        0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x02, 0x02, 0x03, 0x09,
        0xFF, 0x00}, 17},
      {"another action drops its text too",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x05, 0x02, 0x03, 0x09,
        0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x05, 0x02, 0x03, 0x09,
        0xFF, 0x00}, 17},
      {"a write without text keeps its stored length",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00},
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00}, 14},
      {"a text ends at its first zero byte",
       {0x56, 0x4C, 0x64, 0x01, 0x03, 0x41, 0x00, 0x42, 0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x01, 0x41, 0x00, 0x00}, 10},
      {"bytes after the last screen are ignored",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02,
        0x00, 0x00, 0x01, 0x02, 0x03},
       kHiImage, 17},
  };
  // Each case is read, written again and measured. Length counts the image's own bytes even when
  // the rewrite is shorter: the text cut at its zero byte has 10 bytes in and 8 out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Config> read = read_image(c.image);
    ASSERT_TRUE(read) << read.error().located();
    const Config& config = *read;
    EXPECT_EQ(write_image(config), c.written_again);
    Result<size_t> length = image_length(c.image);
    ASSERT_TRUE(length) << length.error().located();
    EXPECT_EQ(*length, c.length);
  }
}

// The write names kNoString, so it reads back with no string and keeps its stored len of 7.
TEST(ImageRead, WriteWithoutTextHasNoString) {
  const Bytes image = {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01,
                       0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00};
  Result<Config> read = read_image(image);
  ASSERT_TRUE(read) << read.error().located();
  const Config& config = *read;
  const ScreenCommand& command = config.screens[0].commands.commands[0];
  EXPECT_EQ(command.action, kWrite);
  EXPECT_EQ(command.string, std::nullopt);
  EXPECT_EQ(command.len, 7);
}

// An image whose only screen is driven 256 times: once through the second
// control, 255 times through the first.
Bytes overdriven_image() {
  Config config;
  // The first control's kMaxEntries references to screen 0 bring its count to the limit, and the
  // second control's single reference passes it.
  config.controls = {{0, kManual, std::vector<uint8_t>(kMaxEntries, 0)}, {1, kManual, {0}}};
  config.screens.resize(1);
  return write_image(config);
}

TEST(ImageRead, RefusesBadImagesNamingTheOffendingByte) {
  struct Case {
    const char* name;
    Bytes image;
    const char* error;
  };
  // Magic, timeout and the two pool and control counts take 5 bytes. Then come the first control's
  // pin, mode and count, its kMaxEntries screen numbers, and the second control's pin, mode and
  // count. That sum is the offset of the second control's only screen number.
  const size_t last_reference = 5 + 3 + kMaxEntries + 3;
  const std::string overdriven = "configuration image: byte " +
                                 std::to_string(last_reference) +
                                 ": screen 0 is driven by more than 255 controls";
  // Screen-number faults are found after every screen is read, yet they name the control's byte. A
  // text that runs past the end names the image's end, byte 7.
  const Case cases[] = {
      {"no magic", {0x56, 0x58, 0x64}, "configuration image: byte 0: does not begin with the magic \"VL\""},
      {"control pin",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x18, 0x01, 0x00, 0x00},
       "configuration image: byte 5: pin 24 is not below 24"},
      {"sample pin",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0x00, 0x00},
       "configuration image: byte 10: pin 255 is not below 24"},
      {"sample of eight pins",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x08, 0, 1, 2, 3, 4, 5, 6, 7},
       "configuration image: byte 9: a sample of 8 pins has more than 7"},
      {"string beyond the pool",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02,
        0x01, 0x00},
       "configuration image: byte 15: string 1 is not below 1, the number of texts"},
      {"string of an empty pool",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02, 0x00, 0x00},
       "configuration image: byte 12: string 0 is not below 0, the number of texts"},
      {"row of a write",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x1E, 0x03, 0x02,
        0x00, 0x00},
       "configuration image: byte 12: row 30 is not below 30"},
      {"row of a clear in a sample",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x02, 0xFF, 0x00, 0x01,
        0xFF},
       "configuration image: byte 12: row 255 is not below 30"},
      {"screen number",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00},
       "configuration image: byte 9: screen 1 is not below 1, the number of screens"},
      {"screen number without screens",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00},
       "configuration image: byte 8: screen 0 is not below 0, the number of screens"},
      {"screen driven too often", overdriven_image(), overdriven.c_str()},
      {"text beyond the end",
       {0x56, 0x4C, 0x64, 0x01, 0x05, 0x48, 0x49},
       "configuration image: byte 7: the image ends within a text of length 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Config> read = read_image(c.image);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().located(), c.error);
  }
}

// Every proper prefix is refused. Below two bytes the magic check fails at byte 0; otherwise the
// read fails where the next expected byte is missing, which is the cut itself.
TEST(ImageRead, RefusesTheImageCutAtEveryLength) {
  const Bytes whole = write_image(rich_config());
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of its own, so that a read past the cut touches no valid memory.
    const Bytes cut(whole.begin(), whole.begin() + length);
    Result<Config> read = read_image(cut);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().byte, length < kImageMagic.size() ? 0 : length);
    EXPECT_TRUE(read.error().message.starts_with(length < kImageMagic.size() ? "does not begin" : "the image ends "))
        << read.error().message;
  }
}

TEST(ImageMagic, NeedsBothMagicBytes) {
  // A missing, changed or swapped byte fails the magic, while bytes after it are allowed.
  const std::pair<Bytes, bool> cases[] = {
      {{}, false},           {{0x56}, false},     {{0x56, 0x4D}, false},
      {{0x4C, 0x56}, false}, {{0x56, 0x4C}, true}, {{0x56, 0x4C, 0x00}, true},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(is_image(bytes), expected) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace vl
