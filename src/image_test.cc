/*
 * Tests the configuration image in both directions: Config_write against exact byte sequences, and
 * Config_read for the model it rebuilds, derived screen rows and controls included. Round trips
 * write an image, read it and write it again, expecting the same bytes. The lenient cases show
 * what the reader makes of bytes the writer never produces. Refusals are checked by their whole
 * one-line message, which names the offending byte, and by the config left untouched. Cutting a
 * rich image at every length makes sure that each cut is refused rather than read past its end.
 */
#include "image.h"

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

// The text is given by its index in config's pool and attached through Command_set_string; callers
// add the text to the pool first.
Command write_of(const Config& config, uint8_t string, uint8_t row, uint8_t col) {
  Command command;
  command.action = kWrite;
  command.row = row;
  command.col = col;
  Command_set_string(command, config, string);
  return command;
}

Command clear_of(uint8_t row, uint8_t col, uint16_t len) {
  Command command;
  command.action = kClear;
  command.row = row;
  command.col = col;
  command.len = len;
  return command;
}

// Timeout and mode stay at their defaults, which kHiImage's comment gives as timeout 100 and which
// read back as kManual.
Config hi_config() {
  Config config;
  Config_add_string(config, "HI");
  Screen screen;
  screen.commands.commands = {write_of(config, 0, 2, 3)};
  config.screens = {screen};
  return config;
}

// Every kind of record and reference, odd modes and actions included.
Config rich_config() {
  Config config;
  config.timeout = 7;
  Config_add_string(config, "A");
  Config_add_string(config, "QUOTE\" AND \\");
  Config_add_string(config, "");
  // Control 0 names screen 1 twice and screen 0 once; control 1 has the odd mode 9 and no screens.
  config.controls.resize(2);
  config.controls[0] = {23, kNotify, {1, 0, 1}};
  config.controls[1] = {0, 9, {}};

  Screen first;
  first.mode = kAlways;
  // A write with no text and a stored length of 4, at the last row the reader accepts, 29.
  Command textless;
  textless.action = kWrite;
  textless.row = 29;
  textless.len = 4;
  Command odd_action = clear_of(3, 0, 5);
  odd_action.action = 7;
  first.commands.commands = {write_of(config, 0, 0, 0), clear_of(1, 2, 300), textless,
                             odd_action};
  Sample pinless = Sample_new({});
  pinless.command_lists[0].commands = {write_of(config, 1, 5, 6)};
  // Three pins give the sample eight command lists. Lists 0, 5 and 7 get commands, and the rest
  // stay empty.
  Sample three = Sample_new({8, 15, 16});
  three.command_lists[0].commands = {write_of(config, 0, 10, 0)};
  three.command_lists[5].commands = {write_of(config, 2, 11, 1), clear_of(12, 0, 52)};
  three.command_lists[7].commands = {write_of(config, 0, 10, 9)};
  first.samples = {pinless, three};

  Screen second;
  second.mode = 0;
  config.screens = {first, second};
  // Fills in the derived state that a read rebuilds: which controls drive each screen and which
  // rows each screen uses.
  Config_assign_controls_to_screens(config);
  Config_allocate_rows(config);
  return config;
}

TEST(ImageWrite, WorkedExampleIsSeventeenBytes) {
  EXPECT_EQ(Config_write(hi_config()), kHiImage);
}

// Even an empty config writes the magic and the default timeout.
TEST(ImageWrite, EmptyConfigurationIsSixBytes) {
  EXPECT_EQ(Config_write(Config{}), (Bytes{0x56, 0x4C, 0x64, 0x00, 0x00, 0x00}));
}

