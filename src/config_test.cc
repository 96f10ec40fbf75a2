/*
 * Tests the configuration model: its defaults, the pin table, the string pool and how a command's
 * length follows its text, how many lists a sample has, the order in which commands are visited,
 * and the state rebuilt from commands and controls. Rows and control lists are derived state that
 * must come out the same when a step runs twice. The fallback configuration is checked down to the
 * row and column of each line.
 */
#include "config.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Config, NewConfigurationIsEmptyWithDefaultTimeout) {
  Config config;
  // A new configuration starts with a timeout of 100.
  EXPECT_EQ(config.timeout, 100);
  EXPECT_TRUE(config.strings.empty());
  EXPECT_TRUE(config.controls.empty());
  EXPECT_TRUE(config.screens.empty());
}

TEST(Config, PinTableMapsNumbersToPortsAndBits) {
  struct Case {
    int number;
    Port port;
    int pos;
  };
  const Case cases[] = {
      {0, A, 0},  {7, A, 7},  {8, C, 7},  {15, C, 0}, {16, D, 6}, {17, D, 7},
      {18, B, 1}, {19, B, 3}, {20, B, 6}, {21, B, 7}, {22, D, 4}, {23, D, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(kPins[c.number].port, c.port);
    EXPECT_EQ(kPins[c.number].pos, c.pos);
  }
  // Each pin must have its own port and bit: one shared pair would shrink the set below
  // kPins.size().
  std::set<std::pair<int, int>> distinct;
  for (const Pin& pin : kPins) distinct.insert({pin.port, pin.pos});
  EXPECT_EQ(distinct.size(), kPins.size());
}

TEST(Config, StringPoolKeepsDuplicatesAndFindsTheFirst) {
  Config config;
  EXPECT_EQ(Config_has_string(config, "HI"), std::nullopt);
  EXPECT_EQ(Config_add_string(config, "HI"), 0);
  EXPECT_EQ(Config_add_string(config, "HO"), 1);
  // Adding a text that is already there appends it again under a new index.
  EXPECT_EQ(Config_add_string(config, "HI"), 2);
  EXPECT_EQ(config.strings.size(), 3u);
  EXPECT_EQ(Config_has_string(config, "HI"), 0);
  EXPECT_EQ(Config_has_string(config, "HO"), 1);
  // The search needs an exact match; "H" is only a prefix of the pooled texts and is not found.
  EXPECT_EQ(Config_has_string(config, "H"), std::nullopt);
}

TEST(Config, SetStringTakesTheTextsLength) {
  Config config;
  Config_add_string(config, "");
  Config_add_string(config, "HELLO");
  Command command;
  command.len = 99;
  // Setting the text replaces the earlier len of 99 with the text's length, 5; the empty text then
  // gives 0.
  Command_set_string(command, config, 1);
  EXPECT_EQ(command.string, 1);
  EXPECT_EQ(command.len, 5);
  Command_set_string(command, config, 0);
  EXPECT_EQ(command.len, 0);
}

TEST(Config, SampleHasOneCommandListPerPinState) {
  // A sample has one list per state of its pins, 2 to the number of pins: 0 pins give 1, 1 gives
  // 2, 3 give 8 and 7 give 128.
  EXPECT_EQ(Sample_new({}).command_lists.size(), 1u);
  EXPECT_EQ(Sample_new({3}).command_lists.size(), 2u);
  Sample three = Sample_new({1, 8, 23});
  EXPECT_EQ(three.command_lists.size(), 8u);
  EXPECT_EQ(three.pins, (std::vector<uint8_t>{1, 8, 23}));
  EXPECT_EQ(Sample_new({0, 1, 2, 3, 4, 5, 6}).command_lists.size(), 128u);
}

Command at_row(uint8_t row, uint8_t action = kWrite) {
  Command command;
  command.action = action;
  command.row = row;
  return command;
}

// Two screens; the second has its own commands and two samples whose lists
// hold commands, so that the visiting order shows.
Config ordered_config() {
  Config config;
  Screen first;
  first.commands.commands = {at_row(1)};
  Screen second;
  second.commands.commands = {at_row(2), at_row(3)};
  Sample pinless = Sample_new({});
  pinless.command_lists[0].commands = {at_row(4)};
  Sample two = Sample_new({0, 1});
  two.command_lists[1].commands = {at_row(5)};
  // With pins 0 and 1, list 3 is the state in which both are set.
  two.command_lists[3].commands = {at_row(6), at_row(7, kClear)};
  second.samples = {pinless, two};
  config.screens = {first, second};
  return config;
}

TEST(Config, EachCommandVisitsScreensOwnListsThenSampleListsInOrder) {
  Config config = ordered_config();
  std::vector<std::pair<const Screen*, int>> seen;
  // The callback gets the screen that owns each command, so the test can check both the order and
  // the owner.
  Config_each_command(config, [&](Screen& screen, Command& command) {
    seen.push_back({&screen, command.row});
  });
  const Screen* first = &config.screens[0];
  const Screen* second = &config.screens[1];
  std::vector<std::pair<const Screen*, int>> expected = {
      {first, 1}, {second, 2}, {second, 3}, {second, 4}, {second, 5}, {second, 6}, {second, 7}};
  EXPECT_EQ(seen, expected);
}

TEST(Config, RowsAreAllocatedForEveryCommandOfTheScreen) {
  Config config;
  Screen screen;
  screen.commands.commands = {at_row(3), at_row(3), at_row(7)};
  Sample sample = Sample_new({});
  sample.command_lists[0].commands = {at_row(5, kClear)};
  screen.samples = {sample};
  config.screens = {screen, Screen{}};
  // Rows come from every command of the screen, its sample lists included, clears as well as
  // writes; row 3 is used twice and is set once.
  Config_allocate_rows(config);
  std::bitset<kNumRows> expected;
  expected.set(3).set(5).set(7);
  EXPECT_EQ(config.screens[0].rows, expected);
  EXPECT_TRUE(config.screens[1].rows.none());

  // The rows are the same after a second run.
  Config_allocate_rows(config);
  EXPECT_EQ(config.screens[0].rows, expected);
}

TEST(Config, ControlsAreListedWithEachScreenTheyName) {
  Config config;
  config.screens.resize(3);
  config.controls.resize(2);
  // A control that names a screen twice is listed twice on it, and entries go in control order:
  // control 0, 0, then 1.
  config.controls[0].screens = {1, 1};
  config.controls[1].screens = {2, 1};
  EXPECT_EQ(Config_assign_controls_to_screens(config), std::nullopt);
  EXPECT_TRUE(config.screens[0].controls.empty());
  EXPECT_EQ(config.screens[1].controls, (std::vector<uint8_t>{0, 0, 1}));
  EXPECT_EQ(config.screens[2].controls, (std::vector<uint8_t>{1}));

  // A second run rebuilds rather than adding every control again.
  EXPECT_EQ(Config_assign_controls_to_screens(config), std::nullopt);
  EXPECT_EQ(config.screens[1].controls, (std::vector<uint8_t>{0, 0, 1}));
}

TEST(Config, AssignReportsTheFirstScreenDrivenByTooManyControls) {
  Config config;
  config.screens.resize(3);
  config.controls.resize(2);
  // Screen 2 gets kMaxEntries entries from control 0, and control 1 adds one more, so screen 2 is
  // reported.
  config.controls[0].screens.assign(kMaxEntries, 2);
  config.controls[0].screens.push_back(1);
  config.controls[1].screens = {2};
  EXPECT_EQ(Config_assign_controls_to_screens(config), 2u);

  // Moving control 1 to screen 1 leaves screen 2 with exactly kMaxEntries entries, which the limit
  // allows.
  config.controls[1].screens = {1};
  EXPECT_EQ(Config_assign_controls_to_screens(config), std::nullopt);
}

TEST(Config, FallbackIsOneScreenOfFourCentredLines) {
  Config config;
  config.timeout = 42;
  // The fallback keeps the timeout already set and takes no controls.
  Config_install_fallback(config);
  EXPECT_EQ(config.timeout, 42);
  EXPECT_TRUE(config.controls.empty());
  ASSERT_EQ(config.screens.size(), 1u);
  const Screen& screen = config.screens[0];
  EXPECT_EQ(screen.mode, kAlways);
  EXPECT_TRUE(screen.samples.empty());

  ASSERT_EQ(config.strings.size(), 4u);
  EXPECT_EQ(config.strings[0], "***** VISTALUME VERSION 1.1 READY *****");
  EXPECT_EQ(config.strings[1], "NO USER CONFIGURATION FOUND");
  const std::string& copyright = config.strings[2];
  EXPECT_EQ(copyright.size(), 21u);
  EXPECT_TRUE(copyright.starts_with("(C)2016 "));
  EXPECT_EQ(config.strings[3].size(), 30u);
  for (const std::string& text : config.strings) {
    // Every fallback text is checked to have no lowercase letter.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(),
                             [](unsigned char c) { return std::islower(c); })) << text;
  }

  struct Expected {
    int row;
    int col;
  };
  // The two first lines sit on rows 0 and 1 and the two last on rows 28 and 29; each len matches
  // its text's length.
  const Expected expected[] = {{0, 6}, {1, 12}, {28, 15}, {29, 11}};
  ASSERT_EQ(screen.commands.commands.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Command& command = screen.commands.commands[i];
    EXPECT_EQ(command.action, kWrite);
    EXPECT_EQ(command.string, i);
    EXPECT_EQ(command.len, config.strings[i].size());
    EXPECT_EQ(command.row, expected[i].row);
    EXPECT_EQ(command.col, expected[i].col);
  }
  std::bitset<kNumRows> rows;
  rows.set(0).set(1).set(28).set(29);
  // The rows are already marked after install_fallback, with no call to Config_allocate_rows.
  EXPECT_EQ(screen.rows, rows);
}

}  // namespace
}  // namespace vl