TEST(ImageWrite, SampleRecordCarriesEveryListOfItsPins) {
  Config config;
  Screen screen;
  Sample sample = Sample_new({5});
  sample.command_lists[1].commands = {clear_of(4, 0, 10)};
  screen.samples = {sample};
  config.screens = {screen};
  // Only list 1 of the one-pin sample has a command, yet the record still carries every list of
  // that pin.
  const Bytes header_and_screen = {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01};
  const Bytes sample_record = {0x01, 0x05, 0x00, 0x01, 0x02, 0x04, 0x00, 0x0A, 0xFF};
  Bytes expected = header_and_screen;
  expected.insert(expected.end(), sample_record.begin(), sample_record.end());
  EXPECT_EQ(Config_write(config), expected);

  // Three pins carry eight lists, the empty ones as a single zero each.
  config.screens[0].samples = {Sample_new({0, 1, 2})};
  expected = header_and_screen;
  expected.insert(expected.end(), {0x03, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Config_write(config), expected);
}

TEST(ImageWrite, ControlRecordAndSharedTexts) {
  Config config;
  Config_add_string(config, "X");
  // The control drives screen 0 twice, and both commands share pooled text 0, which is written
  // once.
  config.controls = {{16, kNotify, {0, 0}}};
  Screen screen;
  screen.commands.commands = {write_of(config, 0, 1, 0), write_of(config, 0, 2, 0)};
  config.screens = {screen};
  EXPECT_EQ(Config_write(config),
            (Bytes{0x56, 0x4C, 0x64, 0x01, 0x01, 0x58,  // header, pool
                   0x01, 0x10, 0x02, 0x02, 0x00, 0x00,  // one control
                   0x01, 0x01, 0x02,                    // one screen, two commands
                   0x01, 0x01, 0x00, 0x01, 0x00,        // both name text 0
                   0x01, 0x02, 0x00, 0x01, 0x00,        //
                   0x00}));
}

TEST(ImageRead, WorkedExampleGivesTheModelBack) {
  Config config;
  std::string error;
  ASSERT_TRUE(Config_read(config, kHiImage, error)) << error;
  EXPECT_EQ(config.timeout, 100);
  EXPECT_EQ(config.strings, (std::vector<std::string>{"HI"}));
  EXPECT_TRUE(config.controls.empty());
  ASSERT_EQ(config.screens.size(), 1u);
  const Screen& screen = config.screens[0];
  EXPECT_EQ(screen.mode, kManual);
  EXPECT_TRUE(screen.samples.empty());
  ASSERT_EQ(screen.commands.commands.size(), 1u);
  const Command& command = screen.commands.commands[0];
  EXPECT_EQ(command.action, kWrite);
  EXPECT_EQ(command.row, 2);
  EXPECT_EQ(command.col, 3);
  // The length read back is that of the text "HI".
  EXPECT_EQ(command.len, 2);
  EXPECT_EQ(command.string, 0);
  // Only row 2, the one the write names, is marked as used.
  EXPECT_EQ(screen.rows, std::bitset<kNumRows>().set(2));
}

TEST(ImageRead, RebuildsDerivedState) {
  Config config;
  std::string error;
  ASSERT_TRUE(Config_read(config, Config_write(rich_config()), error)) << error;
  ASSERT_EQ(config.screens.size(), 2u);
  // Control 0 names screen 0 once and screen 1 twice, so screen 1 lists control 0 twice; control 1
  // names no screen.
  EXPECT_EQ(config.screens[0].controls, (std::vector<uint8_t>{0}));
  EXPECT_EQ(config.screens[1].controls, (std::vector<uint8_t>{0, 0}));
  // Rows 0, 1, 3 and 29 come from the screen's own commands, row 5 from the pinless sample, and
  // rows 10, 11 and 12 from the three-pin one. Row 10 is named twice but set once.
  EXPECT_EQ(config.screens[0].rows,
            std::bitset<kNumRows>().set(0).set(1).set(3).set(5).set(10).set(11).set(12).set(29));
  EXPECT_TRUE(config.screens[1].rows.none());
}

TEST(ImageRead, RoundTripGivesTheSameBytes) {
  Config fallback;
  Config_install_fallback(fallback);
  const std::pair<const char*, Config> cases[] = {
      {"empty", Config{}},
      {"worked example", hi_config()},
      {"fallback", fallback},
      {"rich", rich_config()},
  };
  for (const auto& [name, original] : cases) {
    SCOPED_TRACE(name);
    Bytes image = Config_write(original);
    Config config;
    std::string error;
    ASSERT_TRUE(Config_read(config, image, error)) << error;
    // Comparing the rewritten bytes shows any field the reader lost or changed.
    EXPECT_EQ(Config_write(config), image);
  }
}

// How the reader takes bytes that the writer never produces, or produces
// from a model the reader cannot rebuild exactly.
TEST(ImageRead, LenientCasesAndWhatTheyReadBackAs) {
  struct Case {
    const char* name;
    Bytes image;
    Bytes written_again;
  };
  const Case cases[] = {
      {"a write's stored length gives way to its text's",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x09,
        0x00, 0x00},
       kHiImage},
      {"a clear drops its text and keeps its stored length",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x02, 0x02, 0x03, 0x09,
        0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x02, 0x02, 0x03, 0x09,
        0xFF, 0x00}},
      {"another action drops its text too",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x05, 0x02, 0x03, 0x09,
        0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x05, 0x02, 0x03, 0x09,
        0xFF, 0x00}},
      {"a write without text keeps its stored length",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00},
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00}},
      {"a text ends at its first zero byte",
       {0x56, 0x4C, 0x64, 0x01, 0x03, 0x41, 0x00, 0x42, 0x00, 0x00},
       {0x56, 0x4C, 0x64, 0x01, 0x01, 0x41, 0x00, 0x00}},
      {"bytes after the last screen are ignored",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02,
        0x00, 0x00, 0x01, 0x02, 0x03},
       kHiImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    std::string error;
    ASSERT_TRUE(Config_read(config, c.image, error)) << error;
    // written_again records what the reader's model turns the unusual bytes into once it is
    // written out.
    EXPECT_EQ(Config_write(config), c.written_again);
  }
}

TEST(ImageRead, WriteWithoutTextHasNoString) {
  const Bytes image = {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01,
                       0x01, 0x01, 0x02, 0x03, 0x07, 0xFF, 0x00};
  Config config;
  std::string error;
  ASSERT_TRUE(Config_read(config, image, error)) << error;
  const Command& command = config.screens[0].commands.commands[0];
  EXPECT_EQ(command.action, kWrite);
  // A missing text is an empty optional, and the stored length 7 is kept.
  EXPECT_EQ(command.string, std::nullopt);
  EXPECT_EQ(command.len, 7);
}

// An image whose only screen is driven 256 times: once through the second
// control, 255 times through the first.
Bytes overdriven_image() {
  Config config;
  // The first control names screen 0 kMaxEntries times, which the comment above puts at 255, and
  // the second control names it once more.
  config.controls = {{0, kManual, std::vector<uint8_t>(kMaxEntries, 0)}, {1, kManual, {0}}};
  config.screens.resize(1);
  return Config_write(config);
}

TEST(ImageRead, RefusesBadImagesNamingTheOffendingByte) {
  struct Case {
    const char* name;
    Bytes image;
    const char* error;
  };
  // The offset of the second control's screen reference, the 256th drive and so the first beyond
  // 255. With kMaxEntries at 255 it is 5 + 3 + 255 + 3 = 266.
  const size_t last_reference = 5 + 3 + kMaxEntries + 3;
  const std::string overdriven = "error: configuration image: byte " +
                                 std::to_string(last_reference) +
                                 ": screen 0 is driven by more than 255 controls\n";
  const Case cases[] = {
      {"no magic", {0x56, 0x58, 0x64}, "error: configuration image: byte 0: does not begin with the magic \"VL\"\n"},
      {"control pin",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x18, 0x01, 0x00, 0x00},
       "error: configuration image: byte 5: pin 24 is not below 24\n"},
      {"sample pin",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0x00, 0x00},
       "error: configuration image: byte 10: pin 255 is not below 24\n"},
      {"sample of eight pins",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x08, 0, 1, 2, 3, 4, 5, 6, 7},
       "error: configuration image: byte 9: a sample of 8 pins has more than 7\n"},
      {"string beyond the pool",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02,
        0x01, 0x00},
       "error: configuration image: byte 15: string 1 is not below 1, the number of texts\n"},
      {"string of an empty pool",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x02, 0x00, 0x00},
       "error: configuration image: byte 12: string 0 is not below 0, the number of texts\n"},
      {"row of a write",
       {0x56, 0x4C, 0x64, 0x01, 0x02, 0x48, 0x49, 0x00, 0x01, 0x01, 0x01, 0x01, 0x1E, 0x03, 0x02,
        0x00, 0x00},
       "error: configuration image: byte 12: row 30 is not below 30\n"},
      {"row of a clear in a sample",
       {0x56, 0x4C, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x02, 0xFF, 0x00, 0x01,
        0xFF},
       "error: configuration image: byte 12: row 255 is not below 30\n"},
      {"screen number",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00},
       "error: configuration image: byte 9: screen 1 is not below 1, the number of screens\n"},
      {"screen number without screens",
       {0x56, 0x4C, 0x64, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00},
       "error: configuration image: byte 8: screen 0 is not below 0, the number of screens\n"},
      {"screen driven too often", overdriven_image(), overdriven.c_str()},
      {"text beyond the end",
       {0x56, 0x4C, 0x64, 0x01, 0x05, 0x48, 0x49},
       "error: configuration image: byte 7: the image ends within a text of length 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    // A timeout of 42 that must survive shows that a refused read leaves the config as it was,
    // with no texts or screens half added.
    config.timeout = 42;
    std::string error;
    EXPECT_FALSE(Config_read(config, c.image, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(config.timeout, 42);
    EXPECT_TRUE(config.strings.empty());
    EXPECT_TRUE(config.screens.empty());
  }
}

TEST(ImageRead, RefusesTheImageCutAtEveryLength) {
  const Bytes whole = Config_write(rich_config());
  // Every proper prefix of a valid image, from empty to one byte short, must be refused.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of its own, so that a read past the cut touches no valid memory.
    const Bytes cut(whole.begin(), whole.begin() + length);
    Config config;
    std::string error;
    EXPECT_FALSE(Config_read(config, cut, error));
    // Below the two magic bytes, the magic message is expected. From there on, the error names the
    // cut length as the byte where the image ends; a cut at 5 names byte 5.
    const std::string expected = length < CONFIG_MAGIC.size()
        ? "error: configuration image: byte 0: does not begin"
        : "error: configuration image: byte " + std::to_string(length) + ": the image ends ";
    EXPECT_TRUE(error.starts_with(expected)) << error;
    EXPECT_TRUE(error.ends_with("\n"));
    // The only line feed is the final one, so the message is a single line.
    EXPECT_EQ(error.find('\n'), error.size() - 1);
  }
}

TEST(ImageMagic, NeedsBothMagicBytes) {
  // Both magic bytes are needed in order; bytes after the magic do not matter.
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
